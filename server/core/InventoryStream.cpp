// An inventory in an object's saved record: a presence word, then the stream of
// the inventory itself (server/items/Inventory.cpp).
#include "server/core/InventoryStream.h"

#include "runtime/MemStream.h"
#include "server/items/Inventory.h"
#include "server/items/ItemManager.h"

namespace
{
constexpr int32_t END_OF_STREAM = -1;
}

void SaveInventory(CMemStream* stream, int32_t inventoryId)
{
    // An id whose inventory is gone is stored as none: its record would be missing.
    const CInventory* inventory =
        g_pItemManager != nullptr ? g_pItemManager->GetInventory(inventoryId) : nullptr;
    if (inventory == nullptr)
    {
        stream->WriteLong(0);
        return;
    }
    stream->WriteLong(1);
    inventory->Save(stream);
}

int32_t LoadInventory(CMemStream* stream)
{
    const int32_t present = stream->ReadLong(END_OF_STREAM);
    if (present == 0 || present == END_OF_STREAM || g_pItemManager == nullptr)
        return -1;
    const int32_t id = g_pItemManager->CreateInventory();
    if (CInventory* inventory = g_pItemManager->GetInventory(id))
        inventory->Load(stream);
    return id;
}
