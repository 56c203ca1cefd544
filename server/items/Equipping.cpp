// Putting items on and taking them off a person's worn places: which place an
// item kind takes, what the new item sends back (the old item there, ammunition
// that does not suit a new launcher, whatever a two-handed weapon or a shield
// cannot share its position with), and the curse rule.
#include "server/items/ItemManager.h"

#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ClientSlot.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/world/Person.h"

#include <vector>

namespace
{
// "The item cannot be taken off because of a curse."
constexpr int32_t TEXT_CURSED = 177;
// The lowest identify skill with which MayUncurse lets a person move cursed items; 9 is refused,
// 10 passes.
constexpr int32_t UNCURSE_SKILL = 10;

// The worn place is kept inside the item's flag word; 0 means the item is carried but not worn.
uint32_t PlaceOf(const CItem& item)
{
    return item.m_flags & IF_PLACE_MASK;
}

void SetPlace(CItem& item, uint32_t place)
{
    // The old place bits are cleared first, since OR-ing a second place onto them would mix two
    // places. The other flags stay as they are.
    item.m_flags = (item.m_flags & ~IF_PLACE_MASK) | place;
}

bool IsCursed(const CItem& item)
{
    return (item.m_flags & IF_CURSED) != 0;
}

bool IsTwoHanded(const CItem& item)
{
    return (item.m_flags & IF_TWO_HANDED) != 0;
}

bool IsLauncher(const CItem& item)
{
    return item.m_kind == T_BOW || item.m_kind == T_CROSSBOW || item.m_kind == T_HANDGUNS;
}

bool IsAmmunition(const CItem& item)
{
    return item.m_kind == T_ARROWS || item.m_kind == T_BOLTS || item.m_kind == T_AMMO;
}

// The ammunition kind a launcher shoots, -1 for anything else.
int32_t AmmunitionOf(const CItem& launcher)
{
    switch (launcher.m_kind)
    {
    case T_BOW:
        return T_ARROWS;
    case T_CROSSBOW:
        return T_BOLTS;
    case T_HANDGUNS:
        return T_AMMO;
    default:
        // No item kind equals -1, so comparing a sword's result with an ammunition kind fails,
        // which EquipItem relies on.
        return -1;
    }
}

bool IsWeaponPlace(uint32_t place)
{
    return place == WP_WEAPON_1 || place == WP_WEAPON_2;
}

bool IsOffHandPlace(uint32_t place)
{
    return place == WP_OFFHAND_1 || place == WP_OFFHAND_2;
}

// Anything other than the first weapon place yields the second off-hand place, so callers test
// IsWeaponPlace first.
uint32_t OffHandOf(uint32_t weaponPlace)
{
    return weaponPlace == WP_WEAPON_1 ? WP_OFFHAND_1 : WP_OFFHAND_2;
}

// The reverse of OffHandOf, with the same precondition: the argument must have passed
// IsOffHandPlace.
uint32_t WeaponOf(uint32_t offHandPlace)
{
    return offHandPlace == WP_OFFHAND_1 ? WP_WEAPON_1 : WP_WEAPON_2;
}

// The place of the item kind for the context's choice of first positions; 0 for
// a kind that is not worn.
uint32_t PlaceFor(const CItem& item, bool first, bool jewelFirst)
{
    switch (item.m_kind)
    {
    case T_SWORD:
    case T_AXE:
    case T_SPEAR:
    case T_BOW:
    case T_CROSSBOW:
    case T_HANDGUNS:
    case T_CROSIER:
    case T_MACE:
    case T_STONE:
        return first ? WP_WEAPON_1 : WP_WEAPON_2;
    case T_AMMO:
    case T_BOLTS:
    case T_ARROWS:
    case T_SHIELD:
        // Ammunition and shields share the off-hand place, so putting on one sends back the other.
        return first ? WP_OFFHAND_1 : WP_OFFHAND_2;
    case T_HELM:
        return WP_HELM;
    case T_ARMOUR:
        return WP_ARMOUR;
    case T_ELBARMS:
        return WP_ELBARMS;
    case T_AMULET:
        return WP_AMULET;
    case T_BRACELET:
        return jewelFirst ? WP_BRACELET_1 : WP_BRACELET_2;
    case T_RING:
        return jewelFirst ? WP_RING_1 : WP_RING_2;
    default:
        return 0;
    }
}

// The two places of a jewel kind, null for any other kind.
const uint32_t* JewelPlaces(const CItem& item)
{
    // The order matters: WearItemByKind ties index 0 to context 2 and index 1 to context 3, which
    // PlaceFor turns into the first and second place.
    static const uint32_t bracelets[2] = {WP_BRACELET_1, WP_BRACELET_2};
    static const uint32_t rings[2] = {WP_RING_1, WP_RING_2};
    if (item.m_kind == T_BRACELET)
        return bracelets;
    if (item.m_kind == T_RING)
        return rings;
    return nullptr;
}

// The items of the inventory at a place, in slot order.
std::vector<CItem*> ItemsAt(const CInventory& inventory, uint32_t place)
{
    // The result is a snapshot of pointers. Callers move items out of the inventory while they go
    // through it, which would disturb a direct walk over the slots.
    std::vector<CItem*> found;
    inventory.ForEachItem(
        [&](CItem& item)
        {
            if (PlaceOf(item) == place)
                found.push_back(&item);
        });
    return found;
}

bool AnyAt(const CInventory& inventory, uint32_t place, bool (*test)(const CItem&))
{
    for (const CItem* item : ItemsAt(inventory, place))
    {
        if (test(*item))
            return true;
    }
    return false;
}

// An item goes back from the worn inventory into the one it came from.
void MoveBack(CItem& item, CInventory& from)
{
    // The place is cleared before the move so that the item arrives unworn. InsertItem itself
    // detaches it from the worn inventory.
    SetPlace(item, 0);
    from.InsertItem(item.m_id);
}

bool MayUncurse(int32_t personId)
{
    // Person id -1 and a missing role system both count as no skill, so the curse then holds.
    return personId != -1 && g_pRoleSystem != nullptr &&
           g_pRoleSystem->GetSkill(personId, SKILL_IDENTIFY) >= UNCURSE_SKILL;
}

// Refuses for a cursed item the person may not move: text 177 to its client.
bool CurseHolds(int32_t personId, const CItem& item)
{
    if (!IsCursed(item) || MayUncurse(personId))
        return false;
    if (g_pGameServer != nullptr)
        g_pGameServer->Clients().QueueActivizationForPerson(personId, ACT_MESSAGE, TEXT_CURSED);
    return true;
}

bool CurseHoldsAny(int32_t personId, const CInventory& inventory, uint32_t place, bool (*test)(const CItem&))
{
    // Stops at the first item that holds, so one call sends at most one message. A null test
    // stands for every item at the place.
    for (const CItem* item : ItemsAt(inventory, place))
    {
        if ((test == nullptr || test(*item)) && CurseHolds(personId, *item))
            return true;
    }
    return false;
}

bool Always(const CItem&)
{
    return true;
}

bool IsTwoHandedOrLauncher(const CItem& item)
{
    return IsTwoHanded(item) || IsLauncher(item);
}
} // namespace

// Puts an item on in two phases: first all refusals, then all moves, so a return of 0 leaves both
// inventories as they were. Displaced items go to the inventory the new item came from. The new
// item's own curse is not a reason to refuse unless it already sits at the chosen place.
int CItemManager::EquipItem(int32_t personId, int32_t itemId, CInventory* from, CInventory* to,
                            uint32_t context)
{
    CItem* item = GetItem(itemId);
    if (item == nullptr || from == nullptr || to == nullptr)
        return 0;
    // The context picks between paired places: 2 is first weapon and first jewel, 3 first off hand
    // and second jewel, 4 second weapon, 5 second off hand. A ring with context 3 thus goes to
    // WP_RING_2, a shield with 3 to WP_OFFHAND_1.
    const bool first = context == 2 || context == 3;
    const bool jewelFirst = context == 2 || context == 4;
    const uint32_t place = PlaceFor(*item, first, jewelFirst);
    if (place == 0)
        return 0;
    const int32_t ammunition = AmmunitionOf(*item);
    auto notItsAmmunition = [ammunition](const CItem& other) { return other.m_kind != ammunition; };

    // Every check comes before anything moves.
    if (CurseHoldsAny(personId, *to, place, Always))
        return 0;
    if (IsWeaponPlace(place))
    {
        const uint32_t offHand = OffHandOf(place);
        // A two-handed weapon empties the off hand, so a cursed item there blocks it.
        if (IsTwoHanded(*item) && CurseHoldsAny(personId, *to, offHand, Always))
            return 0;
        if (IsLauncher(*item))
        {
            // A launcher displaces only what it cannot shoot: for a bow a cursed shield refuses,
            // while cursed arrows pass this test.
            for (const CItem* other : ItemsAt(*to, offHand))
            {
                if (notItsAmmunition(*other) && CurseHolds(personId, *other))
                    return 0;
            }
        }
        // A launcher about to leave may take its ammunition with it, so here everything in the off
        // hand is tested, whatever its kind.
        if (AnyAt(*to, place, IsLauncher) && CurseHoldsAny(personId, *to, offHand, Always))
            return 0;
    }
    else if (IsOffHandPlace(place))
    {
        const uint32_t weapon = WeaponOf(place);
        // A shield needs a free hand, so it must be able to send back a two-handed weapon or a
        // launcher; a one-handed sword may stay.
        if (item->m_kind == T_SHIELD && CurseHoldsAny(personId, *to, weapon, IsTwoHandedOrLauncher))
            return 0;
        if (IsAmmunition(*item))
        {
            // Ammunition goes only beside the launcher that shoots it.
            const std::vector<CItem*> weapons = ItemsAt(*to, weapon);
            // With no weapon at the matching place there is nothing to shoot the ammunition, so it
            // is refused.
            if (weapons.empty())
                return 0;
            for (const CItem* launcher : weapons)
            {
                // For bolts beside a bow this compares T_ARROWS with T_BOLTS and refuses; a sword
                // gives -1 and refuses as well.
                if (AmmunitionOf(*launcher) != item->m_kind)
                    return 0;
            }
        }
    }

    if (IsWeaponPlace(place))
    {
        const uint32_t offHand = OffHandOf(place);
        // This must come before the old weapon is moved, because afterwards the place no longer
        // shows that a launcher was there. Bow to sword sends the arrows back, bow to crossbow
        // too, bow to another bow leaves them.
        if (AnyAt(*to, place, IsLauncher))
        {
            for (CItem* other : ItemsAt(*to, offHand))
            {
                if (ammunition == -1 || other->m_kind != ammunition)
                    MoveBack(*other, *from);
            }
        }
        for (CItem* other : ItemsAt(*to, place))
            MoveBack(*other, *from);
        // The launcher case is tested before the two-handed one, so a bow that is also flagged
        // two-handed keeps its arrows beside it.
        if (IsLauncher(*item))
        {
            for (CItem* other : ItemsAt(*to, offHand))
            {
                if (other->m_kind != ammunition)
                    MoveBack(*other, *from);
            }
        }
        else if (IsTwoHanded(*item))
        {
            for (CItem* other : ItemsAt(*to, offHand))
                MoveBack(*other, *from);
        }
    }
    else
    {
        for (CItem* other : ItemsAt(*to, place))
            MoveBack(*other, *from);
        // Only a shield pushes out the weapon. Ammunition has already been matched with its
        // launcher by the checks above.
        if (IsOffHandPlace(place) && item->m_kind == T_SHIELD)
        {
            for (CItem* other : ItemsAt(*to, WeaponOf(place)))
            {
                if (IsTwoHandedOrLauncher(*other))
                    MoveBack(*other, *from);
            }
        }
    }
    // The place is set only now: set earlier, an item that already lies in the worn inventory
    // would be found by the loops above and sent back.
    SetPlace(*item, place);
    to->InsertItem(item->m_id);
    return 1;
}

// Takes an item off from the worn inventory into another one. Returns 0 for missing arguments or a
// curse that holds, 1 otherwise, even when part of a stack stays worn.
int CItemManager::TakeOffItem(int32_t personId, int32_t itemId, CInventory* from, CInventory* to)
{
    CItem* item = GetItem(itemId);
    if (item == nullptr || from == nullptr || to == nullptr)
        return 0;
    if (CurseHolds(personId, *item))
        return 0;
    const uint32_t place = PlaceOf(*item);
    if (IsLauncher(*item) && IsWeaponPlace(place))
    {
        // The launcher's ammunition comes along, into the person's main inventory.
        const CPerson* person = CPerson::FindById(personId);
        // Without a person or a main inventory the ammunition follows the launcher into the given
        // target.
        CInventory* main = person != nullptr ? GetInventory(person->m_state.m_inventoryId) : nullptr;
        CInventory* target = main != nullptr ? main : to;
        for (CItem* other : ItemsAt(*from, OffHandOf(place)))
        {
            if (CurseHolds(personId, *other))
                return 0;
            SetPlace(*other, 0);
            target->InsertItem(other->m_id);
        }
    }
    // An item that does not stack is moved whole and keeps its id; there is no stack for it to
    // join.
    if (item->StackLimit() < 2)
    {
        SetPlace(*item, 0);
        to->InsertItem(item->m_id);
        return 1;
    }
    // A stack joins the stacks of its name there; what finds no room stays worn.
    const uint32_t worn = PlaceOf(*item);
    // The place is cleared for the move and remembered in case pieces remain behind.
    SetPlace(*item, 0);
    const int64_t whole = item->m_quantity;
    // If 30 of 50 arrows find room, 30 is less than 50 and the rest gets its place back. After a
    // complete move the item is not touched again.
    if (MovePieces(*item, *from, *to, whole) < whole)
        SetPlace(*item, worn);
    return 1;
}

// Chooses the context for EquipItem from the item's kind, so the caller need not name a place.
// EquipItem then makes the checks and the moves.
int CItemManager::WearItemByKind(int32_t personId, int32_t itemId, CInventory* from, CInventory* to,
                                 uint32_t context)
{
    const CItem* item = GetItem(itemId);
    if (item == nullptr || to == nullptr)
        return 0;
    // Context 8 asks for the second weapon set; any other value means the first. Jewels and body
    // pieces ignore it.
    const bool second = context == 8;
    uint32_t choice = 0;
    switch (item->m_kind)
    {
    case T_SWORD:
    case T_AXE:
    case T_SPEAR:
    case T_BOW:
    case T_CROSSBOW:
    case T_HANDGUNS:
    case T_CROSIER:
    case T_MACE:
    case T_STONE:
        // Context 4 leads to WP_WEAPON_2 and 2 to WP_WEAPON_1; in the off-hand case below, 5 and 3
        // do the same for the off hand.
        choice = second ? 4 : 2;
        break;
    case T_AMMO:
    case T_BOLTS:
    case T_ARROWS:
    case T_SHIELD:
        choice = second ? 5 : 3;
        break;
    case T_HELM:
    case T_ARMOUR:
    case T_ELBARMS:
    case T_AMULET:
        // These kinds have a single place each, so PlaceFor gives the same answer for any context.
        choice = 3;
        break;
    case T_BRACELET:
    case T_RING:
    {
        const uint32_t* places = JewelPlaces(*item);
        // A jewel takes the first free place. When both are taken the choice stays 0 and nothing
        // is put on, so no worn jewel is displaced this way.
        if (ItemsAt(*to, places[0]).empty())
            choice = 2;
        else if (ItemsAt(*to, places[1]).empty())
            choice = 3;
        break;
    }
    default:
        break;
    }
    return choice != 0 ? EquipItem(personId, itemId, from, to, choice) : 0;
}

// Moves a worn ring or bracelet to the other place of its pair, exchanging it with whatever is
// there. Only the place bits change; both items keep their slots and their inventory.
void CItemManager::SwapJewelPlace(int32_t personId, int32_t itemId, CInventory* inventory)
{
    CItem* item = inventory != nullptr ? inventory->GetItem(itemId) : nullptr;
    if (item == nullptr || CurseHolds(personId, *item))
        return;
    const uint32_t* places = JewelPlaces(*item);
    const uint32_t place = PlaceOf(*item);
    // Other kinds, and jewels that are carried but not worn, are left alone.
    if (places == nullptr || (place != places[0] && place != places[1]))
        return;
    const uint32_t other = place == places[0] ? places[1] : places[0];
    // The holders are looked up before any place changes; afterwards the moved item itself would
    // be found there.
    const std::vector<CItem*> holders = ItemsAt(*inventory, other);
    CItem* holder = holders.empty() ? nullptr : holders.front();
    if (holder != nullptr && CurseHolds(personId, *holder))
        return;
    SetPlace(*item, other);
    if (holder != nullptr)
        SetPlace(*holder, place);
}
