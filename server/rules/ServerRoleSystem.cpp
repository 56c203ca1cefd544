// The server's rules object: persons' role data and effects through IRoleBearer.
#include "server/rules/ServerRoleSystem.h"

#include "runtime/api/ItemSpecials.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"
#include "server/rules/IRoleBearer.h"
#include "server/world/Person.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

CServerRoleSystem* g_pRoleSystem = nullptr;

namespace
{
// A person keeps at most this many effects of its own.
constexpr int32_t MAX_OWN_STATES = 50;
} // namespace

IRoleBearer* CServerRoleSystem::FindBearer(int32_t id)
{
    if (g_pGameServer == nullptr)
        return nullptr;
    CServerObject* object = g_pGameServer->Objects().Get(id);
    if (object == nullptr || !object->IsPerson())
        return nullptr;
    // Nearly every person is a CPerson (a final class): its exact type is one
    // comparison, where the cast across to the interface searches the hierarchy.
    if (typeid(*object) == typeid(CPerson))
        return static_cast<CPerson*>(object);
    return dynamic_cast<IRoleBearer*>(object);
}

void CServerRoleSystem::OnObjectRemoved(int32_t id)
{
    if (id != m_selectedId)
        return;
    m_selectedId = -1;
    std::memset(&m_selected, 0, sizeof(m_selected));
}

SRoleData* CServerRoleSystem::GetRoleData(int32_t id)
{
    IRoleBearer* bearer = FindBearer(id);
    return bearer != nullptr ? bearer->GetRoleData() : nullptr;
}

void CServerRoleSystem::CommitRoleData(int32_t id)
{
    if (IRoleBearer* bearer = FindBearer(id))
    {
        if (SRoleData* data = bearer->GetRoleData())
            *data = m_selected;
    }
}

// The effects of every identified item in the person's equipment inventory, in
// its slot order; whether each is in force is decided when it is read.
void CServerRoleSystem::LoadItemStates()
{
    m_states.ClearAll();
    IRoleBearer* bearer = FindBearer(m_selectedId);
    const SRoleData* data = bearer != nullptr ? bearer->GetRoleData() : nullptr;
    CInventory* worn = data != nullptr && g_pItemManager != nullptr
                           ? g_pItemManager->GetInventory(data->m_words[ROLE_EQUIPMENT_INVENTORY])
                           : nullptr;
    if (worn == nullptr)
        return;
    uint32_t from = 0;
    worn->ForEachItem(
        [this, &from](CItem& item)
        {
            if (item.m_flags & IF_UNIDENTIFIED)
                return;
            if (item.m_pSpecials != nullptr)
                from = AppendStates(&m_states, item.m_pSpecials, item.m_specialCount, from);
        });
}

void CServerRoleSystem::AppendPersonStates(CObjectArray<SRoleState>* list)
{
    IRoleBearer* bearer = FindBearer(m_selectedId);
    if (bearer == nullptr || list == nullptr)
        return;
    const SRoleState* states = bearer->GetOwnStates();
    const int32_t count = std::min(bearer->GetOwnStateCount(), MAX_OWN_STATES);
    if (states == nullptr)
        return;
    // The runs between the effects left out go in whole.
    uint32_t from = 0;
    int32_t run = 0;
    for (int32_t i = 0; i <= count; ++i)
    {
        // A delayed effect is not in force while its first period runs.
        if (i < count && ((states[i].m_flags & SPECF_TIME_DELAYED) == 0 ||
                          (static_cast<uint32_t>(states[i].m_window) & 0xFFFF) == 0))
            continue;
        from = AppendStates(list, states + run, static_cast<uint32_t>(i - run), from);
        run = i + 1;
    }
}

const SItemData* CServerRoleSystem::GetItemData(int32_t itemId)
{
    const CItem* item = g_pItemManager != nullptr ? g_pItemManager->GetItem(itemId) : nullptr;
    return item != nullptr ? item->GetRulesData() : nullptr;
}
