// What a client may reach of the world's items, and the moves of everything from one
// inventory to another that a client asks for. A client names inventories by id, so
// every request is checked against what its person holds, carries in its panels or
// stands beside; a refused request changes nothing.
#include "server/core/GameServer.h"

#include "runtime/api/RoleWords.h"
#include "server/core/ServerGlobals.h"
#include "server/items/ItemManager.h"
#include "server/world/Person.h"
#include "server/world/Trigger.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// How far, in cells, the object holding an open container may stand from the person.
constexpr int32_t REACH = 8;
constexpr int32_t CELL_WIDTH = 12;
constexpr int32_t CELL_HEIGHT = 9;
constexpr int32_t CONTEXT_STEAL = 1;

// An item pile stands on a cell, a container at the middle of its zone's mask;
// every other object on a pixel point.
void CellOf(const CServerObject& object, int32_t* x, int32_t* y)
{
    const SObjectState& state = object.m_state;
    const bool pile = (state.m_type & 0x3e) == OBJECT_ITEM;
    int32_t px = state.m_x;
    int32_t py = state.m_y;
    if (const CTrigger* trigger = CTrigger::FromObject(&object))
        trigger->GetCentre(&px, &py);
    *x = pile ? state.m_x : px / CELL_WIDTH;
    *y = pile ? state.m_y : py / CELL_HEIGHT;
}

int32_t CellDistance(const CServerObject& a, const CServerObject& b)
{
    int32_t ax = 0;
    int32_t ay = 0;
    int32_t bx = 0;
    int32_t by = 0;
    CellOf(a, &ax, &ay);
    CellOf(b, &bx, &by);
    const int32_t dx = std::abs(ax - bx);
    const int32_t dy = std::abs(ay - by);
    return std::max(dx, dy) + (3 * std::min(dx, dy)) / 8;
}

bool HoldsInventory(const CServerObject& object, int32_t inventoryId)
{
    return object.m_state.m_inventoryId == inventoryId || object.m_state.m_extraInventoryId == inventoryId;
}

bool IsOwnPerson(const CPerson& person, int32_t inventoryId)
{
    return person.m_state.m_inventoryId == inventoryId || person.m_state.m_extraInventoryId == inventoryId ||
           person.m_role.m_words[ROLE_EQUIPMENT_INVENTORY] == inventoryId;
}

bool IsFollowerOf(const CPerson& person, const CPerson& leader)
{
    if (person.m_leaderId == leader.m_state.m_id)
        return true;
    return std::find(std::begin(leader.m_followers), std::end(leader.m_followers), person.m_state.m_id) !=
           std::end(leader.m_followers);
}
} // namespace

bool CGameServer::MayReachInventory(int32_t client, int32_t inventoryId) const
{
    const SClientSlot* slot = m_clients.Get(client);
    if (slot == nullptr || inventoryId < 0)
        return false;
    if (std::find(std::begin(slot->m_workInventories), std::end(slot->m_workInventories), inventoryId) !=
            std::end(slot->m_workInventories) ||
        slot->m_dropInventory == inventoryId || slot->m_secondContainer == inventoryId)
        return true;
    const CPerson* person = CPerson::FromObject(m_objects.Get(slot->m_personId));
    if (person == nullptr)
        return false;
    if (IsOwnPerson(*person, inventoryId))
        return true;
    if (slot->m_openContainer != inventoryId)
        return false;
    // An open container stays in reach only while its pile, container or partner
    // stands beside the person.
    bool near = false;
    for (int32_t id = m_objects.First(); id >= 0 && !near; id = m_objects.Next(id))
    {
        const CServerObject* holder = m_objects.Get(id);
        near = holder != person && holder->m_isZombie == 0 && HoldsInventory(*holder, inventoryId) &&
               CellDistance(*holder, *person) <= REACH;
    }
    return near;
}

void CGameServer::SetClientFieldForInventory(int32_t inventoryId, int32_t toInventoryId)
{
    for (int32_t client = m_clients.First(); client >= 0; client = m_clients.Next(client))
    {
        SClientSlot* slot = m_clients.Get(client);
        const CServerObject* person = m_objects.Get(slot->m_personId);
        if (person != nullptr && person->m_state.m_inventoryId == inventoryId)
            slot->m_secondContainer = toInventoryId;
    }
}

int32_t CGameServer::TransferAll(int32_t client, int32_t from, int32_t to, int32_t flag)
{
    if (g_pItemManager == nullptr || !MayReachInventory(client, from) || !MayReachInventory(client, to))
        return 0;
    // What a living stranger holds is taken only by stealing it.
    const CPerson* owner = CPerson::FindById(FindInventoryOwner(from));
    const CPerson* person = CPerson::FindById(m_clients.Get(client)->m_personId);
    if (owner != nullptr && owner != person && owner->m_hp > 0 && owner->m_isZombie == 0 &&
        (person == nullptr || !IsFollowerOf(*owner, *person)) && flag != CONTEXT_STEAL)
        return 0;
    return g_pItemManager->MoveAllItems(from, to, flag);
}
