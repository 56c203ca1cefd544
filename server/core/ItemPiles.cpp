// Item piles the server makes and opens: a dropped inventory becomes a pile on the
// ground, a client opens one into its panels, and a pile asks whether any client
// still has its inventory open.
#include "server/core/GameServer.h"

#include "server/core/ObjectFactory.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/ItemManager.h"

void CGameServer::DropItemPile(int32_t ownerId, int32_t x, int32_t y, int32_t* inventoryId)
{
    const CInventory* inventory = inventoryId != nullptr && g_pItemManager != nullptr
                                      ? g_pItemManager->GetInventory(*inventoryId)
                                      : nullptr;
    if (inventory == nullptr || inventory->GetItemCount() == 0)
        return;
    CServerObject* pile = CreateServerObject(OBJECT_ITEM);
    if (pile == nullptr)
        return;
    const int32_t id = m_objects.AllocId();
    pile->m_state.m_id = id;
    if (ownerId == -1)
    {
        const SCell cell = m_freeCells.Find(x, y);
        pile->m_state.m_x = cell.x;
        pile->m_state.m_y = cell.y;
        pile->m_state.m_animation = 1;
    }
    else
    {
        pile->m_state.m_hSprite = ownerId;
        pile->m_state.m_x = x;
        pile->m_state.m_y = y;
    }
    // The inventory changes hands only once the pile stands in the table: a pile
    // that cannot be registered leaves the caller its inventory.
    if (id < 0 || !m_objects.Register(id, pile))
    {
        m_objects.Discard(pile, id, id < 0);
        return;
    }
    pile->m_state.m_inventoryId = *inventoryId;
    *inventoryId = -1;
    if (g_pEngine != nullptr && g_pEngine->m_pfnSpawnBaseline != nullptr)
        g_pEngine->m_pfnSpawnBaseline(&pile->m_state);
}

void CGameServer::OpenItemPile(int32_t client, CServerObject* pile)
{
    SClientSlot* slot = client >= 0 ? m_clients.Get(client) : nullptr;
    if (slot == nullptr || pile == nullptr || (pile->m_state.m_type & 0x3e) != OBJECT_ITEM)
        return;
    slot->QueueActivization(ACT_OPEN_OBJECT, pile->m_state.m_id);
    slot->m_openContainer = pile->m_state.m_inventoryId;
    slot->m_openContainerWindow = 0;
    slot->m_objectOpen = 1;
}

int32_t CGameServer::IsClientTarget(int32_t inventoryId) const
{
    if (inventoryId == -1)
        return 0;
    for (int32_t client = m_clients.First(); client >= 0; client = m_clients.Next(client))
    {
        const SClientSlot* slot = m_clients.Get(client);
        if (slot != nullptr && slot->m_openContainer == inventoryId)
            return 1;
    }
    return 0;
}
