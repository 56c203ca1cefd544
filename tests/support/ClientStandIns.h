// Stand-ins for the client library's objects and the host's memory manager that
// tests, benchmarks and fuzz targets share: a game object that answers every call
// with nothing (tests override what they record), a sound device that numbers the
// sounds it is given, and the C heap behind the manager interface.
#pragma once

#include "runtime/api/ClientApi.h"
#include "runtime/api/MemoryManager.h"

#include <cstdint>
#include <cstdlib>

// clang-format off
class CNullClientGame : public IClientGame
{
  public:
    void AddClientFX(const SClientFX*) override {}
    void ShowPersonText(int32_t, const char*) override {}
    void SetStatusText(const char*) override {}
    // The record is left as the caller passed it, so a caller that reads it afterwards must have
    // filled it beforehand.
    void GetPlayerRoleData(SRoleData*) override {}
    void ShowText(const char*) override {}
    void BeginLoading() override {}
    void Reserved6() override {}
    void PrepareGameLoad(int32_t) override {}
    void SetMapHeight(int32_t) override {}
    void SetCameraPosition(int32_t, int32_t, int32_t) override {}
    void OnFrameReceived() override {}
    void SetTurnBased(int32_t) override {}
    void SetClientInfo(int32_t, const SClientInfo*) override {}
    void SetClientNumber(int32_t) override {}
    void GetInputEvent(SInputEvent*) override {}
    void PlaceObject(int32_t, int32_t, int32_t) override {}
    // Agrees with the null states below: no object is known, and callers must check before they
    // use one.
    int32_t HasObject(int32_t) override { return 0; }
    SObjectState* GetObjectState(int32_t) override { return nullptr; }
    SObjectState* GetObjectBaseline(int32_t) override { return nullptr; }
    void UpdateObject(SObjectState*) override {}
    void SetObjectBaseline(const SObjectState*) override {}
    void SetItem(const SItemInfo*) override {}
    void RemoveObject(int32_t, int32_t) override {}
    void PlaySfx(int32_t) override {}
    void SetBlowCounter(int32_t) override {}
    // Neither number is written, so both keep the caller's values.
    void GetClientMode(int32_t*, int32_t*) override {}
    void SetContainers(int32_t, int32_t, int32_t) override {}
    // The 0 says that no command is waiting; the record stays unwritten and must not be read.
    int32_t GetAdvancedCommand(SAdvancedCommand*) override { return 0; }
    int32_t GetTransferAll(int32_t*, int32_t*, int32_t*) override { return 0; }
    void OnActivization(int32_t, int32_t) override {}
    void SetAvailableDamage(int32_t) override {}
    void SetMonsterStatistics(int32_t, const uint16_t*, const uint16_t*) override {}
    void AddQuestBaseline(const SDiaryQuest*) override {}
    void UpdateQuests(int32_t, const SDiaryQuest*) override {}
    void SetRoleStates(int32_t, const SRoleState*) override {}
    int32_t GetRoleChanges(SRoleData*) override { return 0; }
    void SetRoleData(const SRoleData*) override {}
    int32_t GetCurrentWeapon() override { return 0; }
    int32_t GetCurrentImpact() override { return 0; }
    int32_t GetGameState() override { return 0; }
    int32_t IsWearQueryPending() override { return 0; }
    void Reserved41() override {}
    void SetWeather(int32_t) override {}
    void Reserved43() override {}
    void SyncGameTime(const SGameTimeSync*) override {}
    void SetDialogData(const SDialogState*) override {}
    int32_t GetDlgClick() override { return 0; }
    int32_t GetDlgAck() override { return 0; }
    // Null here and in GetItem matches the 0 of HasItem, so the three tell the same story of a
    // client without items.
    SItemInfo* GetItemBaseline(int32_t) override { return nullptr; }
    SItemInfo* GetItem(int32_t) override { return nullptr; }
    void UpdateItem(SItemInfo*) override {}
    int32_t HasItem(int32_t) override { return 0; }
    // With 0 returned the buffer is untouched, as in GetItemUsing.
    int32_t GetItemTransaction(uint8_t*) override { return 0; }
    int32_t GetItemUsing(uint8_t*) override { return 0; }
    void RemoveItem(int32_t) override {}
    // Not 0, because 0 can be the id of a real object; -1 stands for no focus.
    int32_t GetFocusedEntity() override { return -1; }
    // The client never becomes ready by itself, so a test that waits for it has to override this.
    int32_t IsReady() override { return 0; }
    void OnGameStatus() override {}
    void ClearGameState() override {}
};
// clang-format on

// Each new name gets the next number, a forced handle itself.
class CNumberingSound final : public IClientSound
{
  public:
    // The name is not looked at: two loads give 0 and 1 even for the same name, a forced 7 gives
    // 7, and the next load gives 2. A forced handle can therefore equal a numbered one.
    int32_t LoadSound(const char*, int32_t forced) override { return forced >= 0 ? forced : m_next++; }
    // Numbering restarts at 0, so handles from before this call are given out again.
    void ReleaseAll() override { m_next = 0; }
    int32_t LoadSoundEx(const char* name, int32_t, int32_t, int32_t, int32_t) override
    {
        // Passing -1 means no forced handle, so both ways of loading draw from the same counter.
        return LoadSound(name, -1);
    }
    // The caller's handle keeps its value and its number is not reused.
    void Release(int32_t*) override {}

  private:
    int32_t m_next = 0;
};

// No bookkeeping: every block is the C heap's.
class CHeapManager final : public IMemoryManager
{
  public:
    int Shutdown() override { return 0; }
    // malloc may return null for size 0; asking for one byte instead keeps null as a sign of
    // failure alone.
    void* Alloc(uint32_t size, const char*, int) override { return std::malloc(size ? size : 1); }
    // The block must come from malloc. Null is accepted, since free ignores it, and the answer is
    // true in every case.
    bool Free(void* block) override
    {
        std::free(block);
        return true;
    }
};
