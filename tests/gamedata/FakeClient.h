// A client library's game and environment objects for the game-data tests: the
// calls the location map makes are recorded, every other operation does nothing.
#pragma once

#include "runtime/ByteReader.h"
#include "runtime/MemStream.h"
#include "runtime/api/ClientApi.h"

#include <cstdint>
#include <vector>

// clang-format off
class CFakeClientGame final : public IClientGame
{
  public:
    void AddClientFX(const SClientFX*) override {}
    void ShowPersonText(int32_t, const char*) override {}
    void SetStatusText(const char*) override {}
    void GetPlayerRoleData(SRoleData*) override {}
    void ShowText(const char*) override {}
    void BeginLoading() override {}
    void Reserved6() override {}
    void PrepareGameLoad(int32_t) override {}
    void SetMapHeight(int32_t height) override { m_mapHeights.push_back(height); }
    void SetCameraPosition(int32_t, int32_t, int32_t) override {}
    void OnFrameReceived() override {}
    void SetTurnBased(int32_t) override {}
    void SetClientInfo(int32_t, const SClientInfo*) override {}
    void SetClientNumber(int32_t) override {}
    void GetInputEvent(SInputEvent*) override {}
    void PlaceObject(int32_t, int32_t, int32_t) override {}
    int32_t HasObject(int32_t) override { return 0; }
    SObjectState* GetObjectState(int32_t) override { return nullptr; }
    SObjectState* GetObjectBaseline(int32_t) override { return nullptr; }
    void UpdateObject(SObjectState*) override {}
    void SetObjectBaseline(const SObjectState*) override {}
    void SetItem(const SItemInfo*) override {}
    void RemoveObject(int32_t, int32_t) override {}
    void PlaySfx(int32_t) override {}
    void SetBlowCounter(int32_t) override {}
    void GetClientMode(int32_t*, int32_t*) override {}
    void SetContainers(int32_t, int32_t, int32_t) override {}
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
    SItemInfo* GetItemBaseline(int32_t) override { return nullptr; }
    SItemInfo* GetItem(int32_t) override { return nullptr; }
    void UpdateItem(SItemInfo*) override {}
    int32_t HasItem(int32_t) override { return 0; }
    int32_t GetItemTransaction(uint8_t*) override { return 0; }
    int32_t GetItemUsing(uint8_t*) override { return 0; }
    void RemoveItem(int32_t) override {}
    int32_t GetFocusedEntity() override { return 0; }
    int32_t IsReady() override { return 0; }
    void OnGameStatus() override {}
    void ClearGameState() override {}

    std::vector<int32_t> m_mapHeights;
};
// clang-format on

class CFakeEnvironment final : public IClientEnvironment
{
  public:
    // The payload's first word where the stream stood, or -1 when none was left.
    void Load(CBlockStream* stream) override
    {
        uint32_t position = stream->GetPosition();
        int64_t first = -1;
        if (position <= stream->GetSize() && stream->GetSize() - position >= 4)
            first = LoadU32(stream->GetData() + position);
        m_loads.push_back(first);
    }
    void Clear() override { ++m_clears; }

    std::vector<int64_t> m_loads;
    int m_clears = 0;
};
