// The rules object of the server: the 23 operations answered from the server's
// persons. Persons reach it through IRoleBearer; the worn items' effects and an
// item's data come from the item manager; what else needs the items, the clients
// or the blow counters answers "none" (-1, null, 0, condition 100).
#pragma once

#include "server/core/ObjectTable.h"
#include "server/rules/RoleSystem.h"

class CItem;
class IRoleBearer;

class CServerRoleSystem final : public CRoleSystem, public IObjectRemovalListener
{
  public:
    CServerRoleSystem() = default;
    ~CServerRoleSystem() = default;

    // clang-format off
    int32_t GetBlowCounter(int32_t id) override;                                // 0
    SRoleData* GetRoleData(int32_t id) override;                                // 1
    void CommitRoleData(int32_t id) override;                                   // 2
    void LoadItemStates() override;                                             // 3
    void AppendPersonStates(CObjectArray<SRoleState>* list) override;           // 4
    int32_t GetWeaponInHand(int32_t id, int32_t hand) override;                 // 5
    int32_t GetOffHandItem(int32_t id, int32_t hand) override;                  // 6
    int32_t GetHelmItem(int32_t id) override;                                   // 7
    int32_t GetArmourItem(int32_t id) override;                                 // 8
    int32_t GetElbarmsItem(int32_t id) override;                                // 9
    const SItemData* GetItemData(int32_t itemId) override;                      // 10
    int32_t GetItemCondition(int32_t itemId) override;                          // 11
    int32_t GetCrosierCharges(int32_t itemId) override;                         // 12
    int32_t GetLife(int32_t id) override;                                       // 13
    int32_t GetEnergy(int32_t id) override;                                     // 14
    int32_t GetCarriedWeight(int32_t id) override;                              // 15
    void SetLife(int32_t id, int32_t value) override;                           // 16
    void SetEnergy(int32_t id, int32_t value) override;                         // 17
    int32_t IsWearingCursedItem(int32_t id) override;                           // 18
    void OnReputationChanged(int32_t id) override;                              // 19
    int32_t GetImpacts(int32_t id, uint32_t* mask, int32_t hand) override;      // 20
    int32_t UseItem(int32_t userId, int32_t itemId, int32_t targetId) override; // 21
    int32_t CanUseItem(int32_t id, int32_t itemId) override;                    // 22
    // clang-format on

    // A removed person's record goes at once: its id may come back as another
    // object, which must be loaded afresh.
    void OnObjectRemoved(int32_t id) override;

    // The person of an object id, null for a free id or another kind of object.
    static IRoleBearer* FindBearer(int32_t id);

  private:
    // The kinds of item use (RoleItemUse.cpp).
    void UseBook(const CItem& item, int32_t targetId);
    void UseRecipe(const CItem& item, int32_t userId);
    int32_t UsePotion(CItem& item, int32_t targetId);
};

// Made by the server object's Init and destroyed by its Shutdown.
extern CServerRoleSystem* g_pRoleSystem;
