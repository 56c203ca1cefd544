// The item manager: the item table and its ids, the inventories by id, the item
// zombies and the wear descriptions of worn items.
#include "server/items/ItemManager.h"

#include "runtime/Random.h"
#include "runtime/api/IWearManager.h"
#include "runtime/api/ItemSpecials.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"

#include <algorithm>

// Keeps the item table and the inventories, hands out item ids and holds removed ones back until
// the clients have been told. An id from TakeItemId is taken up by StoreItem and given back by
// ReleaseItemId, which either frees it at once or lists it as a zombie that GetItemZombies later
// ages out. These steps share the search start m_searchFrom: whatever makes a lower id free again
// has to pull it back, or that id is not found. Inventories live in a map of their own, under ids
// that count upwards.
CItemManager* g_pItemManager = nullptr;

CItemManager::CItemManager() : m_pfnDraw(Random)
{
    // A table that cannot be had grows on first use.
    m_items.Resize(INITIAL_ITEM_CAPACITY);
}

CItemManager::~CItemManager()
{
    DestroyAll();
}

void CItemManager::DestroyAll()
{
    SPair* pairs = nullptr;
    const uint32_t count = m_inventories.GetData(&pairs);
    // Each inventory's destructor reaches back into the manager: the map is read
    // through a copy of its values.
    std::vector<CInventory*> inventories;
    for (uint32_t i = 0; i < count; ++i)
        inventories.push_back(reinterpret_cast<CInventory*>(pairs[i].m_value));
    // The map is emptied before the first delete, so a destructor that asks for an inventory by id
    // gets null and not one already destroyed.
    m_inventories.Clear();
    for (CInventory* inventory : inventories)
        delete inventory;
    // An item detached from every inventory still belongs to the table.
    for (int32_t id = m_items.FindNextUsed(0); id >= 0; id = m_items.FindNextUsed(id + 1))
        delete m_items.GetObject(static_cast<uint32_t>(id));
    m_items.ClearAll();
    m_itemCount = 0;
    // The zombie list is left alone, so a search from 0 still passes over ids the clients have yet
    // to hear of.
    m_searchFrom = 0;
}

void CItemManager::Reset()
{
    DestroyAll();
    m_script.Clear();
    m_nextInventoryId = 0;
    m_bGenerating = 0;
}

int32_t CItemManager::CreateInventory()
{
    // Counting up before use makes 1 the first id. DeleteInventory does not lower the counter, so
    // a deleted id is not given out again before a Reset.
    const int32_t id = ++m_nextInventoryId;
    CInventory* inventory = SYS_NEW CInventory(id);
    m_inventories.InsertSorted(static_cast<uint32_t>(id), reinterpret_cast<uintptr_t>(inventory));
    // If the map did not take the entry, the inventory is deleted here, as nothing else would own
    // it. The id is returned all the same, and GetInventory gives null for it.
    if (!m_inventories.Contains(static_cast<uint32_t>(id)))
        delete inventory;
    return id;
}

int CItemManager::DeleteInventory(int32_t* pId)
{
    // The id is copied first because the caller's variable is overwritten before the lookup.
    const int32_t id = *pId;
    *pId = -1;
    uintptr_t value = 0;
    if (id < 0 || !m_inventories.Find(static_cast<uint32_t>(id), &value))
        return 0;
    // Taken out of the map before the delete, so that calls the destructor makes into the manager
    // no longer find it.
    m_inventories.Remove(static_cast<uint32_t>(id));
    delete reinterpret_cast<CInventory*>(value);
    return 1;
}

CInventory* CItemManager::GetInventory(int32_t id) const
{
    uintptr_t value = 0;
    // A negative id is turned away before the cast, which would make it a large key. Null can also
    // mean an id that is in the map with a failed allocation behind it.
    if (id < 0 || !m_inventories.Find(static_cast<uint32_t>(id), &value))
        return nullptr;
    return reinterpret_cast<CInventory*>(value);
}

void CItemManager::ValidateInventoryId(int32_t* pId) const
{
    // Only the presence of the key is tested, so an id that passes can still give null from
    // GetInventory.
    if (*pId != -1 && (*pId < 0 || !m_inventories.Contains(static_cast<uint32_t>(*pId))))
        *pId = -1;
}

void CItemManager::IdentifyAllItems(int32_t inventoryId)
{
    if (CInventory* inventory = GetInventory(inventoryId))
        inventory->ForEachItem([](CItem& item) { item.m_flags &= ~IF_UNIDENTIFIED; });
}

int CItemManager::GetWornItems(int32_t inventoryId, int32_t* descA, int32_t* descB)
{
    CInventory* inventory = GetInventory(inventoryId);
    if (inventory == nullptr)
        return 0;
    // -1 stands for an empty place. The two descriptions share elbarms, armour and helm, and
    // differ in weapon and shield, one for each weapon set.
    SWearDesc a{-1, -1, -1, -1, -1, -1};
    SWearDesc b = a;
    inventory->ForEachItem(
        [&](CItem& item)
        {
            const uint32_t place = item.m_flags;
            if (place & WP_ELBARMS)
                a.m_elbarms = b.m_elbarms = item.m_techIndex;
            if (place & WP_ARMOUR)
                a.m_armor = b.m_armor = item.m_techIndex;
            if (place & WP_HELM)
                a.m_helmet = b.m_helmet = item.m_techIndex;
            if (place & WP_WEAPON_1)
                a.m_weapon = item.m_techIndex;
            if (place & WP_WEAPON_2)
                b.m_weapon = item.m_techIndex;
            // An offhand place can hold something other than a shield; the shield word then stays
            // -1.
            if ((place & WP_OFFHAND_1) && item.m_kind == T_SHIELD)
                a.m_shield = item.m_techIndex;
            if ((place & WP_OFFHAND_2) && item.m_kind == T_SHIELD)
                b.m_shield = item.m_techIndex;
        });
    IWearManager* wear = g_pEngine != nullptr ? g_pEngine->m_pWearManager : nullptr;
    if (wear != nullptr)
    {
        // The stance is asked for last because it is worked out from the description filled in
        // above. Without a wear manager it stays -1.
        a.m_stance = wear->GetStance(&a);
        b.m_stance = wear->GetStance(&b);
    }
    // The words are listed by name, so the order given to the caller does not hang on the field
    // order of SWearDesc.
    const int32_t wordsA[6] = {a.m_stance, a.m_weapon, a.m_elbarms, a.m_armor, a.m_helmet, a.m_shield};
    const int32_t wordsB[6] = {b.m_stance, b.m_weapon, b.m_elbarms, b.m_armor, b.m_helmet, b.m_shield};
    if (descA != nullptr)
        std::copy(wordsA, wordsA + 6, descA);
    if (descB != nullptr)
        std::copy(wordsB, wordsB + 6, descB);
    return 1;
}

CItem* CItemManager::GetItem(int32_t itemId) const
{
    if (itemId < 0 || !m_items.IsUsed(static_cast<uint32_t>(itemId)))
        return nullptr;
    return m_items.GetObject(static_cast<uint32_t>(itemId));
}

int32_t CItemManager::TakeItemId() const
{
    // The id found is not reserved: until StoreItem takes it, a second call returns the same one.
    const uint8_t* used = m_items.GetUsedBits();
    const uint32_t capacity = m_items.GetCapacity();
    uint32_t id = static_cast<uint32_t>(m_searchFrom);
    for (; id < capacity; ++id)
    {
        // Whole bytes of used slots are passed at once.
        if ((id & 7) == 0 && id + 8 <= capacity && used[id >> 3] == 0xFF)
        {
            // With the loop's own step this moves on by 8, for example from 16 to 24. A last byte
            // that the capacity cuts short is walked slot by slot.
            id += 7;
            continue;
        }
        if (!m_items.IsUsed(id) && !IsZombie(static_cast<int32_t>(id)))
        {
            m_searchFrom = static_cast<int32_t>(id);
            return m_searchFrom;
        }
    }
    // Past the capacity every slot is free; the zombies may still lie there.
    while (IsZombie(static_cast<int32_t>(id)))
        ++id;
    // This id may lie at or beyond the capacity; StoreItem then grows the table to hold it.
    m_searchFrom = static_cast<int32_t>(id);
    return m_searchFrom;
}

bool CItemManager::StoreItem(CItem* item)
{
    // The sign is tested before the casts. On false nothing has been stored or counted, and the
    // item remains the caller's to delete.
    if (item->m_id < 0 || m_items.IsUsed(static_cast<uint32_t>(item->m_id)) ||
        static_cast<uint32_t>(item->m_id) > CObjectArray<CItem*>::MAX_INDEX)
        return false;
    // A table that cannot grow refuses the item.
    if (static_cast<uint32_t>(item->m_id) >= m_items.GetCapacity() &&
        !m_items.Resize(static_cast<uint32_t>(item->m_id) + CObjectArray<CItem*>::GROW_STEP))
        return false;
    m_items.SetObject(static_cast<uint32_t>(item->m_id), item);
    ++m_itemCount;
    return true;
}

void CItemManager::ReleaseItemId(int32_t itemId, bool listZombie)
{
    // An id not in use is ignored, so a second release cannot lower the count twice.
    if (itemId < 0 || !m_items.IsUsed(static_cast<uint32_t>(itemId)))
        return;
    m_items.FreeObject(static_cast<uint32_t>(itemId));
    --m_itemCount;
    // A listed id must not be reused yet, so the search start stays put. An unlisted one is free
    // at once: with the start at 100, releasing 40 moves it back to 40.
    if (listZombie)
        ListZombie(itemId);
    else
        m_searchFrom = std::min(m_searchFrom, itemId);
}

bool CItemManager::ExistsTechIndex(int32_t techIndex) const
{
    for (int32_t id = m_items.FindNextUsed(0); id >= 0; id = m_items.FindNextUsed(id + 1))
    {
        if (m_items.GetObject(static_cast<uint32_t>(id))->m_techIndex == techIndex)
            return true;
    }
    return false;
}

bool CItemManager::IsZombie(int32_t itemId) const
{
    // The bit list grows only as far as the highest id listed, so an id beyond its end is no
    // zombie. That also ends the search in TakeItemId.
    return itemId >= 0 && static_cast<std::size_t>(itemId) < m_zombieIds.size() && m_zombieIds[itemId];
}

void CItemManager::ListZombie(int32_t itemId)
{
    // An id listed twice has its age restarted and gets no second entry; with two entries, the
    // first to expire would clear the bit while the other was still listed.
    if (IsZombie(itemId))
    {
        for (SZombie& zombie : m_zombies)
        {
            if (zombie.m_id == itemId)
                zombie.m_age = 0;
        }
        return;
    }
    if (static_cast<std::size_t>(itemId) >= m_zombieIds.size())
        m_zombieIds.resize(static_cast<std::size_t>(itemId) + 1);
    m_zombieIds[itemId] = true;
    m_zombies.push_back({itemId, 0});
}

int32_t CItemManager::GetItemZombies(uint32_t* buffer)
{
    // Counted before the ageing below, so the size returned matches the ids written even when some
    // expire in this call.
    const int32_t count = static_cast<int32_t>(m_zombies.size());
    if (buffer == nullptr)
        return 4 * count;
    // The ids are copied out before they age, so each one is reported at least once before it can
    // be dropped. The buffer needs room for the size a call with null returns.
    for (int32_t i = 0; i < count; ++i)
        buffer[i] = static_cast<uint32_t>(m_zombies[i].m_id);
    // A long pause (a level load) ages the list by 1 ms only, so every client
    // still hears of each removal.
    uint32_t dt = g_frameTime - m_lastAgingTime;
    // A gap of 3000 ms still counts in full, while one of 5000 ms counts as 1.
    if (dt > ZOMBIE_LIFETIME)
        dt = 1;
    m_lastAgingTime = g_frameTime;
    std::vector<SZombie> kept;
    for (SZombie zombie : m_zombies)
    {
        zombie.m_age += dt;
        // An entry at age 2990 with a step of 16 reaches 3006 and goes; one at exactly 3000 stays
        // for another call.
        if (zombie.m_age > ZOMBIE_LIFETIME)
        {
            m_zombieIds[zombie.m_id] = false;
            // The id is free again from here on, so the search start has to come back to it if it
            // had moved past.
            m_searchFrom = std::min(m_searchFrom, zombie.m_id);
        }
        else
            kept.push_back(zombie);
    }
    m_zombies.swap(kept);
    return 4 * count;
}

void CItemManager::ListForRegeneration(int32_t inventoryId)
{
    // An inventory is listed once however often this is called, and keeps its first position in
    // the list.
    if (std::find(m_regeneration.begin(), m_regeneration.end(), inventoryId) == m_regeneration.end())
        m_regeneration.push_back(inventoryId);
}

void CItemManager::UnlistForRegeneration(int32_t inventoryId)
{
    // An id that is not listed changes nothing, and the others keep their order.
    m_regeneration.erase(std::remove(m_regeneration.begin(), m_regeneration.end(), inventoryId),
                         m_regeneration.end());
}
