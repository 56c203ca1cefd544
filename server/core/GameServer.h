// The one game-logic object of Server, behind the server table: a façade whose
// 64 operations forward to the parts that own the work. The object table owns the
// objects of the level and their ids; the level its name, entrances, cell groups
// and core scripts; the level cache the states of levels left; the client slots
// the connected players and the next spawn entrance; the end sequence a script's
// titles; the free-cell search its rings; the party the persons that travel with
// the hero. The server object itself keeps the frame's order, the turn-based mode
// and the few words of the game as a whole.
// Operations whose subsystems the library does not hold yet answer "nothing there".
#pragma once

#include "runtime/NameTable.h"
#include "runtime/api/CellPoint.h"
#include "runtime/api/IGameServer.h"
#include "runtime/api/Records.h"
#include "server/core/ClientEvents.h"
#include "server/core/ClientSlots.h"
#include "server/core/EndSequence.h"
#include "server/core/FreeCellSearch.h"
#include "server/core/Level.h"
#include "server/core/LevelCache.h"
#include "server/core/ObjectTable.h"
#include "server/core/Party.h"
#include "server/core/PendingPersons.h"
#include "server/core/PersonBuckets.h"

#include <vector>

class CItem;
class CMagicObject;
class CPerson;
struct SMagicRecord;
enum ERelation : int32_t;

class CGameServer final : public IGameServer
{
  public:
    CGameServer();
    ~CGameServer();

    // One server frame (the table's frame function calls it).
    void Frame();
    bool IsInitialised() const { return m_initialised != 0; }

    CObjectTable& Objects() { return m_objects; }
    CLevel& Level() { return m_level; }
    CLevelCache& LevelCache() { return m_levelCache; }
    CClientSlots& Clients() { return m_clients; }
    CEndSequence& EndSequence() { return m_endSequence; }
    CFreeCellSearch& FreeCells() { return m_freeCells; }
    CParty& Party() { return m_party; }
    CPendingPersons& PendingPersons() { return m_pendingPersons; }
    CNameTable& DynamicTechNames() { return m_dynamicTechNames; }
    CPersonBuckets& PersonBuckets() { return m_personBuckets; }

    // Turn-based reconcile: with force the mode is entered at once; otherwise the
    // frame's request decides.
    void SetTurnBased(int32_t force);
    void RequestTurnBased() { m_turnBasedRequest = 1; }
    // 1 while a magic effect of the level is active (MagicLaunch.cpp): turns
    // neither end nor resume until it has landed.
    int32_t AnyMagicActive() const;
    // Every object opens a new turn (the turn manager, at each round's start).
    void StartObjectTurns();
    // The persons the scanner sees or hears now, in ascending ids, into its seen
    // list (Perception.cpp); a hostile one requests turn-based mode.
    void ScanForEnemies(CPerson* scanner);
    // The scanner's tribe's relation toward the other's; hostile ones request
    // turn-based mode for this frame.
    ERelation CheckHostility(CPerson* scanner, CPerson* other);
    // The same scan over every object of the table, without the buckets: the
    // reference the bucket scan is held to.
    void ScanForEnemiesAllPairs(CPerson* scanner);

    const int32_t* GetLastGlobalMapTarget() const { return m_lastGlobalMapTarget; }
    int32_t GetPartyLevel() const { return m_partyLevel; }
    void SetPostLoad() { m_postLoad = 1; }
    int32_t GetFocusedObjectId() const { return m_focusedObjectId; }

    // The savegame of a slot (the console's "game_save"). Any failure writes
    // nothing and says so; an earlier file of the slot stays as it was.
    void SaveGame(const char* description, int32_t slot);
    // The savegame of a slot into a server ResetGame has just emptied: false when
    // the file or one of its blocks is refused, and then nothing of it is taken.
    bool LoadGame(int32_t slot);

    // The party list (CParty does the work).
    void AddPartyMember(CPerson* person) { m_party.Add(person); }
    void RemovePartyMember(CPerson* person) { m_party.Remove(person); }
    int32_t IsPartyMember(const CPerson* person) const { return m_party.IsMember(person); }
    // Placing the party (PartyPlacement.cpp). The index of the member the client
    // takes: the first awaiting a player, or the one of the client's address; -1.
    int32_t FindPartyMemberOfClient(const SClientSlot* slot) const;
    // The member under a new id with its orders and party links cleared, on its
    // own saved cell when it awaited a player, else on the cell given; its id, -1
    // when it could not enter the table.
    int32_t PlacePartyMember(CPerson* member, int32_t x, int32_t y, int32_t direction);
    // Every party member re-reads its sound shader (at each level entry).
    void ReloadPartySoundShaders();
    // "Игра окончена." for the client, when its slot is in use.
    void ShowDeathMessage(int32_t client);

    // Persons and named objects of the level (PersonRegistry.cpp). A person is
    // found by its technical name, byte for byte, and only while not finished; a
    // trigger or a door also when finished. Null when there is none.
    CPerson* FindPersonByName(const char* name);
    CServerObject* FindTriggerByName(const char* name);
    CServerObject* FindDoorByName(const char* name);
    // The lowest id of a person whose main, trade or equipment inventory is that
    // inventory; -1 when none.
    int32_t FindInventoryOwner(int32_t inventoryId);
    // 1 when the person lives in the level: the current one for an empty name,
    // else the state the level was left in (a level never left holds everyone).
    int32_t IsPersonInSavedLevels(const char* levelName, const char* personName);
    // The client of the person opens a talk with the other person.
    void TalkToPerson(int32_t personId, int32_t otherId);
    // Every client of the person opens the object's trade panel.
    void PassToTradePanel(int32_t personId, int32_t objectId);
    // The global map: for the lowest client outside a dialog, for the clients of
    // the person while one is open.
    void ShowGlobalMap(int32_t personId);
    // A trigger or an item pile opens in the client's panels.
    void OpenObject(int32_t client, int32_t objectId);
    // The record waits for "add_person" (queued in any case); ten wait at most.
    void QueuePendingPerson(const SPendingPerson& record);
    // Every waiting record becomes a person, in order; the queue is emptied.
    void CreatePendingPersons();
    // A person of the record under a new id (written into the record), registered,
    // sent and entered into the level; -1 when none could be made.
    int32_t CreatePersonFromRecord(SPendingPerson* record);
    // The first person of that technical name dies while a client has a person;
    // before that it goes at once and its id stays taken until the next level.
    void DeletePerson(const char* techName);

    // A click of the player in this frame; triggers read it.
    int32_t GetClickFlag() const { return m_clickFlag; }
    // Cost queries the path finder turned away in an earlier frame.
    void AnswerPathQueries();

    // A new hero for the client on the cell, from the role data the client sent
    // (held to a hero's limits first); its id, -1 when none could be made.
    int32_t CreatePlayerPerson(int32_t x, int32_t y, int32_t direction, int32_t client);
    // The cell a spawning player arrives on near the entrance cell: the cell
    // itself in single player, else the nearest with a free 3 x 3 footprint.
    SCellPoint FindSpawnCell(int32_t x, int32_t y);
    // The followers of the leader's old id take free cells near the leader's one
    // and follow it under its new id.
    void PlaceFollowers(CPerson* leader, int32_t oldLeaderId, int32_t x, int32_t y, int32_t direction);
    // Magic into the world (MagicLaunch.cpp). A spell from the caster (or the
    // point from) to the target (or the point to), pixels, after delay ms; null
    // when the magic data has no such spell, when no effect could be made, and
    // when it fell as several effects.
    CMagicObject* CastMagic(const char* spellName, CPerson* caster, CServerObject* target, int32_t delay,
                            int32_t toX, int32_t toY, int32_t fromX, int32_t fromY);
    // One effect of the spell in the table and sent to the clients; null when
    // every id is taken or the magic data cannot give the spell.
    CMagicObject* CreateMagicEffect(const SMagicRecord* spell, int32_t fromX, int32_t fromY, int32_t toX,
                                    int32_t toY, int32_t delay, int32_t groundY);
    // A lasting effect at the point that renews itself until stopped by its name.
    CMagicObject* CastEffect(const char* effectName, const char* spellName, int32_t x, int32_t y);
    // The effects of that name (exact) play to their end and are not renewed.
    void StopMagicByName(const char* effectName);
    // The first person in the straight line between the two objects' cells,
    // which may be `to` itself; null for a free line, a wall or `from`'s own cell.
    CPerson* FindPersonOnLine(CServerObject* from, CServerObject* to);
    // What a client may reach of the items (InventoryRights.cpp): the inventories
    // of its person, its working, drop and second inventories, and the open
    // container while the object holding it stands within 8 cells of the person.
    bool MayReachInventory(int32_t client, int32_t inventoryId) const;
    // Every client whose person's main inventory is inventoryId watches
    // toInventoryId as its second container.
    void SetClientFieldForInventory(int32_t inventoryId, int32_t toInventoryId);
    // A client's cast (events 8 to 11, CastRequest.cpp): 1 when the spell was
    // launched; 0 for a refusal, told to the player, or a request the world does
    // not bear out, told to nobody.
    int32_t RequestCast(int32_t client, int32_t a, int32_t b, int32_t c, int32_t type);
    // A trader's services (client events 14 and 15, ClientRequests.cpp): only a
    // service the partner offers, paid by whoever holds the price; the sound of
    // using an item for the client.
    void RunTradeService(int32_t client, int32_t service, int32_t price);
    void TakeOffAndPay(int32_t client, int32_t itemId, int32_t price);
    void PrepareItemUse(int32_t client, int32_t itemId);
    // Item piles (ItemPiles.cpp). A dropped inventory of at least one item becomes
    // a pile that owns it (the caller's id becomes -1): at the owner's cell, or
    // without an owner (-1) on a free cell beside the given one.
    void DropItemPile(int32_t ownerId, int32_t x, int32_t y, int32_t* inventoryId);
    // The pile's inventory opens in the client's panels; nothing for another kind.
    void OpenItemPile(int32_t client, CServerObject* pile);
    // The trigger's click script runs and may refuse through "bOpenTrigger";
    // otherwise the container opens in the client's panels.
    void OpenTrigger(int32_t client, CServerObject* trigger);
    // 1 when a client has the inventory open as its container.
    int32_t IsClientTarget(int32_t inventoryId) const;
    // One kill of a monster kind for a client's person, by the kind's name in the
    // statistics name table (ClientPolls.cpp).
    void UpdateMonsterStatistics(int32_t personId, const char* kindName);
    // Once a frame: each client's polled state brought up to date with its person,
    // the location marked as visited, and a rest whose time has come ended
    // (ClientBookkeeping.cpp).
    void UpdateClients();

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
    // The living or dead person of a used client slot; null for a free slot, no
    // person, or an object of another kind.
    CPerson* ClientPerson(int32_t client) const;
    // The animation globals of real time, and every object back in it.
    void EnterRealTime();
    // The level being left goes into the cache: not after a reset, not a random
    // area, and only with a location loaded.
    bool IsLevelToCache() const;
    // The level's objects, entrances and groups from its files or from the cache.
    void EnterFromFiles(const char* name);
    // The level of the savegame whose slot the name spells in digits; false when
    // there is none to load.
    bool EnterFromSave(const char* name);
    // An area transition the client library left in the start information.
    void RunAreaTransition();
    // The client events, one each (ClientEvents.cpp).
    void OnMove(const SClientEvent& event);
    void OnUse(const SClientEvent& event);
    void OnEndTurn(const SClientEvent& event);
    void OnOpenPanel(const SClientEvent& event);
    void OnUseItem(const SClientEvent& event);
    void OnCancel(const SClientEvent& event);
    void OnRest(const SClientEvent& event);
    void OnQueryPathCost(const SClientEvent& event);
    void AnswerPathCost(CPerson* person, int32_t x, int32_t y);
    // The party member that waited for the client, placed at the entrance; null
    // when there is none it may take.
    CPerson* SpawnPartyMember(int32_t client, const SEntrancePoint& entrance);
    // A client's rest (the clock runs fast until the minutes are over) or waking.
    void OnRestEvent(int32_t client, int32_t type, int32_t minutes);

    // Parts, in the order they are made: each later one keeps a reference to the
    // earlier ones it works on.
    CObjectTable m_objects;
    CLevel m_level{m_objects};
    CLevelCache m_levelCache{m_objects, m_level, m_party};
    CClientSlots m_clients{m_objects, m_level};
    CEndSequence m_endSequence{m_clients};
    CFreeCellSearch m_freeCells{m_objects};
    CParty m_party{m_objects};
    CPendingPersons m_pendingPersons;
    CPersonBuckets m_personBuckets{m_objects};

    // Init has run; the turn-based request of the current frame and the mode.
    int32_t m_initialised = 0;
    int32_t m_turnBasedRequest = 0;
    int32_t m_turnBased = 0;
    // The one-time pass is due at the next frame.
    int32_t m_postLoad = 0;
    // The party's level; the last global-map target.
    int32_t m_partyLevel = 0;
    int32_t m_lastGlobalMapTarget[2] = {-1, -1};
    // A click of the player this frame; the dynamic tech names.
    int32_t m_clickFlag = 0;
    // Each client's newest cost query that waits for the path finder.
    SPathQuery m_pathQueries[CClientSlots::MAX_CLIENTS];
    CNameTable m_dynamicTechNames{8};
    // The object under the player's focus this frame, -1 for none.
    int32_t m_focusedObjectId = -1;
    // The items a client's item list looks at, kept from call to call.
    std::vector<const CItem*> m_itemListCandidates;
};
