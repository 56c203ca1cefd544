// CInventory: stacks in slots, their additions and removals, and the save stream.
//
// Save stream of an inventory, little-endian:
//   4        u32 item count n
//   n times: 192  the item's image (Item.cpp)
//            4    u32 special count k
//            20k  the specials: special id, value, flags, window, extra
// The reader bounds every count by the bytes left, keeps at most 12 specials of an
// item (the rest are skipped), drops an item whose quantity is below 1 or whose
// tech-name index has no name, and clamps a quantity above the stack limit.
#include "server/items/Inventory.h"

#include "runtime/ByteReader.h"
#include "runtime/MemStream.h"
#include "runtime/NameTable.h"
#include "runtime/api/ItemSpecials.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"

#include <algorithm>

namespace
{
constexpr uint32_t MAX_LOADED_SPECIALS = 12;

bool TechIndexOf(const char* techName, int32_t* index)
{
    return techName != nullptr && g_pItemTechName != nullptr && g_pItemTechName->GetId(techName, index);
}

uint32_t BytesLeft(const CMemStream& stream)
{
    return stream.GetPosition() < stream.GetSize() ? stream.GetSize() - stream.GetPosition() : 0;
}

bool ReadWord(CMemStream& stream, uint32_t* value)
{
    uint8_t bytes[4];
    if (stream.Read(bytes, sizeof(bytes)) != sizeof(bytes))
        return false;
    *value = LoadU32(bytes);
    return true;
}

void Announce(const CItem& item)
{
    if (g_pEngine == nullptr || g_pEngine->m_pfnSpawnItemBaseline == nullptr)
        return;
    SItemInfo info;
    item.GetInfo(&info);
    g_pEngine->m_pfnSpawnItemBaseline(&info);
}
} // namespace

CInventory::CInventory(int32_t id) : m_id(id) {}

CInventory::~CInventory()
{
    DeleteAllItems();
}

CItem* CInventory::GetItem(int32_t itemId) const
{
    CItem* item = g_pItemManager != nullptr ? g_pItemManager->GetItem(itemId) : nullptr;
    return item != nullptr && item->m_inventoryId == m_id ? item : nullptr;
}

bool CInventory::Place(CItem* item)
{
    if (!g_pItemManager->StoreItem(item))
        return false;
    TakeSlot(item->m_id);
    item->m_inventoryId = m_id;
    Touch();
    return true;
}

void CInventory::TakeSlot(int32_t itemId)
{
    int32_t slot = m_firstFree;
    while (m_slots.IsUsed(static_cast<uint32_t>(slot)))
        ++slot;
    m_slots.SetObject(static_cast<uint32_t>(slot), itemId);
    m_order.push_back(slot);
    m_firstFree = slot + 1;
}

void CInventory::FreeSlot(int32_t slot)
{
    m_slots.FreeObject(static_cast<uint32_t>(slot));
    m_order.erase(std::remove(m_order.begin(), m_order.end(), slot), m_order.end());
    m_firstFree = std::min(m_firstFree, slot);
}

int32_t CInventory::MakeItem(const char* techName, const CItem* pattern, uint32_t quantity, bool whole)
{
    if (g_pItemManager == nullptr)
        return -1;
    CItem* item = SYS_NEW CItem;
    if (item == nullptr)
        return -1;
    if (!item->Init(g_pItemManager->TakeItemId(), techName))
    {
        delete item;
        return -1;
    }
    // A unique item is made once in the world, except as a copy of one.
    if (!whole && pattern == nullptr && (item->m_flags & IF_UNIQUE) && item->m_kind != T_QUEST_ITEM &&
        g_pItemManager->ExistsTechIndex(item->m_techIndex))
    {
        delete item;
        return -1;
    }
    if (!whole && g_pItemManager->m_bGenerating)
        item->m_flags &= ~IF_UNIDENTIFIED;
    if (pattern != nullptr)
    {
        if (!item->SetSpecials(pattern->m_pSpecials, pattern->m_specialCount))
        {
            delete item;
            return -1;
        }
        item->m_condition = pattern->m_condition;
        item->m_charges = pattern->m_charges;
        if (whole)
            item->m_flags = pattern->m_flags;
        else
        {
            item->m_flags |= pattern->m_flags & IF_UPGRADED;
            item->m_flags = (item->m_flags & ~IF_UNIDENTIFIED) | (pattern->m_flags & IF_UNIDENTIFIED);
        }
    }
    item->m_quantity = static_cast<int32_t>(std::min<int64_t>(quantity, item->StackLimit()));
    if (!Place(item))
    {
        delete item;
        return -1;
    }
    Announce(*item);
    return item->m_id;
}

int32_t CInventory::AddItem(const char* techName, const CItem* pattern, uint32_t quantity, uint32_t* added)
{
    if (added != nullptr)
        *added = 0;
    int32_t index = -1;
    if (!TechIndexOf(techName, &index) || quantity == 0)
        return -1;
    int32_t grown = -1;
    uint32_t taken = 0;
    // The first stack of the name that does not stack ends the search.
    CItem* stack = FindItem(
        [&](CItem& item) { return item.m_techIndex == index && (item.m_stackLimit < 2 || item.Room() > 0); });
    if (stack != nullptr && stack->m_stackLimit >= 2)
    {
        taken = static_cast<uint32_t>(std::min<int64_t>(quantity, stack->Room()));
        stack->m_quantity += static_cast<int32_t>(taken);
        grown = stack->m_id;
    }
    else
    {
        grown = MakeItem(techName, pattern, quantity, false);
        if (grown >= 0)
            taken = static_cast<uint32_t>(GetItem(grown)->m_quantity);
    }
    if (added != nullptr && grown >= 0)
        *added = taken;
    return grown;
}

int32_t CInventory::AddNewItem(const char* techName, const CItem* pattern, uint32_t quantity)
{
    if (quantity == 0)
        return -1;
    return MakeItem(techName, pattern, quantity, true);
}

int32_t CInventory::AddItemsByName(const char* techName, uint32_t quantity, const CItem* pattern,
                                   uint32_t* placed)
{
    int64_t rest = quantity;
    const int32_t last = FillByName(techName, pattern, &rest);
    if (placed != nullptr)
        *placed = static_cast<uint32_t>(quantity - rest);
    return last;
}

int32_t CInventory::FillByName(const char* techName, const CItem* pattern, int64_t* rest)
{
    int32_t index = -1;
    if (*rest <= 0 || !TechIndexOf(techName, &index))
        return -1;
    int32_t last = -1;
    FindItem(
        [&](CItem& item)
        {
            if (item.m_techIndex != index)
                return false;
            if (item.m_stackLimit <= 1)
                return true;
            const int64_t take = std::min(*rest, std::max<int64_t>(item.Room(), 0));
            if (take > 0)
            {
                item.m_quantity += static_cast<int32_t>(take);
                *rest -= take;
                last = item.m_id;
            }
            return *rest == 0;
        });
    if (*rest == 0)
        return last;
    int64_t limit = 1;
    if (!LookUpStackLimit(techName, &limit))
        return -1;
    while (*rest > 0)
    {
        uint32_t added = 0;
        last = AddItem(techName, pattern, static_cast<uint32_t>(std::min(*rest, limit)), &added);
        if (last < 0 || added == 0)
            return -1;
        *rest -= added;
    }
    return last;
}

void CInventory::RemoveItemsByName(const char* techName, uint32_t quantity)
{
    int32_t index = -1;
    if (!TechIndexOf(techName, &index))
        return;
    int64_t rest = quantity;
    FindItem(
        [&](CItem& item)
        {
            if (item.m_techIndex != index)
                return false;
            if (rest < item.m_quantity)
            {
                item.m_quantity -= static_cast<int32_t>(rest);
                return true;
            }
            rest -= item.m_quantity;
            DeleteItem(item.m_id);
            return rest == 0;
        });
}

void CInventory::DeleteItem(int32_t itemId)
{
    CItem* item = GetItem(itemId);
    if (item == nullptr)
        return;
    for (int32_t slot = m_slots.FindNextUsed(0); slot >= 0; slot = m_slots.FindNextUsed(slot + 1))
    {
        if (m_slots.GetObject(static_cast<uint32_t>(slot)) == itemId)
            FreeSlot(slot);
    }
    Touch();
    g_pItemManager->ReleaseItemId(itemId, true);
    delete item;
}

void CInventory::DeleteAllItems()
{
    for (int32_t slot = m_slots.FindNextUsed(0); slot >= 0; slot = m_slots.FindNextUsed(slot + 1))
    {
        const int32_t id = m_slots.GetObject(static_cast<uint32_t>(slot));
        if (CItem* item = GetItem(id))
        {
            g_pItemManager->ReleaseItemId(id, false);
            delete item;
        }
    }
    m_slots.ClearAll();
    m_order.clear();
    m_firstFree = 0;
    m_fullChance = 0;
    m_nextLine = 0;
    Touch();
    if (g_pItemManager != nullptr)
        g_pItemManager->UnlistForRegeneration(m_id);
}

int CInventory::InsertItem(int32_t itemId)
{
    CItem* item = g_pItemManager != nullptr ? g_pItemManager->GetItem(itemId) : nullptr;
    if (item == nullptr)
        return 0;
    if (CInventory* holder = g_pItemManager->GetInventory(item->m_inventoryId))
        holder->DetachItem(itemId);
    TakeSlot(itemId);
    item->m_inventoryId = m_id;
    Touch();
    return 1;
}

int CInventory::DetachItem(int32_t itemId)
{
    bool found = false;
    for (int32_t slot = m_slots.FindNextUsed(0); slot >= 0; slot = m_slots.FindNextUsed(slot + 1))
    {
        if (m_slots.GetObject(static_cast<uint32_t>(slot)) == itemId)
        {
            FreeSlot(slot);
            found = true;
        }
    }
    if (!found)
        return 0;
    Touch();
    if (CItem* item = g_pItemManager->GetItem(itemId))
        item->m_inventoryId = -1;
    return 1;
}

uint32_t CInventory::CountItemsByName(const char* techName) const
{
    int32_t index = -1;
    if (!TechIndexOf(techName, &index))
        return 0;
    uint64_t total = 0;
    ForEachItem(
        [&](CItem& item)
        {
            if (item.m_techIndex == index && item.m_quantity > 0)
                total += static_cast<uint64_t>(item.m_quantity);
        });
    return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

int32_t CInventory::FindItemByName(const char* techName) const
{
    int32_t index = -1;
    if (!TechIndexOf(techName, &index))
        return -1;
    const CItem* found = FindItem([&](CItem& item) { return item.m_techIndex == index; });
    return found != nullptr ? found->m_id : -1;
}

uint32_t CInventory::GetMoney() const
{
    uint64_t total = 0;
    ForEachItem(
        [&](CItem& item)
        {
            if (item.m_kind == T_MONEY && item.m_quantity > 0)
                total += static_cast<uint64_t>(item.m_quantity);
        });
    return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

void CInventory::SetMoney(uint32_t amount)
{
    CItem* money = FindItem([](CItem& item) { return item.m_kind == T_MONEY; });
    if (money == nullptr)
        return;
    // No stack holds less than one piece: no money is no money stack.
    if (amount == 0)
        DeleteItem(money->m_id);
    else
        money->m_quantity = static_cast<int32_t>(std::min<int64_t>(amount, money->StackLimit()));
}

void CInventory::IdentifyItems(int32_t identifySkill)
{
    // The comparison is unsigned, as the identification has always been.
    ForEachItem(
        [&](CItem& item)
        {
            if (item.m_itemLevel <= static_cast<uint32_t>(identifySkill))
                item.m_flags &= ~IF_UNIDENTIFIED;
        });
}

void CInventory::Save(CMemStream* stream) const
{
    int32_t count = 0;
    ForEachItem([&](CItem&) { ++count; });
    stream->WriteLong(count);
    ForEachItem([&](CItem& item) { item.Save(stream); });
}

void CInventory::Load(CMemStream* stream)
{
    uint32_t count = 0;
    if (!ReadWord(*stream, &count))
        return;
    count = std::min<uint32_t>(count, BytesLeft(*stream) / (CItem::IMAGE_SIZE + 4));
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t image[CItem::IMAGE_SIZE];
        uint32_t specialCount = 0;
        if (stream->Read(image, sizeof(image)) != sizeof(image) || !ReadWord(*stream, &specialCount))
            return;
        specialCount = std::min<uint32_t>(specialCount, BytesLeft(*stream) / CItem::SPECIAL_SIZE);
        SRoleState specials[MAX_LOADED_SPECIALS];
        const uint32_t kept = std::min(specialCount, MAX_LOADED_SPECIALS);
        for (uint32_t j = 0; j < specialCount; ++j)
        {
            uint8_t record[CItem::SPECIAL_SIZE];
            stream->Read(record, sizeof(record));
            if (j < kept)
                specials[j] = {static_cast<int32_t>(LoadU32(record)),
                               static_cast<int32_t>(LoadU32(record + 4)), LoadU32(record + 8),
                               static_cast<int32_t>(LoadU32(record + 12)),
                               static_cast<int32_t>(LoadU32(record + 16))};
        }
        CItem scratch;
        scratch.ReadImage(image);
        const char* name =
            g_pItemTechName != nullptr ? g_pItemTechName->GetNamePtr(scratch.m_techIndex) : nullptr;
        if (scratch.m_quantity < 1 || name == nullptr || !scratch.SetSpecials(specials, kept))
            continue;
        const int32_t id = AddNewItem(name, &scratch, static_cast<uint32_t>(scratch.m_quantity));
        if (CItem* item = GetItem(id))
            item->m_reserved = scratch.m_reserved;
    }
}
