// A server object of the host's tests and benchmarks that answers nothing: every
// one of the 64 operations does nothing, and a test overrides those it watches.
#pragma once

#include "runtime/api/IGameServer.h"
#include "runtime/api/Records.h"

#include <cstring>

// clang-format off
class CNullGameServer : public IGameServer
{
  public:
    // The parameters stay unnamed because no body here reads them; an override names those it
    // needs.
    int32_t GetObjectFlags(int32_t) override { return 0; }
    void ResetGame() override {}
    void SpawnClient(int32_t) override {}
    // Null stands for no record, as in GetObjectState, GetClientRoleData and GetVariables, so the
    // host code under test must cope with it or the test must override these.
    int32_t* GetClientFrameRecord(int32_t) override { return nullptr; }
    // Both numbers are written even though nothing is known: there is no return value to warn the
    // caller, who would otherwise read uninitialised memory.
    void PollCameraPosition(int32_t* xy, int32_t) override { xy[0] = xy[1] = -1; }
    int32_t IsTurnBased() override { return 0; }
    // The count is 0 and the array stays unwritten, so a loop over the result does not run.
    int32_t ListZombieObjects(int32_t*) override { return 0; }
    void ClientDisconnect(int32_t) override {}
    void Init() override {}
    void Shutdown() override {}
    void EnterLevel(const char*, int32_t) override {}
    void UnloadLevel() override {}
    int32_t GetObjectNameId(int32_t) override { return 0; }
    int32_t GetObjectNameKind(int32_t) override { return 0; }
    int32_t GetObjectCount() override { return 0; }
    void OnClientEvent(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    int32_t GetObjectStates(int32_t, SObjectState*) override { return 0; }
    SObjectState* GetObjectState(int32_t) override { return nullptr; }
    // The game server answers 1 when it takes a client, so this one takes none; a test that needs
    // a connected client overrides it.
    int32_t ClientConnect(int32_t, const char*, const char*) override { return 0; }
    int32_t GetClientInfo(int32_t, SClientInfo*) override { return 0; }
    SRoleData* GetClientRoleData(int32_t) override { return nullptr; }
    // Here -1 means no sound, since 0 could be a valid number.
    int32_t PollSfx(int32_t) override { return -1; }
    // The 0 says that nothing is pending and the output keeps its old value; the other polls with
    // an int32_t result and output pointers work the same way.
    int32_t PollBlowCounter(int32_t, int32_t*) override { return 0; }
    void SetClientMode(int32_t, int32_t, int32_t) override {}
    // All three pointers must be valid. They receive -1, the id of no inventory, because 0 could
    // name a real one.
    void GetClientInventories(int32_t, int32_t* a, int32_t* b, int32_t* c) override { *a = *b = *c = -1; }
    void ExecuteAdvancedCommand(int32_t, SAdvancedCommand*) override {}
    int32_t TransferAll(int32_t, int32_t, int32_t, int32_t) override { return 0; }
    CVarTable* GetVariables() override { return nullptr; }
    void TestWeather() override {}
    int32_t PollActivizationMessages(int32_t, int32_t*, int32_t*) override { return 0; }
    int32_t PollAvailableDamage(int32_t, int32_t*) override { return 0; }
    int32_t PollMonsterStatistics(int32_t, uint16_t*, uint16_t*) override { return 0; }
    int32_t GetQuestBaselines(SDiaryQuest*) override { return 0; }
    int32_t GetQuestUpdates(SDiaryQuest*) override { return 0; }
    // With 0 returned neither the pointer to the states nor their count is set, so both are
    // meaningless to the caller.
    int32_t PollRoleStates(int32_t, const SRoleState**, int32_t*) override { return 0; }
    void UpdateRoleData(int32_t, const SRoleData*) override {}
    void ApplyRoleChanges(int32_t, const SRoleData*) override {}
    int32_t PollRoleData(int32_t, SRoleData*) override { return 0; }
    void SetCurrentWeapon(int32_t, int32_t) override {}
    void SetCurrentImpact(int32_t, int32_t) override {}
    void SetClientGameState(int32_t, int32_t) override {}
    void OnWearQuery(int32_t) override {}
    int32_t UpdateWeather(const SGameTime*, int32_t*) override { return 0; }
    // Again -1 for none, while UpdateWeather reports 0 for no change.
    int32_t GetWeather() override { return -1; }
    void ForceGameTimeSync() override {}
    int32_t GetGameTimeSync(SGameTimeSync*) override { return 0; }
    // The whole record is cleared, since the function returns nothing and the caller may use every
    // field of it; the pointer must not be null.
    void GetDialogData(int32_t, SDialogState* out) override { std::memset(out, 0, sizeof(*out)); }
    int32_t OnDialogClick(int32_t, int32_t) override { return 0; }
    void CloseDialog() override {}
    int32_t IsDialogOpen() override { return 0; }
    void AckDialogData(int32_t) override {}
    void DialogSay(int32_t) override {}
    void DialogAddAnswer(int32_t) override {}
    void RequestDialogExit() override {}
    // The array is not touched, so entries it already holds remain.
    int32_t BuildItemList(int32_t, CObjectArray<SItemInfo>*) override { return 0; }
    int32_t GetItemBaseline(int32_t, int32_t, SItemInfo*) override { return 0; }
    // Count and capacity are both 0, which agrees with the empty item list and leaves nothing to
    // size a buffer for.
    int32_t GetItemCount() override { return 0; }
    int32_t GetItemCapacity() override { return 0; }
    void ExecuteItemTransaction(int32_t, int32_t, const uint8_t*) override {}
    void ExecuteItemUsing(int32_t, int32_t, const uint8_t*) override {}
    int32_t GetItemZombies(int32_t*) override { return 0; }
    void TestDialog() override {}
    // A walk over the objects ends before its first step, because -1 is the end mark; 0 would be
    // taken for an object's id.
    int32_t GetFirstObjectId() override { return -1; }
    // The same end mark for any id, so a walk begun with an overridden GetFirstObjectId stops
    // after one object.
    int32_t GetNextObjectId(int32_t) override { return -1; }
};
// clang-format on
