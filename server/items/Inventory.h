// CInventory: an inventory of the item manager, an id and the item stacks in its
// slots, with the additions, removals, moves and counts that keep each stack
// within its limit, and its save stream.
#pragma once

#include "runtime/ObjectArray.h"
#include "runtime/Text260.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class CItem;
class CMemStream;

class CInventory
{
  public:
    explicit CInventory(int32_t id);
    // Destroys every item it holds.
    virtual ~CInventory();
    CInventory(const CInventory&) = delete;
    CInventory& operator=(const CInventory&) = delete;

    int32_t GetId() const { return m_id; }
    CItem* GetItem(int32_t itemId) const;

    // One stack of the name: a stack here below its limit grows by min(quantity,
    // room), else a new stack of min(quantity, limit) is made. The id, or -1 for
    // an unknown name, a quantity of 0, a unique item that exists already (without
    // a pattern) or a failed allocation. *added, when given, gets what was placed.
    int32_t AddItem(const char* techName, const CItem* pattern, uint32_t quantity, uint32_t* added = nullptr);
    // AddItemsByName of the pattern's own kind, as copies of it.
    int32_t AddCopies(const CItem& pattern, uint32_t quantity, uint32_t* placed);
    // Always a new stack of min(quantity, limit); a pattern gives it its whole
    // flags word, specials, condition and charges.
    int32_t AddNewItem(const char* techName, const CItem* pattern, uint32_t quantity);
    // The quantity over the stacks of the name, filling those here first; the id
    // of the last stack touched, or -1. *placed, when given, gets the pieces that
    // found a place, also when the rest failed.
    int32_t AddItemsByName(const char* techName, uint32_t quantity, const CItem* pattern,
                           uint32_t* placed = nullptr);
    // Up to the quantity from the stacks of the name, in slot order.
    void RemoveItemsByName(const char* techName, uint32_t quantity);
    // The item goes and its id is listed as a zombie for the clients.
    void DeleteItem(int32_t itemId);
    // Every item goes without a zombie entry, and a fill that continues stops.
    void DeleteAllItems();
    // Moves an existing item here from the inventory that holds it; 1, or 0 for
    // an id without item.
    int InsertItem(int32_t itemId);
    // 1 when the item was here; it then belongs to no inventory.
    int DetachItem(int32_t itemId);

    uint32_t CountItemsByName(const char* techName) const;
    int32_t FindItemByName(const char* techName) const;
    uint32_t GetMoney() const;
    // The first money stack holds the amount, at most its limit; 0 removes it.
    void SetMoney(uint32_t amount);
    void IdentifyItems(int32_t identifySkill);

    // u32 item count, then per item its image, u32 special count and specials.
    void Save(CMemStream* stream) const;
    // Reads that stream, bounded by the bytes it holds.
    void Load(CMemStream* stream);

    // The first item in slot order for which the test holds, or null; the test
    // may delete the item it is given.
    template <typename F> CItem* FindItem(F test) const
    {
        for (int32_t slot = m_slots.FindNextUsed(0); slot >= 0; slot = m_slots.FindNextUsed(slot + 1))
        {
            CItem* item = GetItem(m_slots.GetObject(static_cast<uint32_t>(slot)));
            if (item != nullptr && test(*item))
                return item;
        }
        return nullptr;
    }

    // FindItem over the stacks of one tech-name index, when there are any.
    template <typename F> CItem* FindItemOfKind(int32_t techIndex, F test) const
    {
        return HoldsKind(techIndex) ? FindItem(test) : nullptr;
    }

    // Used slots.
    int32_t GetItemCount() const { return m_usedCount; }
    // Slot numbers in the order the slots were filled.
    std::vector<int32_t> GetOrder() const;
    // Whether a stack of the tech-name index lies here: a search by name that
    // would find none is not made.
    bool HoldsKind(int32_t techIndex) const;
    // The items in slot order; a visit may delete the item it is given.
    template <typename F> void ForEachItem(F visit) const
    {
        for (int32_t slot = m_slots.FindNextUsed(0); slot >= 0; slot = m_slots.FindNextUsed(slot + 1))
        {
            if (CItem* item = GetItem(m_slots.GetObject(static_cast<uint32_t>(slot))))
                visit(*item);
        }
    }

    // 0 never changed, 1 after the first change, 2 after later ones.
    int32_t m_changed = 0;
    // A fill from an inventory script that continues in later frames: which pass it
    // belongs to (1 the full chances), its next line and the script's path.
    int32_t m_fullChance = 0;
    int32_t m_nextLine = 0;
    SText260 m_scriptPath;

  private:
    void Touch() { m_changed = m_changed == 0 ? 1 : 2; }
    // The item enters the item table and this inventory's first free slot.
    bool Place(CItem* item);
    // The first free slot takes the id.
    void TakeSlot(int32_t itemId);
    void FreeSlot(int32_t slot);
    // The slot of an item of this inventory, -1 when none holds it.
    int32_t SlotOf(int32_t itemId) const;
    void CountKind(int32_t techIndex, int32_t change);
    // The pieces of *rest over the stacks of the name; *rest keeps what found no
    // place.
    int32_t FillByName(const char* techName, int32_t index, const CItem* pattern, int64_t* rest);
    // AddItem for a name whose index is known.
    int32_t AddStack(const char* techName, int32_t index, const CItem* pattern, uint32_t quantity,
                     uint32_t* added);
    // A new item of the name made, entered and announced to the host.
    int32_t MakeItem(const char* techName, int32_t index, const CItem* pattern, uint32_t quantity,
                     bool whole);

    int32_t m_id;
    CObjectArray<int32_t> m_slots; // item ids
    int32_t m_firstFree = 0;       // every slot below it is used
    int32_t m_usedCount = 0;
    // The fill order, a list through the slots: each used slot's next and
    // previous one (-1 at the ends).
    std::vector<int32_t> m_orderNext;
    std::vector<int32_t> m_orderPrev;
    int32_t m_orderHead = -1;
    int32_t m_orderTail = -1;
    // Stacks here by tech-name index: the indexes of the item tech names are
    // small and counted in place, any other one by a map.
    static constexpr int32_t DENSE_KINDS = 1 << 16;
    std::vector<int32_t> m_kindStacks;
    std::unordered_map<int32_t, int32_t> m_rareKinds;
};
