// Item transactions: moves, thefts, quick slots, window positions, splitting and
// merging stacks, moving everything, moving by tech name with the dialog's reports,
// and money.
//
// Every request keeps each tech name's total: pieces are first placed in the
// destination and the source then gives exactly what was placed, so a destination
// without room leaves the rest where it was. Counts are worked in 64 bits; a stack
// never goes below 1 (an empty one is deleted) or above its limit.
#include "server/items/ItemManager.h"

#include "runtime/FormatTemp.h"
#include "runtime/NameTable.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/rules/RoleRules.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/rules/Tribes.h"
#include "server/script/DialogServer.h"
#include "server/world/Person.h"
#include "server/world/PersonLinks.h"

#include <algorithm>
#include <vector>

namespace
{
// A plain move. It shares its branch with CONTEXT_MOVE_TOO, so both clear the place and move up to
// the wanted quantity.
constexpr uint32_t CONTEXT_MOVE = 0;
constexpr uint32_t CONTEXT_STEAL = 1;
constexpr uint32_t CONTEXT_TAKE_OFF = 6;
constexpr uint32_t CONTEXT_SWAP_JEWEL = 9;
// Contexts 10 to 19 carry a slot number from 1 to 10: the dispatcher subtracts 9, so 12 means slot
// 3.
constexpr uint32_t CONTEXT_QUICK_FIRST = 10;
constexpr uint32_t CONTEXT_QUICK_LAST = 19;
// Position contexts count from 20 for number 1 and have no upper bound in the dispatcher, so
// contexts 50 to 52 must be tested before this range.
constexpr uint32_t CONTEXT_POSITION_FIRST = 20;
constexpr uint32_t CONTEXT_TAKE_OFF_PIECES = 50;
constexpr uint32_t CONTEXT_MOVE_TOO = 51;
constexpr uint32_t CONTEXT_SPLIT_MERGE = 52;

constexpr const char* MONEY_NAME = "MON_1_0_1";
// A dialog moves "everything" of a name as this many.
constexpr int64_t ALL_PIECES = 1000000;

// Null when the name table does not exist; callers that need a name to make a new stack must check
// for it.
const char* TechName(const CItem& item)
{
    return g_pItemTechName != nullptr ? g_pItemTechName->GetNamePtr(item.m_techIndex) : nullptr;
}

// A negative quantity, or one at least the stack's, is the whole stack.
int64_t WholeOr(const CItem& item, int32_t quantity)
{
    // For a stack of 10, both -1 and 12 give 10, while 4 gives 4 and 0 stays 0.
    return quantity < 0 || quantity >= item.m_quantity ? item.m_quantity : quantity;
}

// The place number sits in the item's flags from bit 12 up: 3 becomes 0x3000 before the mask cuts
// off what does not fit. Number 0 is the same as no place.
uint32_t PlaceBits(uint32_t number)
{
    return (number << 12) & IF_PLACE_MASK;
}
} // namespace

// Returns how many pieces reached the destination, which can be fewer than asked. With a stack of
// 10, a wish for 4 and room for 3, the stack keeps 7 and the result is 3. When the whole stack was
// placed the item is deleted, so a caller must not touch its reference afterwards unless it asked
// for less than the stack.
int64_t CItemManager::MovePieces(CItem& item, CInventory& from, CInventory& to, int64_t quantity)
{
    quantity = std::min<int64_t>(quantity, item.m_quantity);
    if (quantity <= 0)
        return 0;
    uint32_t placed = 0;
    to.AddCopies(item, static_cast<uint32_t>(quantity), &placed);
    // Compared with the stack and not with the request: only a stack left with nothing is deleted.
    if (placed >= static_cast<uint32_t>(item.m_quantity))
        from.DeleteItem(item.m_id);
    else
        item.m_quantity -= static_cast<int32_t>(placed);
    return placed;
}

// Looks up both inventories for TransferBetween. For a split or merge toInv is not an inventory
// but the id of the target stack, or -1 for a new one.
int CItemManager::TransferItem(int32_t personId, int32_t itemId, int32_t fromInv, int32_t toInv,
                               uint32_t context, int32_t quantity)
{
    // Nothing to do counts as success. A split or merge is let through because it works inside one
    // inventory and checks its own quantity.
    if (context != CONTEXT_SPLIT_MERGE && (fromInv == toInv || quantity == 0))
        return 1;
    return TransferBetween(personId, itemId, GetInventory(fromInv), GetInventory(toInv), toInv, context,
                           quantity);
}

// Picks the action by context. The order of the tests matters: the exact contexts from 50 up come
// before the open range of positions, and positions before quick slots.
int CItemManager::TransferBetween(int32_t personId, int32_t itemId, CInventory* from, CInventory* to,
                                  int32_t toInv, uint32_t context, int32_t quantity)
{
    // A split or merge never uses the destination pointer, which may be null because toInv is then
    // a stack id.
    if (context != CONTEXT_SPLIT_MERGE && to == nullptr)
        return 0;
    CItem* item = from != nullptr ? from->GetItem(itemId) : nullptr;
    if (item == nullptr)
        return 0;
    if (context == CONTEXT_SPLIT_MERGE)
        return SplitOrMerge(*item, *from, toInv, quantity);
    if (context == CONTEXT_TAKE_OFF_PIECES)
        return TakeOffPieces(personId, *item, *from, *to, quantity);
    if (context == CONTEXT_MOVE_TOO || context == CONTEXT_MOVE)
    {
        // Cleared before the copies are made, since they take over the stack's flags. Pieces that
        // find no room stay behind without a place too, and the request still returns 1.
        item->m_flags &= ~IF_PLACE_MASK;
        MovePieces(*item, *from, *to, WholeOr(*item, quantity));
        return 1;
    }
    if (context >= CONTEXT_POSITION_FIRST)
    {
        // 20 becomes position 1, 21 position 2 and so on.
        GivePosition(*item, *from, context - (CONTEXT_POSITION_FIRST - 1));
        return 1;
    }
    if (context >= CONTEXT_QUICK_FIRST && context <= CONTEXT_QUICK_LAST)
        return PutIntoQuickSlot(*item, *from, *to, context - (CONTEXT_QUICK_FIRST - 1));
    switch (context)
    {
    case CONTEXT_STEAL:
        return Steal(personId, *item, *from, *to, quantity);
    case CONTEXT_TAKE_OFF:
        return TakeOffItem(personId, itemId, from, to);
    // These two contexts report success whatever the wearing did.
    case 7:
    case 8:
        WearItemByKind(personId, itemId, from, to, context);
        return 1;
    case CONTEXT_SWAP_JEWEL:
        SwapJewelPlace(personId, itemId, from);
        return 1;
    default: // 2 to 5
        return EquipItem(personId, itemId, from, to, context);
    }
}

// One roll decides for the whole quantity. Success returns 1 even if the destination had room for
// only part of it; failure moves nothing and returns 0.
int CItemManager::Steal(int32_t thiefId, CItem& item, CInventory& from, CInventory& to, int32_t quantity)
{
    item.m_flags &= ~IF_PLACE_MASK;
    const int64_t pieces = WholeOr(item, quantity);
    CServerRoleSystem* roles = g_pRoleSystem;
    const int32_t steal = roles != nullptr ? roles->GetSkill(thiefId, SKILL_STEAL) : 0;
    const bool perk = roles != nullptr && (roles->GetPerks(thiefId) & 0x100) != 0;
    // The chance from skill 15 up, where neither weight, pieces nor item level count any more.
    float p = 0.9f;
    if (steal < 15)
    {
        const int32_t dexterity = roles != nullptr ? roles->GetDexterity(thiefId) : 0;
        const int32_t perception = roles != nullptr ? roles->GetPerception(thiefId) : 0;
        // Weight counts only below skill 10, at a tenth of its value. With skill 5, dexterity 20,
        // perception 10, and one piece of weight 10 and level 2, the sum is 15 + 20 + 5 - 0.5 - 6
        // = 33.5, a chance of 0.335.
        const float weight = steal < 10 ? 0.1f * static_cast<float>(item.m_weight) : 0.0f;
        p = (3.0f * static_cast<float>(steal) + static_cast<float>(dexterity) +
             0.5f * static_cast<float>(perception) - 0.5f * weight * static_cast<float>(pieces) -
             3.0f * static_cast<float>(item.m_itemLevel)) *
            0.01f;
    }
    // The perk adds 0.25 but never lifts the chance above 0.9, so it changes nothing in the chance
    // of a thief with skill 15 or more.
    if (rules::Addon() && perk)
        p = std::min(p + 0.25f, 0.9f);
    if (RandomChance(p))
    {
        // From skill 15 up each successful theft costs the thief one point of reputation.
        if (steal >= 15 && roles != nullptr)
            roles->SetReputation(thiefId, roles->GetReputation(thiefId) - 1);
        if (rules::Addon())
            AddExperience(thiefId, perk ? 30 : 10);
        MovePieces(item, from, to, pieces);
        return 1;
    }
    // A failure has consequences only if the source inventory belongs to a person that can be
    // found; otherwise it just returns 0.
    const int32_t owner = g_pGameServer != nullptr ? g_pGameServer->FindInventoryOwner(from.GetId()) : -1;
    if (CPerson::FindById(owner) != nullptr)
    {
        PersonAttackedBy(owner, thiefId, VERY_EVIL);
        SendGameEvent(GAME_EVENT_STEAL_FAILED, "", -1);
    }
    return 0;
}

// With targetId -1 the pieces become a new stack, otherwise they join the stack with that id.
// Returns 0 and changes nothing when the request does not fit.
int CItemManager::SplitOrMerge(CItem& item, CInventory& from, int32_t targetId, int32_t quantity)
{
    // Only a part of the stack, or all of it, can be split off or merged.
    if (quantity <= 0 || quantity > item.m_quantity)
        return 0;
    const char* name = TechName(item);
    if (targetId == -1)
    {
        const int32_t id =
            name != nullptr ? from.AddNewItem(name, &item, static_cast<uint32_t>(quantity)) : -1;
        // The source gives what the new stack really holds, not what was asked, which keeps the
        // total the same.
        const CItem* part = from.GetItem(id);
        if (part == nullptr)
            return 0;
        if (part->m_quantity >= item.m_quantity)
            from.DeleteItem(item.m_id);
        else
            item.m_quantity -= part->m_quantity;
        return 1;
    }
    // Another stack of the same name in the same inventory, with room.
    CItem* target = from.GetItem(targetId);
    // Merging a stack into itself is refused, because it would add the pieces and then take them
    // off the same item.
    if (target == nullptr || target == &item || target->m_techIndex != item.m_techIndex ||
        target->StackLimit() < 2 || target->Room() <= 0)
        return 0;
    // With a quantity of 5 and room for 3, 3 pieces move, 2 stay in the source, and the result is
    // still 1.
    const int64_t moved = std::min<int64_t>(quantity, target->Room());
    target->m_quantity += static_cast<int32_t>(moved);
    if (moved >= item.m_quantity)
        from.DeleteItem(item.m_id);
    else
        item.m_quantity -= static_cast<int32_t>(moved);
    return 1;
}

// Puts one piece into the numbered slot: a single item goes over itself, a larger stack gives one
// copy and keeps the rest in the source.
int CItemManager::PutIntoQuickSlot(CItem& item, CInventory& from, CInventory& to, uint32_t slot)
{
    if (item.m_kind != T_POTIONS && item.m_kind != T_FOOD && item.m_kind != T_ROLLS)
        return 0;
    const uint32_t bits = PlaceBits(slot);
    // What held the number goes back, whole.
    std::vector<int32_t> holders;
    // The ids are collected first, because moving the holders back deletes them from the inventory
    // being walked.
    to.ForEachItem(
        [&](CItem& other)
        {
            if (&other != &item && (other.m_flags & IF_PLACE_MASK) == bits)
                holders.push_back(other.m_id);
        });
    for (int32_t id : holders)
    {
        if (CItem* other = to.GetItem(id))
            MovePieces(*other, to, from, other->m_quantity);
    }
    // The last piece is handed over under its own id instead of being copied, and gets its slot
    // number once it is there.
    if (item.m_quantity <= 1)
    {
        to.InsertItem(item.m_id);
        item.m_flags = (item.m_flags & ~IF_PLACE_MASK) | bits;
        return 1;
    }
    const char* name = TechName(item);
    CItem* copy = name != nullptr ? to.GetItem(to.AddNewItem(name, &item, 1)) : nullptr;
    // Without a copy the stack stays as it was, so no piece is lost; the request still returns 1.
    if (copy != nullptr)
    {
        item.m_quantity -= 1;
        copy->m_quantity = 1;
        copy->m_flags = (copy->m_flags & ~IF_PLACE_MASK) | bits;
    }
    return 1;
}

// Swaps positions: if the item moves from 3 to 5, the item that held 5 gets 3. If the item had no
// position, the other one loses its own.
void CItemManager::GivePosition(CItem& item, CInventory& from, uint32_t position)
{
    const uint32_t old = item.m_flags & IF_PLACE_MASK;
    const uint32_t bits = PlaceBits(position);
    // The new number is ORed in at the end, so the old bits must go first: 3 and 5 together would
    // read as 7.
    item.m_flags &= ~IF_PLACE_MASK;
    from.ForEachItem(
        [&](CItem& other)
        {
            if (&other != &item && (other.m_flags & IF_PLACE_MASK) == bits)
                other.m_flags = (other.m_flags & ~IF_PLACE_MASK) | old;
        });
    item.m_flags |= bits;
}

int CItemManager::TakeOffPieces(int32_t personId, CItem& item, CInventory& from, CInventory& to,
                                int32_t quantity)
{
    // Taking off everything is left to TakeOffItem. Below this point fewer pieces than the stack
    // are asked for, so the item survives the move and can get its place back.
    if (quantity < 0 || quantity >= item.m_quantity)
        return TakeOffItem(personId, item.m_id, &from, &to);
    // The rest stays worn: the copies are made without the place, which the stack keeps.
    const uint32_t place = item.m_flags & IF_PLACE_MASK;
    item.m_flags &= ~IF_PLACE_MASK;
    MovePieces(item, from, to, quantity);
    item.m_flags |= place;
    return 1;
}

// Moves each stack whole by passing -1 as its quantity.
int CItemManager::MoveAllItems(int32_t fromInv, int32_t toInv, int32_t context)
{
    if (fromInv == toInv)
        return 1;
    CInventory* from = GetInventory(fromInv);
    if (from == nullptr || GetInventory(toInv) == nullptr)
        return 0;
    // A split or a merge is one stack's business, never a whole inventory's.
    if (context == static_cast<int32_t>(CONTEXT_SPLIT_MERGE))
        return 0;
    CInventory* to = GetInventory(toInv);
    // A list of ids, since the moves delete items from the inventory; each one is looked up again
    // when its turn comes.
    std::vector<int32_t> ids;
    ids.reserve(static_cast<std::size_t>(from->GetItemCount()));
    from->ForEachItem([&](CItem& item) { ids.push_back(item.m_id); });
    if (context == static_cast<int32_t>(CONTEXT_STEAL))
    {
        // The thief is the owner of the destination inventory.
        const int32_t thief = g_pGameServer != nullptr ? g_pGameServer->FindInventoryOwner(toInv) : -1;
        for (int32_t id : ids)
        {
            // Quest items are passed over without a roll and do not stop the theft.
            const CItem* item = from->GetItem(id);
            if (item == nullptr || item->m_kind == T_QUEST_ITEM)
                continue;
            // The first failed theft ends the run with 0; what was stolen before it stays stolen.
            if (!TransferBetween(thief, id, from, to, toInv, CONTEXT_STEAL, -1))
                return 0;
        }
        return 1;
    }
    // Every move goes on between the same two inventories: a context that acts on
    // persons or places never deletes an inventory.
    for (int32_t id : ids)
        TransferBetween(-1, id, from, to, toInv, static_cast<uint32_t>(context), -1);
    // The results of the single moves are not gathered: 1 does not mean that everything found
    // room.
    return 1;
}

// Moves pieces stack by stack until the quantity is reached, the name runs out or the destination
// is full. Returns 0 if no stack of the name was found, otherwise 1, even if nothing fitted.
int CItemManager::TransferItemsByName(const char* techName, int32_t fromInv, int32_t toInv, int32_t quantity)
{
    if (fromInv == toInv)
        return 1;
    CInventory* from = GetInventory(fromInv);
    CInventory* to = GetInventory(toInv);
    if (from == nullptr || to == nullptr)
        return 0;
    if (g_pGameServer != nullptr)
        g_pGameServer->SetClientFieldForInventory(fromInv, toInv);
    int64_t rest = quantity < 0 ? ALL_PIECES : quantity;
    int32_t techIndex = -1;
    while (rest > 0)
    {
        // Searched anew on each round, because a stack that moved whole has been deleted.
        CItem* stack = from->GetItem(from->FindItemByName(techName));
        if (stack == nullptr)
            break;
        // Kept for the report, when the stack itself may be gone.
        if (techIndex == -1)
            techIndex = stack->m_techIndex;
        // Only a stack asked for whole gives up its place; one that gives a part keeps it.
        if (stack->m_quantity <= rest)
            stack->m_flags &= ~IF_PLACE_MASK;
        const int64_t wanted = std::min<int64_t>(rest, stack->m_quantity);
        const int64_t moved = MovePieces(*stack, *from, *to, wanted);
        rest -= moved;
        // A destination without room ends the move.
        if (moved < wanted)
            break;
    }
    if (techIndex == -1)
        return 0;
    // Counts what really moved: of 5 asked with 3 found, rest is 2 and 3 are reported.
    const int64_t reported = static_cast<int64_t>(quantity) - rest;
    ReportDialogTransfer(fromInv, toInv, techIndex,
                         static_cast<int32_t>(std::clamp<int64_t>(reported, INT32_MIN, INT32_MAX)));
    return 1;
}

// Tells of a transfer only while a dialog is open and only if the speaker's main inventory is one
// of its two sides.
void CItemManager::ReportDialogTransfer(int32_t fromInv, int32_t toInv, int32_t techIndex, int32_t quantity)
{
    if (quantity <= 0 || techIndex == -1 || g_pDialogServer == nullptr || !g_pDialogServer->IsOpen())
        return;
    const CPerson* speaker = CPerson::FindById(g_pDialogServer->GetSpeakerId());
    if (speaker == nullptr)
        return;
    const int32_t main = speaker->m_state.m_inventoryId;
    // Seen from the speaker: pieces entering its inventory are gained, pieces leaving it are lost.
    const bool gained = main == toInv;
    if (!gained && main != fromInv)
        return;
    int32_t money = -1;
    if (g_pItemTechName == nullptr || !g_pItemTechName->GetId(MONEY_NAME, &money))
        return;
    // The money events carry the amount, the item events carry the tech index and no count.
    if (techIndex == money)
        SendGameEvent(gained ? GAME_EVENT_MONEY_GAINED : GAME_EVENT_MONEY_LOST, FormatTemp("%d", quantity),
                      -1);
    else
        SendGameEvent(gained ? GAME_EVENT_ITEM_GAINED : GAME_EVENT_ITEM_LOST, FormatTemp("%d", techIndex),
                      -1);
}

// Returns 1 only if the full amount moved. With 100 asked and room for 60, 60 change hands and the
// result is 0, so 0 does not prove that nothing moved.
int CItemManager::TransferMoney(int32_t fromInv, int32_t toInv, uint32_t amount)
{
    CInventory* from = GetInventory(fromInv);
    CInventory* to = GetInventory(toInv);
    // Money is neither made from nothing nor lost on the way.
    if (from == nullptr || to == nullptr || from->CountItemsByName(MONEY_NAME) < amount)
        return 0;
    // Comes after the check of funds, so even a transfer within one inventory fails if the amount
    // is not there.
    if (amount == 0 || from == to)
        return 1;
    uint32_t placed = 0;
    to->AddItemsByName(MONEY_NAME, amount, nullptr, &placed);
    // Takes away only what was placed, so a full destination costs the payer nothing.
    from->RemoveItemsByName(MONEY_NAME, placed);
    return placed == amount ? 1 : 0;
}
