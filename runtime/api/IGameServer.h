// The server object's interface: the host's network server and console call these
// 64 operations directly, so their order is part of the interface between the
// deliverables. "client" is the host's connection index (0 to 7), "id" an object id.
#pragma once

#include <cstdint>

// These forward declarations are enough because the operations below name the types only behind
// pointers. Code that reads a field or steps through an array of these records must include the
// full definition first.
struct SObjectState;
struct SClientInfo;
struct SRoleData;
struct SRoleState;
struct SAdvancedCommand;
struct SDiaryQuest;
struct SGameTime;
struct SGameTimeSync;
struct SDialogState;
struct SItemInfo;
class CVarTable;
// Naming a pointer to CObjectArray<SItemInfo> does not instantiate the template. The parameter
// list here has to match the one in the template's definition, or a source that includes both does
// not compile.
template <typename T> class CObjectArray;

// The slot tables are aligned by hand.
// clang-format off
class IGameServer
{
public:
    // The trailing numbers are positions in the virtual table. An operation inserted before slot
    // 5, for instance, would make a caller built with the older header reach the wrong function
    // when it asks for IsTurnBased.
    virtual int32_t GetObjectFlags(int32_t id) = 0;                                        // 0
    virtual void ResetGame() = 0;                                                          // 1
    virtual void SpawnClient(int32_t client) = 0;                                          // 2
    virtual int32_t* GetClientFrameRecord(int32_t client) = 0;                             // 3
    // The buffer comes before the client index here, the reverse of the other Poll operations.
    virtual void PollCameraPosition(int32_t* xy, int32_t client) = 0;                      // 4
    virtual int32_t IsTurnBased() = 0;                                                     // 5
    // The caller provides room for 256 ids, which is 1024 bytes. No size is passed, so a shorter
    // buffer cannot be detected from the arguments.
    virtual int32_t ListZombieObjects(int32_t* ids) = 0;                                   // 6: ids[256]
    virtual void ClientDisconnect(int32_t client) = 0;                                     // 7
    virtual void Init() = 0;                                                               // 8
    virtual void Shutdown() = 0;                                                           // 9
    virtual void EnterLevel(const char* name, int32_t loadSavedGame) = 0;                  // 10
    virtual void UnloadLevel() = 0;                                                        // 11
    virtual int32_t GetObjectNameId(int32_t id) = 0;                                       // 12
    virtual int32_t GetObjectNameKind(int32_t id) = 0;                                     // 13
    virtual int32_t GetObjectCount() = 0;                                                  // 14
    virtual void OnClientEvent(int32_t client, int32_t type, int32_t a, int32_t b, int32_t c) = 0; // 15
    // The room needed is 256 whole SObjectState records, not 256 pointers to them.
    virtual int32_t GetObjectStates(int32_t client, SObjectState* out) = 0;                // 16: out[256]
    virtual SObjectState* GetObjectState(int32_t id) = 0;                                  // 17
    virtual int32_t ClientConnect(int32_t client, const char* name, const char* address) = 0; // 18
    virtual int32_t GetClientInfo(int32_t client, SClientInfo* out) = 0;                   // 19
    virtual SRoleData* GetClientRoleData(int32_t client) = 0;                              // 20
    virtual int32_t PollSfx(int32_t client) = 0;                                           // 21
    virtual int32_t PollBlowCounter(int32_t client, int32_t* out) = 0;                     // 22
    virtual void SetClientMode(int32_t client, int32_t mode, int32_t value) = 0;           // 23
    // The three outputs have the same type, so exchanging two of them still compiles.
    virtual void GetClientInventories(int32_t client, int32_t* first, int32_t* second, int32_t* third) = 0; // 24
    virtual void ExecuteAdvancedCommand(int32_t client, SAdvancedCommand* command) = 0;    // 25
    virtual int32_t TransferAll(int32_t client, int32_t from, int32_t to, int32_t flag) = 0; // 26
    virtual CVarTable* GetVariables() = 0;                                                 // 27
    virtual void TestWeather() = 0;                                                        // 28
    // Each of the two arrays needs room for four values.
    virtual int32_t PollActivizationMessages(int32_t client, int32_t* types, int32_t* arguments) = 0; // 29: [4]
    virtual int32_t PollAvailableDamage(int32_t client, int32_t* out) = 0;                 // 30
    // Each array needs room for 128 16-bit values, or 256 bytes.
    virtual int32_t PollMonsterStatistics(int32_t client, uint16_t* first, uint16_t* second) = 0; // 31: [128]
    virtual int32_t GetQuestBaselines(SDiaryQuest* buffer) = 0;                            // 32
    virtual int32_t GetQuestUpdates(SDiaryQuest* buffer) = 0;                              // 33
    // The caller passes the address of a pointer and receives the location of read-only records,
    // whereas PollRoleData takes a record of the caller's to fill.
    virtual int32_t PollRoleStates(int32_t client, const SRoleState** list, int32_t* count) = 0; // 34
    // This and the next slot have identical signatures, so the compiler will not notice if one is
    // called or ordered in place of the other.
    virtual void UpdateRoleData(int32_t client, const SRoleData* data) = 0;                // 35
    virtual void ApplyRoleChanges(int32_t client, const SRoleData* data) = 0;              // 36
    virtual int32_t PollRoleData(int32_t client, SRoleData* out) = 0;                      // 37
    virtual void SetCurrentWeapon(int32_t client, int32_t value) = 0;                      // 38
    virtual void SetCurrentImpact(int32_t client, int32_t value) = 0;                      // 39
    virtual void SetClientGameState(int32_t client, int32_t state) = 0;                    // 40
    virtual void OnWearQuery(int32_t client) = 0;                                          // 41
    virtual int32_t UpdateWeather(const SGameTime* time, int32_t* changed) = 0;            // 42
    virtual int32_t GetWeather() = 0;                                                      // 43
    virtual void ForceGameTimeSync() = 0;                                                  // 44
    virtual int32_t GetGameTimeSync(SGameTimeSync* out) = 0;                               // 45
    virtual void GetDialogData(int32_t client, SDialogState* out) = 0;                     // 46
    virtual int32_t OnDialogClick(int32_t client, int32_t answer) = 0;                     // 47
    // Slots 48, 49 and 51 to 53 take no client index, unlike 46, 47 and 50, so a caller cannot
    // single out one client's dialog through them.
    virtual void CloseDialog() = 0;                                                        // 48
    virtual int32_t IsDialogOpen() = 0;                                                    // 49
    virtual void AckDialogData(int32_t client) = 0;                                        // 50
    virtual void DialogSay(int32_t phraseId) = 0;                                          // 51
    virtual void DialogAddAnswer(int32_t answerId) = 0;                                    // 52
    virtual void RequestDialogExit() = 0;                                                  // 53
    virtual int32_t BuildItemList(int32_t client, CObjectArray<SItemInfo>* list) = 0;      // 54
    // The slot is the second argument. Both leading arguments are int32_t, so a slot passed first
    // by mistake compiles.
    virtual int32_t GetItemBaseline(int32_t ignored, int32_t slot, SItemInfo* out) = 0;    // 55
    virtual int32_t GetItemCount() = 0;                                                    // 56
    virtual int32_t GetItemCapacity() = 0;                                                 // 57
    // The length precedes the data and is signed, so a negative value can be expressed. The bytes
    // are read-only to the server.
    virtual void ExecuteItemTransaction(int32_t client, int32_t length, const uint8_t* data) = 0; // 58
    virtual void ExecuteItemUsing(int32_t client, int32_t length, const uint8_t* data) = 0;       // 59
    virtual int32_t GetItemZombies(int32_t* buffer) = 0;                                   // 60
    virtual void TestDialog() = 0;                                                         // 61
    virtual int32_t GetFirstObjectId() = 0;                                                // 62
    // The walk keeps its position in the id that the caller passes back, so there is no iterator
    // object to create or release.
    virtual int32_t GetNextObjectId(int32_t id) = 0;                                       // 63

protected:
    // Being protected, the destructor makes deleting through an IGameServer pointer a compile
    // error; the object must be destroyed as its own class. Being non-virtual, it takes no slot,
    // so the table of this interface ends at 63.
    ~IGameServer() = default;
};
// clang-format on
