// The headless client's game state: it keeps what the host sends (objects, items,
// role data, dialog, time) so that it can be inspected, and asks nothing of a player.
#pragma once

#include "runtime/api/ClientApi.h"
#include "runtime/api/Records.h"

#include <map>

class CHeadlessGame final : public IClientGame
{
  public:
    CHeadlessGame();

    void AddClientFX(const SClientFX* fx) override;
    void ShowPersonText(int32_t objectId, const char* text) override;
    void SetStatusText(const char* text) override;
    void GetPlayerRoleData(SRoleData* out) override;
    void ShowText(const char* text) override;
    void BeginLoading() override;
    void Reserved6() override {}
    void PrepareGameLoad(int32_t flag) override;
    void SetMapHeight(int32_t height) override;
    void SetCameraPosition(int32_t x, int32_t y, int32_t flag) override;
    void OnFrameReceived() override;
    void SetTurnBased(int32_t turnBased) override;
    void SetClientInfo(int32_t client, const SClientInfo* info) override;
    void SetClientNumber(int32_t client) override;
    void GetInputEvent(SInputEvent* out) override;
    void PlaceObject(int32_t id, int32_t nameId, int32_t nameKind) override;
    int32_t HasObject(int32_t id) override;
    SObjectState* GetObjectState(int32_t id) override;
    SObjectState* GetObjectBaseline(int32_t id) override;
    void UpdateObject(SObjectState* state) override;
    void SetObjectBaseline(const SObjectState* state) override;
    void SetItem(const SItemInfo* item) override;
    void RemoveObject(int32_t id, int32_t flags) override;
    void PlaySfx(int32_t code) override;
    void SetBlowCounter(int32_t value) override;
    void GetClientMode(int32_t* mode, int32_t* value) override;
    void SetContainers(int32_t first, int32_t second, int32_t third) override;
    int32_t GetAdvancedCommand(SAdvancedCommand* out) override;
    int32_t GetTransferAll(int32_t* first, int32_t* second, int32_t* flag) override;
    void OnActivization(int32_t type, int32_t argument) override;
    void SetAvailableDamage(int32_t value) override;
    void SetMonsterStatistics(int32_t count, const uint16_t* first, const uint16_t* second) override;
    void AddQuestBaseline(const SDiaryQuest* quest) override;
    void UpdateQuests(int32_t count, const SDiaryQuest* quests) override;
    void SetRoleStates(int32_t count, const SRoleState* states) override;
    int32_t GetRoleChanges(SRoleData* out) override;
    void SetRoleData(const SRoleData* data) override;
    int32_t GetCurrentWeapon() override;
    int32_t GetCurrentImpact() override;
    int32_t GetGameState() override;
    int32_t IsWearQueryPending() override;
    void Reserved41() override {}
    void SetWeather(int32_t weather) override;
    void Reserved43() override {}
    void SyncGameTime(const SGameTimeSync* time) override;
    void SetDialogData(const SDialogState* state) override;
    int32_t GetDlgClick() override;
    int32_t GetDlgAck() override;
    SItemInfo* GetItemBaseline(int32_t number) override;
    SItemInfo* GetItem(int32_t number) override;
    void UpdateItem(SItemInfo* item) override;
    int32_t HasItem(int32_t number) override;
    int32_t GetItemTransaction(uint8_t* buffer) override;
    int32_t GetItemUsing(uint8_t* buffer) override;
    void RemoveItem(int32_t number) override;
    int32_t GetFocusedEntity() override;
    int32_t IsReady() override;
    void OnGameStatus() override;
    void ClearGameState() override;

    // What names an object: its display-name id and where that id is looked up,
    // as its baseline brought them; both -1 while none came.
    struct SObjectName
    {
        int32_t m_id = -1;
        int32_t m_kind = -1;
    };
    SObjectName GetObjectName(int32_t id) const;

  private:
    static constexpr int MAX_OBJECTS = 256;
    SObjectState m_objects[MAX_OBJECTS];
    SObjectState m_baselines[MAX_OBJECTS];
    bool m_hasObject[MAX_OBJECTS];
    bool m_hasBaseline[MAX_OBJECTS];
    SObjectName m_names[MAX_OBJECTS];
    // Items are kept without their special lists, which belong to the sender.
    std::map<int32_t, SItemInfo> m_items;
    std::map<int32_t, SItemInfo> m_itemBaselines;
    SRoleData m_roleData;
    SDialogState m_dialog;
    int32_t m_dialogAck = 0;
    int32_t m_clientNumber = -1;
    bool m_awaitingFirstFrame = false;
    // The blow-kind choice still to send (0 hacking, 1 crushing, 2 pricking, 3
    // ranged), -1 for none; the own person it was sent for.
    static constexpr int32_t IMPACT_CHOICE_CRUSHING = 1;
    int32_t m_impactToSend = -1;
    int32_t m_ownPersonId = -1;
    // The user-interface state still to send, -1 for none: a new own person is
    // looked at in the main view, which the host's persons wait for in turns.
    static constexpr int32_t GAME_STATE_MAIN_VIEW = 13;
    int32_t m_gameStateToSend = -1;
};
