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
// Also the size of the array Load keeps on its stack, so the number stored there must not exceed
// it.
constexpr uint32_t MAX_LOADED_SPECIALS = 12;

// Turns a tech name into its index. Fails for a null name, a missing name table or an unknown
// name, and callers then do nothing.
bool TechIndexOf(const char* techName, int32_t* index)
{
    return techName != nullptr && g_pItemTechName != nullptr && g_pItemTechName->GetId(techName, index);
}

uint32_t BytesLeft(const CMemStream& stream)
{
    // The comparison guards the unsigned subtraction: a position past the end would otherwise wrap
    // to a huge count.
    return stream.GetPosition() < stream.GetSize() ? stream.GetSize() - stream.GetPosition() : 0;
}

bool ReadWord(CMemStream& stream, uint32_t* value)
{
    uint8_t bytes[4];
    // A short read leaves the value untouched, so the caller must not use it after false.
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
    // The inventory owns the items in its slots, so they go with it.
    DeleteAllItems();
}

// Answers only for items that say they belong to this inventory; an id held elsewhere gives null.
// DeleteItem relies on this to leave other inventories' items alone.
CItem* CInventory::GetItem(int32_t itemId) const
{
    CItem* item = g_pItemManager != nullptr ? g_pItemManager->GetItem(itemId) : nullptr;
    return item != nullptr && item->m_inventoryId == m_id ? item : nullptr;
}

// Stores a new item with the manager and gives it a slot. On false nothing has been taken over,
// and the caller still has to delete the item.
bool CInventory::Place(CItem* item)
{
    // Storing comes first because TakeSlot finds the item through the manager to write its slot
    // and count its kind.
    if (!g_pItemManager->StoreItem(item))
        return false;
    TakeSlot(item->m_id);
    item->m_inventoryId = m_id;
    Touch();
    return true;
}

void CInventory::TakeSlot(int32_t itemId)
{
    // No slot below m_firstFree is free, so the search may start there instead of at 0.
    int32_t slot = m_firstFree;
    while (m_slots.IsUsed(static_cast<uint32_t>(slot)))
        ++slot;
    m_slots.SetObject(static_cast<uint32_t>(slot), itemId);
    m_firstFree = slot + 1;
    ++m_usedCount;
    if (static_cast<std::size_t>(slot) >= m_orderNext.size())
    {
        m_orderNext.resize(static_cast<std::size_t>(slot) + 1, -1);
        m_orderPrev.resize(static_cast<std::size_t>(slot) + 1, -1);
    }
    // The item is linked at the tail whatever its slot number. With slots 0, 1 and 2 filled and 1
    // freed, the next item takes slot 1 but the order reads 0, 2, 1.
    m_orderNext[slot] = -1;
    m_orderPrev[slot] = m_orderTail;
    if (m_orderTail >= 0)
        m_orderNext[m_orderTail] = slot;
    else
        m_orderHead = slot;
    m_orderTail = slot;
    if (CItem* item = g_pItemManager->GetItem(itemId))
    {
        item->m_slot = slot;
        CountKind(item->m_techIndex, 1);
    }
}

// Undoes TakeSlot. The item must still be known to the manager, or its kind would stay counted; so
// callers free the slot before they release the id.
void CInventory::FreeSlot(int32_t slot)
{
    if (CItem* item = g_pItemManager->GetItem(m_slots.GetObject(static_cast<uint32_t>(slot))))
    {
        item->m_slot = -1;
        CountKind(item->m_techIndex, -1);
    }
    m_slots.FreeObject(static_cast<uint32_t>(slot));
    --m_usedCount;
    // A neighbour of -1 means the slot was at that end of the list, so the head or tail is moved
    // instead of a link.
    const int32_t next = m_orderNext[slot];
    const int32_t prev = m_orderPrev[slot];
    (prev >= 0 ? m_orderNext[prev] : m_orderHead) = next;
    (next >= 0 ? m_orderPrev[next] : m_orderTail) = prev;
    // Lowering the mark keeps the rule that nothing below it is free.
    m_firstFree = std::min(m_firstFree, slot);
}

// A quick answer without walking the slots. Indexes from 0 up to DENSE_KINDS are counted in a
// vector, all others, negative ones included, in a map.
bool CInventory::HoldsKind(int32_t techIndex) const
{
    if (techIndex >= 0 && techIndex < DENSE_KINDS)
        return static_cast<std::size_t>(techIndex) < m_kindStacks.size() && m_kindStacks[techIndex] > 0;
    return m_rareKinds.count(techIndex) != 0;
}

void CInventory::CountKind(int32_t techIndex, int32_t change)
{
    if (techIndex >= 0 && techIndex < DENSE_KINDS)
    {
        if (static_cast<std::size_t>(techIndex) >= m_kindStacks.size())
            m_kindStacks.resize(static_cast<std::size_t>(techIndex) + 1, 0);
        m_kindStacks[techIndex] += change;
        return;
    }
    auto kind = m_rareKinds.find(techIndex);
    if (change > 0)
        m_rareKinds[techIndex] += change;
    else if (kind != m_rareKinds.end() && (kind->second += change) <= 0)
        m_rareKinds.erase(kind);
}

int32_t CInventory::SlotOf(int32_t itemId) const
{
    // The slot noted in the item is only a hint, as it may refer to another inventory. It is
    // accepted when this table holds the same id at that slot.
    const CItem* item = g_pItemManager->GetItem(itemId);
    const int32_t slot = item != nullptr ? item->m_slot : -1;
    if (slot >= 0 && m_slots.IsUsed(static_cast<uint32_t>(slot)) &&
        m_slots.GetObject(static_cast<uint32_t>(slot)) == itemId)
        return slot;
    // An id whose item is gone is found by its slot alone.
    for (int32_t used = m_slots.FindNextUsed(0); used >= 0; used = m_slots.FindNextUsed(used + 1))
    {
        if (m_slots.GetObject(static_cast<uint32_t>(used)) == itemId)
            return used;
    }
    return -1;
}

// Lists slot numbers, not item ids, in the order the slots were taken, oldest first.
std::vector<int32_t> CInventory::GetOrder() const
{
    std::vector<int32_t> order;
    order.reserve(static_cast<std::size_t>(m_usedCount));
    for (int32_t slot = m_orderHead; slot >= 0; slot = m_orderNext[slot])
        order.push_back(slot);
    return order;
}

// Makes one new stack and returns its id, or -1. With whole set the item is an exact copy of the
// pattern: all flags are taken over and the unique and generation rules are skipped. Until Place
// succeeds the item belongs to this method, so each failure deletes it.
int32_t CInventory::MakeItem(const char* techName, int32_t index, const CItem* pattern, uint32_t quantity,
                             bool whole)
{
    if (g_pItemManager == nullptr)
        return -1;
    CItem* item = SYS_NEW CItem;
    if (item == nullptr)
        return -1;
    // A copy takes its pattern's specials at once, never the record's first.
    if (!item->Init(g_pItemManager->TakeItemId(), techName, index, pattern))
    {
        delete item;
        return -1;
    }
    // A unique item is made once in the world, except as a copy of one.
    if (!whole && pattern == nullptr && (item->m_flags & IF_UNIQUE) && item->m_kind != T_QUEST_ITEM &&
        g_pItemManager->ExistsTechIndex(item->m_techIndex))
    {
        // Quest items are exempt from this rule, and so is anything made from a pattern.
        delete item;
        return -1;
    }
    // Items made during generation start identified; if there is a pattern, its own unidentified
    // flag decides below.
    if (!whole && g_pItemManager->m_bGenerating)
        item->m_flags &= ~IF_UNIDENTIFIED;
    if (pattern != nullptr)
    {
        item->m_condition = pattern->m_condition;
        item->m_charges = pattern->m_charges;
        if (whole)
            item->m_flags = pattern->m_flags;
        else
        {
            // Only the upgraded and unidentified flags come over. The worn place in particular
            // does not, so a copy of a worn item is not worn itself.
            item->m_flags |= pattern->m_flags & IF_UPGRADED;
            item->m_flags = (item->m_flags & ~IF_UNIDENTIFIED) | (pattern->m_flags & IF_UNIDENTIFIED);
        }
    }
    // The minimum is taken in 64 bits, so a large unsigned quantity is cut to the stack limit
    // instead of turning negative.
    item->m_quantity = static_cast<int32_t>(std::min<int64_t>(quantity, item->StackLimit()));
    if (!Place(item))
    {
        delete item;
        return -1;
    }
    Announce(*item);
    return item->m_id;
}

// Adds to a single stack only. The amount may be less than asked for, and added tells how much
// went in; it is 0 on failure.
int32_t CInventory::AddItem(const char* techName, const CItem* pattern, uint32_t quantity, uint32_t* added)
{
    if (added != nullptr)
        *added = 0;
    int32_t index = -1;
    if (!TechIndexOf(techName, &index) || quantity == 0)
        return -1;
    return AddStack(techName, index, pattern, quantity, added);
}

// Grows the first stack that has room, or makes a new one. Asked for 50 with room for 20, it adds
// 20 and reports 20; FillByName calls it again for the rest.
int32_t CInventory::AddStack(const char* techName, int32_t index, const CItem* pattern, uint32_t quantity,
                             uint32_t* added)
{
    int32_t grown = -1;
    uint32_t taken = 0;
    // The first stack of the name that does not stack ends the search.
    CItem* stack =
        FindItemOfKind(index, [&](CItem& item)
                       { return item.m_techIndex == index && (item.m_stackLimit < 2 || item.Room() > 0); });
    if (stack != nullptr && stack->m_stackLimit >= 2)
    {
        taken = static_cast<uint32_t>(std::min<int64_t>(quantity, stack->Room()));
        stack->m_quantity += static_cast<int32_t>(taken);
        grown = stack->m_id;
    }
    else
    {
        grown = MakeItem(techName, index, pattern, quantity, false);
        // MakeItem may have cut the quantity to the stack limit, so the real amount is read back
        // from the item.
        if (grown >= 0)
            taken = static_cast<uint32_t>(GetItem(grown)->m_quantity);
    }
    if (added != nullptr && grown >= 0)
        *added = taken;
    return grown;
}

// Makes a separate stack without joining an existing one. Load uses it so that saved stacks come
// back as they were.
int32_t CInventory::AddNewItem(const char* techName, const CItem* pattern, uint32_t quantity)
{
    int32_t index = -1;
    if (quantity == 0 || !TechIndexOf(techName, &index))
        return -1;
    return MakeItem(techName, index, pattern, quantity, true);
}

// Spreads a quantity over as many stacks as it needs. A result of -1 can still come with pieces
// added, so placed is the figure to trust for the amount.
int32_t CInventory::AddItemsByName(const char* techName, uint32_t quantity, const CItem* pattern,
                                   uint32_t* placed)
{
    int64_t rest = quantity;
    int32_t index = -1;
    const int32_t last = TechIndexOf(techName, &index) ? FillByName(techName, index, pattern, &rest) : -1;
    // What was asked less what is left: 100 asked with 30 left gives 70. An unknown name leaves
    // the rest untouched and gives 0.
    if (placed != nullptr)
        *placed = static_cast<uint32_t>(quantity - rest);
    return last;
}

// Works like AddItemsByName, but takes the name from the pattern's index and gives new stacks the
// pattern's state.
int32_t CInventory::AddCopies(const CItem& pattern, uint32_t quantity, uint32_t* placed)
{
    int64_t rest = quantity;
    const char* name =
        g_pItemTechName != nullptr ? g_pItemTechName->GetNamePtr(pattern.m_techIndex) : nullptr;
    const int32_t last = name != nullptr ? FillByName(name, pattern.m_techIndex, &pattern, &rest) : -1;
    if (placed != nullptr)
        *placed = static_cast<uint32_t>(quantity - rest);
    return last;
}

// Fills existing stacks first, then makes new ones, lowering rest as it goes. With a limit of 100,
// stacks of 90 and 60 and a rest of 120, it adds 10 and 40, then makes one stack of 70. Returns
// the last stack touched, or -1 if some could not be placed.
int32_t CInventory::FillByName(const char* techName, int32_t index, const CItem* pattern, int64_t* rest)
{
    if (*rest <= 0)
        return -1;
    int32_t last = -1;
    FindItemOfKind(index,
                   [&](CItem& item)
                   {
                       if (item.m_techIndex != index)
                           return false;
                       // A kind that does not stack has nothing to fill, so the search ends at its
                       // first item.
                       if (item.m_stackLimit <= 1)
                           return true;
                       // A stack above its limit may report negative room; the lower bound of 0
                       // keeps it from adding to the rest.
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
    // A pattern of the kind knows its limit; anything else is looked up.
    int64_t limit = 1;
    if (pattern != nullptr && pattern->m_techIndex == index)
        limit = pattern->StackLimit();
    else if (!LookUpStackLimit(techName, &limit))
        return -1;
    while (*rest > 0)
    {
        uint32_t added = 0;
        last = AddStack(techName, index, pattern, static_cast<uint32_t>(std::min(*rest, limit)), &added);
        // A round that adds nothing must end the loop, since the rest would no longer shrink.
        if (last < 0 || added == 0)
            return -1;
        *rest -= added;
    }
    return last;
}

// Removes up to the given quantity across stacks; if there are fewer, all of them go and nothing
// is reported.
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
            // The strict comparison leaves at least one piece in a reduced stack; an exact match
            // is deleted instead. Removing 25 from stacks of 10 and 20 deletes the first and
            // leaves 5 in the second.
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

// Ends an item of this inventory. The slot goes first, while the manager can still find the item,
// then the id, and the object last.
void CInventory::DeleteItem(int32_t itemId)
{
    CItem* item = GetItem(itemId);
    if (item == nullptr)
        return;
    if (const int32_t slot = SlotOf(itemId); slot >= 0)
        FreeSlot(slot);
    Touch();
    g_pItemManager->ReleaseItemId(itemId, true);
    delete item;
}

void CInventory::DeleteAllItems()
{
    // The items are released without FreeSlot, so the slot table, order links and kind counts are
    // stale until the resets below.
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
    m_usedCount = 0;
    m_orderNext.clear();
    m_orderPrev.clear();
    m_orderHead = m_orderTail = -1;
    m_kindStacks.clear();
    m_rareKinds.clear();
    m_firstFree = 0;
    m_fullChance = 0;
    m_nextLine = 0;
    Touch();
    if (g_pItemManager != nullptr)
        g_pItemManager->UnlistForRegeneration(m_id);
}

// Moves an existing item here from whichever inventory holds it. An item that is already here is
// taken out and put in again, which places it last in the order.
int CInventory::InsertItem(int32_t itemId)
{
    CItem* item = g_pItemManager != nullptr ? g_pItemManager->GetItem(itemId) : nullptr;
    if (item == nullptr)
        return 0;
    // Detaching must come before TakeSlot: FreeSlot sets the item's slot to -1 and would wipe out
    // the new one.
    if (CInventory* holder = g_pItemManager->GetInventory(item->m_inventoryId))
        holder->DetachItem(itemId);
    TakeSlot(itemId);
    item->m_inventoryId = m_id;
    Touch();
    return 1;
}

// Takes an item out without destroying it. It then belongs to no inventory, so the caller has to
// place it in another one.
int CInventory::DetachItem(int32_t itemId)
{
    const int32_t slot = g_pItemManager != nullptr ? SlotOf(itemId) : -1;
    if (slot < 0)
        return 0;
    FreeSlot(slot);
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
    // Skips the walk when no stack of the kind is held.
    if (!HoldsKind(index))
        return 0;
    ForEachItem(
        [&](CItem& item)
        {
            if (item.m_techIndex == index && item.m_quantity > 0)
                total += static_cast<uint64_t>(item.m_quantity);
        });
    // The sum runs in 64 bits and is capped, so many large stacks cannot wrap to a small number.
    return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

int32_t CInventory::FindItemByName(const char* techName) const
{
    int32_t index = -1;
    if (!TechIndexOf(techName, &index))
        return -1;
    const CItem* found = FindItemOfKind(index, [&](CItem& item) { return item.m_techIndex == index; });
    return found != nullptr ? found->m_id : -1;
}

// Adds up every money stack, not just the first, with the same cap as CountItemsByName.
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

// Changes the first money stack only and makes none: without one the call does nothing. An amount
// above the stack limit is cut to it.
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
            // An item of level 5 is identified by a skill of 5 or more. A skill of -1 becomes the
            // largest unsigned value and identifies every level.
            if (item.m_itemLevel <= static_cast<uint32_t>(identifySkill))
                item.m_flags &= ~IF_UNIDENTIFIED;
        });
}

void CInventory::Save(CMemStream* stream) const
{
    // The items are counted with the same walk that writes them, so the count matches the records
    // that follow.
    int32_t count = 0;
    ForEachItem([&](CItem&) { ++count; });
    stream->WriteLong(count);
    ForEachItem([&](CItem& item) { item.Save(stream); });
}

// Adds the saved items to what is already here; nothing is cleared first. A stream that ends early
// keeps the items read up to then.
void CInventory::Load(CMemStream* stream)
{
    uint32_t count = 0;
    if (!ReadWord(*stream, &count))
        return;
    // An item takes at least 196 bytes, its image and the special count, so 1000 bytes left allow
    // 5 items at most.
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
        // The specials beyond the kept ones are read too, so that the stream stands at the next
        // item's image.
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
        // The scratch item only serves as a pattern: the real item is made by AddNewItem under a
        // newly taken id.
        CItem scratch;
        scratch.ReadImage(image);
        const char* name =
            g_pItemTechName != nullptr ? g_pItemTechName->GetNamePtr(scratch.m_techIndex) : nullptr;
        // Skipping is possible here because the whole record has already been read.
        if (scratch.m_quantity < 1 || name == nullptr || !scratch.SetSpecials(specials, kept))
            continue;
        const int32_t id = AddNewItem(name, &scratch, static_cast<uint32_t>(scratch.m_quantity));
        // MakeItem does not copy m_reserved, so it is carried over by hand.
        if (CItem* item = GetItem(id))
            item->m_reserved = scratch.m_reserved;
    }
}
