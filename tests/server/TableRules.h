// A rules object whose 23 operations answer from tables a test fills: role data,
// own and worn effects, worn items and their data, life, energy, carried weight
// and the blow counter. It records commits and reputation notices.
#pragma once

#include "server/rules/RoleSystem.h"

#include <map>
#include <vector>

// Tests fill the public maps directly. The selected person's id, data and states live in the base
// class, and the overrides move data between them and the maps.
class CTableRules final : public CRoleSystem
{
  public:
    // -1 stands for an empty place, so a person without an entry wears nothing.
    struct SWorn
    {
        int32_t weapon = -1;
        int32_t offHand = -1;
        int32_t helm = -1;
        int32_t armour = -1;
        int32_t elbarms = -1;
    };

    int32_t GetBlowCounter(int32_t id) override { return Find(m_blows, id, 0); }
    // Hands out a pointer into the map, so a write through it changes the table without a commit.
    // It stays valid while other entries are added.
    SRoleData* GetRoleData(int32_t id) override
    {
        auto it = m_roles.find(id);
        return it != m_roles.end() ? &it->second : nullptr;
    }
    // The call is counted even when the id has no role data. Otherwise the base's selected copy
    // replaces the whole entry of the id passed in.
    void CommitRoleData(int32_t id) override
    {
        ++m_commits;
        if (SRoleData* data = GetRoleData(id))
            *data = m_selected;
    }
    void LoadItemStates() override
    {
        // Without the clearing, the effects of the person selected before would remain in the
        // list.
        m_states.ClearAll();
        for (const SRoleState& record : m_wornStates[m_selectedId])
            AppendState(&m_states, record);
    }
    // Only appends: what the caller already has in the list stays in front.
    void AppendPersonStates(CObjectArray<SRoleState>* list) override
    {
        for (const SRoleState& record : m_own[m_selectedId])
            AppendState(list, record);
    }
    // The lookup with [] adds an entry of -1 values for an unknown person, so nothing has to be
    // set up for people who wear nothing.
    int32_t GetWeaponInHand(int32_t id, int32_t) override { return m_worn[id].weapon; }
    int32_t GetOffHandItem(int32_t id, int32_t) override { return m_worn[id].offHand; }
    int32_t GetHelmItem(int32_t id) override { return m_worn[id].helm; }
    int32_t GetArmourItem(int32_t id) override { return m_worn[id].armour; }
    int32_t GetElbarmsItem(int32_t id) override { return m_worn[id].elbarms; }
    const SItemData* GetItemData(int32_t itemId) override
    {
        auto it = m_items.find(itemId);
        return it != m_items.end() ? &it->second : nullptr;
    }
    // An item without an entry counts as 100.
    int32_t GetItemCondition(int32_t itemId) override { return Find(m_condition, itemId, 100); }
    int32_t GetCrosierCharges(int32_t) override { return 0; }
    int32_t GetLife(int32_t id) override { return Find(m_life, id, 0); }
    int32_t GetEnergy(int32_t id) override { return Find(m_energy, id, 0); }
    int32_t GetCarriedWeight(int32_t id) override { return Find(m_weight, id, 0); }
    void SetLife(int32_t id, int32_t value) override { m_life[id] = value; }
    void SetEnergy(int32_t id, int32_t value) override { m_energy[id] = value; }
    int32_t IsWearingCursedItem(int32_t id) override { return Find(m_cursed, id, 0); }
    void OnReputationChanged(int32_t) override { ++m_reputationNotices; }
    int32_t GetImpacts(int32_t, uint32_t*, int32_t) override { return 0; }
    int32_t UseItem(int32_t, int32_t, int32_t) override { return 0; }
    int32_t CanUseItem(int32_t, int32_t) override { return 0; }

    std::map<int32_t, SRoleData> m_roles;
    std::map<int32_t, std::vector<SRoleState>> m_own;
    std::map<int32_t, std::vector<SRoleState>> m_wornStates;
    std::map<int32_t, SWorn> m_worn;
    std::map<int32_t, SItemData> m_items;
    std::map<int32_t, int32_t> m_condition;
    std::map<int32_t, int32_t> m_life;
    std::map<int32_t, int32_t> m_energy;
    std::map<int32_t, int32_t> m_weight;
    std::map<int32_t, int32_t> m_blows;
    std::map<int32_t, int32_t> m_cursed;
    int m_commits = 0;
    int m_reputationNotices = 0;

  private:
    // Unlike [], this adds no entry, so reading a value leaves the table unchanged.
    static int32_t Find(const std::map<int32_t, int32_t>& table, int32_t key, int32_t fallback)
    {
        auto it = table.find(key);
        return it != table.end() ? it->second : fallback;
    }
};
