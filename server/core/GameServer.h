// The one game-logic object of Server, behind the server table: it owns the
// objects of the level and the client slots, runs the server frame and answers the
// host's queries. Operations whose subsystems the library does not hold yet answer
// "nothing there".
#pragma once

#include "runtime/MemStream.h"
#include "runtime/NameTable.h"
#include "runtime/StrHash.h"
#include "runtime/Text260.h"
#include "runtime/api/IGameServer.h"
#include "runtime/api/Records.h"
#include "server/core/ClientSlot.h"
#include "server/core/IdAllocator.h"
#include "server/core/LevelFile.h"
#include "server/core/ServerObject.h"
#include "server/core/SlotTable.h"

class CGameServer final : public IGameServer
{
  public:
    CGameServer();
    ~CGameServer();

    // One server frame (the table's frame function calls it).
    void Frame();
    bool IsInitialised() const { return m_initialised != 0; }

    // The object table. Registration refuses ids outside 0 to 255 and ids in use
    // (false); the creator then releases its object.
    bool RegisterObject(int32_t id, CServerObject* object);
    CServerObject* GetObject(int32_t id) const { return m_objects.Get(id); }
    int32_t AllocObjectId() { return m_ids.Alloc(); }
    // The id goes into the removal ring, flushed once per frame; past 256 queued
    // ids the oldest are overwritten, as the ring has always done.
    void QueueObjectRemoval(int32_t id);
    void FlushRemovals();
    // Releases and destroys the object at once and frees its id; a walk over the
    // table that is under way skips it.
    void RemoveObject(int32_t id);

    // Client slots (their operations beyond the table come with the clients).
    SClientSlot* GetClientSlot(int32_t client) const { return m_clients.Get(client); }
    bool PutClientSlot(int32_t client, SClientSlot* slot);

    // Turn-based reconcile: with force the mode is entered at once; otherwise the
    // frame's request decides.
    void SetTurnBased(int32_t force);
    void RequestTurnBased() { m_turnBasedRequest = 1; }

    // End sequences a script starts, and the client's "titles done".
    void StartTitlesThenMap(int32_t titlesId, const char* mapName, const char* entranceName);
    void StartTitlesThenFinish(int32_t titlesId, int32_t finishCode);
    void ResetEndSequence();
    void OnTitlesDone();

    struct SCell
    {
        int32_t x;
        int32_t y;
    };
    // A free cell beside the item piles placed by an earlier search, breadth-first
    // from the start cell, which itself is never chosen.
    SCell FindFreeItemCell(int32_t x, int32_t y);

    // Levels: built fresh from the location's settings script, or restored from
    // the state kept when the party last left them.
    void LoadLevel(const char* name);
    void ReadObjectList(CScript* script, int32_t type);
    void ReadEntrances(CScript* script);
    void ReadCellGroups(CScript* script);
    // The entrances and cell groups of a level whose objects come from the cache.
    void ReadLevelSectionsForRestore(const char* name);
    void LoadCoreScripts();
    void WriteLevelState();
    int32_t RestoreLevel(const char* name, int32_t dropWorldItems);
    void ClearLevelCache();
    // Takes over a packed level state (as a savegame holds it) under the level's
    // name, replacing an older one.
    void PutLevelState(const char* name, CMemStream* packed);

    // The entrance point of a name, null when the level has none of that name.
    const SEntrancePoint* FindEntrance(const char* name) const;
    int32_t GetEntranceCount() const { return m_entranceCount; }
    SCellGroup* FindCellGroup(const char* name) const;
    int32_t GetCellGroupCount() const { return static_cast<int32_t>(m_cellGroups.Count()); }
    // The packed state kept for a level (any case of its name), null when none.
    CMemStream* FindLevelState(const char* name) const;
    int32_t GetLevelCacheCount() const { return static_cast<int32_t>(m_levelCache.Count()); }
    const char* GetLevelName() const { return m_levelName.c_str(); }
    int32_t IsRandomLocation() const { return m_randomLocation; }
    void SetDiscardLevelState(int32_t discard) { m_discardLevelState = discard; }
    const char* GetCoreScriptText(int index) const { return m_pCoreTexts[index]; }
    int32_t ArePeriodicScriptsEnabled() const { return m_periodicScripts; }
    int32_t GetRegenerationFlag() const { return m_regenerationFlag; }

    const char* GetNextSpawnEntrance() const { return m_nextSpawnEntrance.c_str(); }
    void SetNextSpawnEntrance(const char* name) { m_nextSpawnEntrance.Assign(name); }
    const int32_t* GetLastGlobalMapTarget() const { return m_lastGlobalMapTarget; }
    int32_t GetPartyLevel() const { return m_partyLevel; }
    void SetPostLoad() { m_postLoad = 1; }
    int32_t GetFocusedObjectId() const { return m_focusedObjectId; }
    const char* GetEndSequenceMap() const { return m_endNextMap; }
    const char* GetEndSequenceEntrance() const { return m_endNextEntrance; }
    int32_t IsEndSequenceActive() const { return m_endActive; }

    int32_t GetObjectFlags(int32_t id) override;
    void ResetGame() override;
    void SpawnClient(int32_t client) override;
    int32_t* GetClientFrameRecord(int32_t client) override;
    void PollCameraPosition(int32_t* xy, int32_t client) override;
    int32_t IsTurnBased() override;
    int32_t ListZombieObjects(int32_t* ids) override;
    void ClientDisconnect(int32_t client) override;
    void Init() override;
    void Shutdown() override;
    void EnterLevel(const char* name, int32_t loadSavedGame) override;
    void UnloadLevel() override;
    int32_t GetObjectNameId(int32_t id) override;
    int32_t GetObjectNameKind(int32_t id) override;
    int32_t GetObjectCount() override;
    void OnClientEvent(int32_t client, int32_t type, int32_t a, int32_t b, int32_t c) override;
    int32_t GetObjectStates(int32_t client, SObjectState* out) override;
    SObjectState* GetObjectState(int32_t id) override;
    int32_t ClientConnect(int32_t client, const char* name, const char* address) override;
    int32_t GetClientInfo(int32_t client, SClientInfo* out) override;
    SRoleData* GetClientRoleData(int32_t client) override;
    int32_t PollSfx(int32_t client) override;
    int32_t PollBlowCounter(int32_t client, int32_t* out) override;
    void SetClientMode(int32_t client, int32_t mode, int32_t value) override;
    void GetClientInventories(int32_t client, int32_t* first, int32_t* second, int32_t* third) override;
    void ExecuteAdvancedCommand(int32_t client, SAdvancedCommand* command) override;
    int32_t TransferAll(int32_t client, int32_t from, int32_t to, int32_t flag) override;
    CVarTable* GetVariables() override;
    void TestWeather() override;
    int32_t PollActivizationMessages(int32_t client, int32_t* types, int32_t* arguments) override;
    int32_t PollAvailableDamage(int32_t client, int32_t* out) override;
    int32_t PollMonsterStatistics(int32_t client, uint16_t* first, uint16_t* second) override;
    int32_t GetQuestBaselines(SDiaryQuest* buffer) override;
    int32_t GetQuestUpdates(SDiaryQuest* buffer) override;
    int32_t PollRoleStates(int32_t client, const SRoleState** list, int32_t* count) override;
    void UpdateRoleData(int32_t client, const SRoleData* data) override;
    void ApplyRoleChanges(int32_t client, const SRoleData* data) override;
    int32_t PollRoleData(int32_t client, SRoleData* out) override;
    void SetCurrentWeapon(int32_t client, int32_t value) override;
    void SetCurrentImpact(int32_t client, int32_t value) override;
    void SetClientGameState(int32_t client, int32_t state) override;
    void OnWearQuery(int32_t client) override;
    int32_t UpdateWeather(const SGameTime* time, int32_t* changed) override;
    int32_t GetWeather() override;
    void ForceGameTimeSync() override;
    int32_t GetGameTimeSync(SGameTimeSync* out) override;
    void GetDialogData(int32_t client, SDialogState* out) override;
    int32_t OnDialogClick(int32_t client, int32_t answer) override;
    void CloseDialog() override;
    int32_t IsDialogOpen() override;
    void AckDialogData(int32_t client) override;
    void DialogSay(int32_t phraseId) override;
    void DialogAddAnswer(int32_t answerId) override;
    void RequestDialogExit() override;
    int32_t BuildItemList(int32_t client, CObjectArray<SItemInfo>* list) override;
    int32_t GetItemBaseline(int32_t ignored, int32_t slot, SItemInfo* out) override;
    int32_t GetItemCount() override;
    int32_t GetItemCapacity() override;
    void ExecuteItemTransaction(int32_t client, int32_t length, const uint8_t* data) override;
    void ExecuteItemUsing(int32_t client, int32_t length, const uint8_t* data) override;
    int32_t GetItemZombies(int32_t* buffer) override;
    void TestDialog() override;
    int32_t GetFirstObjectId() override;
    int32_t GetNextObjectId(int32_t id) override;

  private:
    static constexpr int MARKED_CELLS = 256;
    static constexpr int SEARCH_RING = 512;
    static constexpr int REMOVAL_RING = 256;

    // The end sequence a script started.
    int32_t m_endActive = 0;
    int32_t m_endFinishCode = -1;
    char m_endNextMap[260] = {};
    char m_endNextEntrance[260] = {};
    // The current level was entered as a random area.
    int32_t m_randomLocation = 0;
    // Marked cells and the cell search ring of the free-cell search.
    SCell m_markedCells[MARKED_CELLS] = {};
    int32_t m_markedCount = 0;
    int32_t m_markedCapacity = MARKED_CELLS;
    SCell m_searchRing[SEARCH_RING] = {};
    int32_t m_searchHead = 0;
    int32_t m_searchTail = 0;
    // The level being left is not cached (a reset game).
    int32_t m_discardLevelState = 1;
    // The texts of the location's and the global core script (0 while none is
    // loaded), the frame counter and the periodic-scripts flag.
    char* m_pCoreTexts[2] = {nullptr, nullptr};
    uint32_t m_coreSizes[2] = {0, 0};
    int32_t m_coreFrameCounter = 0;
    int32_t m_periodicScripts = 0;
    // Entrance points by name.
    CStrHash m_entranceNames{8};
    SEntrancePoint m_entrances[MAX_ENTRANCES];
    int32_t m_entranceCount = 0;
    int32_t m_entranceCapacity = MAX_ENTRANCES;
    // Cell groups by name; the server object owns them.
    CStrHash m_cellGroups{8};
    // Client slots, by the host's client number.
    CSlotTable<SClientSlot> m_clients;
    // Removal ring: running counts, the entry is the low eight bits.
    int32_t m_removalRing[REMOVAL_RING] = {};
    uint32_t m_removalHead = 0;
    uint32_t m_removalTail = 0;
    // Init has run; the turn-based request of the current frame.
    int32_t m_initialised = 0;
    int32_t m_turnBasedRequest = 0;
    // Object ids and the object table.
    CIdAllocator m_ids;
    CSlotTable<CServerObject> m_objects;
    // The level's name; the one-time pass is due at the next frame.
    SText260 m_levelName;
    int32_t m_postLoad = 0;
    // Regeneration time and flag.
    SGameTime m_regenerationTime{};
    int32_t m_regenerationFlag = 0;
    // The party's level; the last global-map target.
    int32_t m_partyLevel = 0;
    int32_t m_lastGlobalMapTarget[2] = {-1, -1};
    // Level cache: folded level name -> packed state (a CMemStream the cache owns).
    CStrHash m_levelCache{8};
    // A click of the player this frame; the dynamic tech names.
    int32_t m_clickFlag = 0;
    CNameTable m_dynamicTechNames{8};
    // The entrance the next spawned client arrives at; turn-based mode is on.
    SText260 m_nextSpawnEntrance;
    int32_t m_turnBased = 0;

    // Every object of the table in ascending id order, taking after each the next
    // used id above it: objects added with a higher id are visited, removed ones
    // skipped.
    template <typename F> void ForEachObject(F visit)
    {
        for (int32_t id = m_objects.NextUsed(0); id >= 0; id = m_objects.NextUsed(id + 1))
            visit(*m_objects.Get(id));
    }
    // Releases and deletes every object and client slot; the tables are left empty.
    void ReleaseObjects();
    void DeleteClientSlots();
    // The animation globals of real time, and every object back in it.
    void EnterRealTime();
    void ClearEntrances();
    void FreeCellGroups();
    void FreeCoreScripts();
    void RestoreObjects(CMemStream& state, int32_t dropWorldItems);
    // An object that was read but does not enter the table: released and freed,
    // and its id given back unless the id is to stay taken until the next level.
    void DiscardObject(CServerObject* object, int32_t id, bool keepId);

    // The object under the player's focus this frame, -1 for none.
    int32_t m_focusedObjectId = -1;
};
