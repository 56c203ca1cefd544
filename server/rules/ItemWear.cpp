// The wear of a blow: a player's person uses up its ammunition, a crosier's
// charges and thrown weapons, and its weapon wears and breaks; a player's person
// that is hit wears one of its armour pieces. Every worn and broken item is told
// to all clients by its tech-name index.
#include "server/rules/ServerRoleSystem.h"

#include "runtime/FormatTemp.h"
#include "runtime/api/ItemSpecials.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"
#include "server/world/Person.h"
#include "server/world/PersonLinks.h"

#include <algorithm>

namespace
{
// A worn item below this condition counts as worn out.
constexpr int32_t WORN_OUT = 11;

CItem* ItemOf(int32_t itemId)
{
    return itemId >= 0 ? g_pItemManager->GetItem(itemId) : nullptr;
}

CInventory* InventoryOf(const CItem& item)
{
    return g_pItemManager->GetInventory(item.m_inventoryId);
}

bool IsShooter(int32_t kind)
{
    return kind == T_BOW || kind == T_CROSSBOW || kind == T_HANDGUNS;
}

float WearChance(const CItem& item)
{
    return static_cast<float>(item.m_wearChance) * 0.01f;
}

// A condition lowered without wrapping, whatever a saved image held.
void Lower(CItem& item, int32_t by)
{
    item.m_condition = static_cast<int32_t>(std::max<int64_t>(int64_t{item.m_condition} - by, INT32_MIN));
}

// The client of the person is sent its worn items again.
void ResendWorn(int32_t personId)
{
    const int32_t client = FindClientByPersonId(personId);
    if (client >= 0 && g_pGameServer != nullptr)
        g_pGameServer->OnWearQuery(client);
}
} // namespace

void CServerRoleSystem::ApplyItemWear(int32_t attackerId, int32_t targetId, const SDamageRecord* record)
{
    if (record == nullptr || g_pItemManager == nullptr)
        return;
    // An attacker with nothing in hand wears nothing, on either side.
    if (IsClientPerson(attackerId) && !WearWeapon(attackerId, *record))
        return;
    if ((record->m_flags & HIT_LANDED) != 0 && IsClientPerson(targetId))
        WearArmour(targetId);
}

bool CServerRoleSystem::WearWeapon(int32_t attackerId, const SDamageRecord& record)
{
    const int32_t weaponId = GetWeaponInHand(attackerId, -1);
    CItem* weapon = ItemOf(weaponId);
    if (weapon == nullptr)
        return false;
    const bool ranged = (record.m_flags & IMPACT_RANGED) != 0;
    const bool shooter = IsShooter(weapon->m_kind);
    const bool throwable = (weapon->m_flags & IF_THROWABLE) != 0;
    const auto tell = [this](EGameEvent event, const CItem& item)
    { SendEventToClients(event, FormatTemp("%d", item.m_techIndex)); };

    if (shooter)
    {
        if (CItem* ammo = ItemOf(GetOffHandItem(attackerId, -1)))
        {
            if (ammo->m_quantity > 1)
                --ammo->m_quantity;
            else if (CInventory* holder = InventoryOf(*ammo))
            {
                holder->DeleteItem(ammo->m_id);
                // Without ammunition the shooter goes back into the bag, unless
                // a curse holds it in hand.
                if ((weapon->m_flags & IF_CURSED) == 0)
                {
                    const CPerson* attacker = CPerson::FindById(attackerId);
                    g_pItemManager->TransferItem(attackerId, weaponId, weapon->m_inventoryId,
                                                 attacker != nullptr ? attacker->m_state.m_inventoryId : -1,
                                                 0, -1);
                    ResendWorn(attackerId);
                    // A move makes the stack anew in the bag: the old one, and its
                    // wear in this blow, are gone.
                    weapon = ItemOf(weaponId);
                    if (weapon == nullptr)
                        return true;
                }
            }
        }
    }
    if (weapon->m_kind == T_CROSIER && ranged)
    {
        weapon->m_charges = std::max(0, weapon->m_charges - 1);
        return true;
    }
    bool deleted = false;
    if (ranged && throwable && !shooter)
    {
        // The thrown piece flew away; what stays in hand is whole. Neither the
        // stack left nor the last piece wears any further.
        if (weapon->m_quantity > 1)
        {
            weapon->m_condition = 100;
            --weapon->m_quantity;
        }
        else if (CInventory* holder = InventoryOf(*weapon))
        {
            tell(GAME_EVENT_ITEM_BROKEN, *weapon);
            holder->DeleteItem(weaponId);
            deleted = true;
        }
    }
    else if ((weapon->m_flags & IF_NO_WEAR) == 0)
    {
        const bool wears = RandomChance(WearChance(*weapon)) != 0;
        if (!ranged && throwable && !shooter)
        {
            // A thrown weapon used in melee loses a tenth at a time.
            if (wears)
            {
                const int32_t old = weapon->m_condition;
                Lower(*weapon, 10);
                if (weapon->m_condition >= 1 && weapon->m_condition < WORN_OUT && old >= WORN_OUT)
                    tell(GAME_EVENT_ITEM_WORN, *weapon);
            }
            if (weapon->m_condition <= 0)
            {
                tell(GAME_EVENT_ITEM_BROKEN, *weapon);
                if (weapon->m_quantity >= 2)
                {
                    --weapon->m_quantity;
                    weapon->m_condition = 100;
                }
                else if (CInventory* holder = InventoryOf(*weapon))
                {
                    holder->DeleteItem(weaponId);
                    deleted = true;
                }
            }
        }
        else
        {
            if (wears)
            {
                if (weapon->m_condition == WORN_OUT)
                    tell(GAME_EVENT_ITEM_WORN, *weapon);
                Lower(*weapon, 1);
            }
            if (weapon->m_condition <= 0)
            {
                if (CInventory* holder = InventoryOf(*weapon))
                {
                    tell(GAME_EVENT_ITEM_BROKEN, *weapon);
                    holder->DeleteItem(weaponId);
                    deleted = true;
                }
            }
        }
    }
    if (deleted)
        ResendWorn(attackerId);
    return true;
}

void CServerRoleSystem::WearArmour(int32_t targetId)
{
    int32_t candidates[4];
    int32_t count = 0;
    const auto consider = [&](int32_t itemId)
    {
        const CItem* item = ItemOf(itemId);
        if (item != nullptr && (item->m_flags & IF_NO_WEAR) == 0)
            candidates[count++] = itemId;
    };
    consider(GetArmourItem(targetId));
    consider(GetHelmItem(targetId));
    consider(GetElbarmsItem(targetId));
    const int32_t offHand = GetOffHandItem(targetId, -1);
    if (const CItem* shield = ItemOf(offHand); shield != nullptr && shield->m_kind == T_SHIELD)
        consider(offHand);
    if (count == 0)
        return;
    CItem* piece = ItemOf(candidates[RandomRange(0, count - 1)]);
    if (RandomChance(WearChance(*piece)))
    {
        if (piece->m_condition == WORN_OUT)
            SendEventToClients(GAME_EVENT_ITEM_WORN, FormatTemp("%d", piece->m_techIndex));
        Lower(*piece, 1);
    }
    if (piece->m_condition > 0)
        return;
    SendEventToClients(GAME_EVENT_ITEM_BROKEN, FormatTemp("%d", piece->m_techIndex));
    // A piece whose inventory is lost stays as it is.
    if (CInventory* holder = InventoryOf(*piece))
        holder->DeleteItem(piece->m_id);
}
