// A client's request to use an item (one record of its item-using message): the
// sound of the use, the rules object's use of the item on the target, the game
// event every client hears, and the stack that goes when it was used up.
#include "server/items/ItemManager.h"

#include "runtime/api/Records.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/world/PersonLinks.h"

#include <cstdio>

namespace
{
constexpr uint32_t CONTEXT_USE = 0;
// Every client hears the event.
constexpr int32_t ALL_CLIENTS = -1;
} // namespace

void CItemManager::UseItem(int32_t client, int32_t personId, int32_t itemId, int32_t inventoryId,
                           int32_t targetId, uint32_t context)
{
    CInventory* inventory = GetInventory(inventoryId);
    const CItem* item = inventory != nullptr ? inventory->GetItem(itemId) : nullptr;
    // Context 1 asks for nothing; any other value comes from a client's message
    // and is skipped like it, so that one bad record cannot end the server.
    if (item == nullptr || context != CONTEXT_USE)
        return;
    const int32_t techIndex = item->m_techIndex;
    if (g_pGameServer != nullptr)
        g_pGameServer->PrepareItemUse(client, itemId);
    const int32_t usedUp = g_pRoleSystem != nullptr ? g_pRoleSystem->UseItem(targetId, itemId, targetId) : 0;
    // Kept: the clients hear of the use also when it did nothing.
    char text[32];
    std::snprintf(text, sizeof(text), "%d %d", personId, techIndex);
    SendGameEvent(GAME_EVENT_ITEM_USED, text, ALL_CLIENTS);
    // The use may have moved or deleted the item: it goes only from where it is.
    CInventory* holder = usedUp != 0 ? GetInventory(inventoryId) : nullptr;
    if (holder != nullptr && holder->GetItem(itemId) != nullptr)
        holder->DeleteItem(itemId);
}
