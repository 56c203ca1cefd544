// The rules object's facts about persons and their worn items (slots 0, 5 to 9,
// 11 to 19 and 22), the removal of worn items a person may no longer use, the
// use-item scripts and summoned creatures.
#include "server/rules/ServerRoleSystem.h"

#include "runtime/FormatTemp.h"
#include "runtime/PathComponent.h"
#include "runtime/api/IItemDataRegistry.h"
#include "runtime/api/ItemSpecials.h"
#include "server/core/ClientCalls.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"
#include "server/script/DialogScript.h"
#include "server/script/ScriptVariables.h"
#include "server/world/Person.h"
#include "server/world/PersonScript.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
// Kinds a worn item without a weapon place still counts as a weapon by.
bool IsHandWeaponKind(int32_t kind)
{
    // The first test is a range over the item kinds, so it depends on their order: any kind
    // declared between T_SWORD and T_MACE counts as a hand weapon here. T_STONE is tested by
    // itself.
    return (kind >= T_SWORD && kind <= T_MACE) || kind == T_STONE;
}

bool IsOffHandKind(int32_t kind)
{
    // Shields and ammunition share the off-hand places, so an item found there may be either.
    return kind == T_AMMO || kind == T_BOLTS || kind == T_ARROWS || kind == T_SHIELD;
}

bool IsShooter(int32_t kind)
{
    return kind == T_BOW || kind == T_CROSSBOW || kind == T_HANDGUNS;
}

// The weapon choice a client keeps for its person; 0 for a person no client
// controls.
int32_t CurrentWeaponOf(int32_t id)
{
    // The 0 given here and below selects the first hand in IsSecondHand, so a person without a
    // client slot uses its first weapon.
    if (g_pGameServer == nullptr || id < 0)
        return 0;
    const SClientSlot* slot = g_pGameServer->Clients().Get(g_pGameServer->Clients().FindByPersonId(id));
    return slot != nullptr ? slot->m_currentWeapon : 0;
}

// Saturates at the largest word: stacks and weights of saved items may be
// anything, and each product fits 64 bits only while the sum is held down.
int64_t AddWeightOf(int64_t sum, int32_t inventoryId)
{
    if (const CInventory* inventory = g_pItemManager->GetInventory(inventoryId))
        inventory->ForEachItem(
            [&sum](const CItem& item) {
                // A negative quantity counts as 0. For example, 3 pieces of weight 200 add 600,
                // and a quantity of -1 adds nothing.
                sum =
                    std::min<int64_t>(sum + int64_t{std::max(item.m_quantity, 0)} * item.m_weight, INT32_MAX);
            });
    return sum;
}

// Anything but one plain file name is refused: the name comes from the game's
// item data, and the path must stay in the use-item scripts' folder.
constexpr std::size_t MAX_USE_SCRIPT_NAME = 239;
} // namespace

CInventory* CServerRoleSystem::WornInventory(int32_t id)
{
    // The inventory id is read from the person itself, not from the cached record, so the answer
    // does not depend on which person is selected.
    const CPerson* person = CPerson::FindById(id);
    return person != nullptr && g_pItemManager != nullptr
               ? g_pItemManager->GetInventory(person->m_role.m_words[ROLE_EQUIPMENT_INVENTORY])
               : nullptr;
}

bool CServerRoleSystem::IsSecondHand(int32_t id, int32_t hand)
{
    // Only 1, or -1 with a nonzero weapon choice, means the second hand; every other value means
    // the first.
    return hand == 1 || (hand == -1 && CurrentWeaponOf(id) != 0);
}

int32_t CServerRoleSystem::FindWorn(int32_t id, uint32_t place, int32_t kind)
{
    const CInventory* worn = WornInventory(id);
    // Place and kind are equal grounds for a match: an item of the right kind that comes earlier
    // in the inventory wins over a later one that has the place flag.
    const CItem* item = worn != nullptr
                            ? worn->FindItem([place, kind](const CItem& it)
                                             { return (it.m_flags & place) != 0 || it.m_kind == kind; })
                            : nullptr;
    return item != nullptr ? item->m_id : -1;
}

int32_t CServerRoleSystem::GetBlowCounter(int32_t id)
{
    Select(id);
    const CPerson* person = CPerson::FindById(id);
    return person != nullptr ? person->m_blowCounter : 0;
}

int32_t CServerRoleSystem::GetWeaponInHand(int32_t id, int32_t hand)
{
    Select(id);
    const CInventory* worn = WornInventory(id);
    if (worn == nullptr)
        return -1;
    // Each hand has its own place flag. The scan below needs both: one to accept an item, the
    // other to rule out what the other hand holds.
    const bool second = IsSecondHand(id, hand);
    const uint32_t asked = second ? WP_WEAPON_2 : WP_WEAPON_1;
    const uint32_t other = second ? WP_WEAPON_1 : WP_WEAPON_2;
    const CItem* fallback = nullptr;
    const CItem* answer = worn->FindItem(
        [&](const CItem& item)
        {
            // This must come before the kind test, or a sword placed in the other hand could
            // become the fallback for this one.
            if (item.m_flags & other)
                return false;
            // An item placed in the asked hand ends the scan and beats any fallback noted so far.
            if (item.m_flags & asked)
                return true;
            // A later weapon without a place replaces an earlier one.
            if (IsHandWeaponKind(item.m_kind))
                fallback = &item;
            // The scan goes on after a fallback is noted, because a weapon with the asked place
            // may still follow.
            return false;
        });
    if (answer == nullptr)
        answer = fallback;
    if (answer == nullptr)
        return -1;
    // A cursed weapon stays in hand whatever its requirements.
    if ((answer->m_flags & IF_CURSED) == 0 && CanUseItem(id, answer->m_id) == 0)
        return -1;
    return answer->m_id;
}

int32_t CServerRoleSystem::GetOffHandItem(int32_t id, int32_t hand)
{
    Select(id);
    const CInventory* worn = WornInventory(id);
    if (worn == nullptr)
        return -1;
    const bool second = IsSecondHand(id, hand);
    const uint32_t asked = second ? WP_OFFHAND_2 : WP_OFFHAND_1;
    const uint32_t other = second ? WP_OFFHAND_1 : WP_OFFHAND_2;
    const CItem* answer = worn->FindItem(
        [&](const CItem& item)
        {
            if (item.m_flags & other)
                return false;
            // Unlike the weapon search, the first match by place or by kind ends the scan, and the
            // item's requirements are not checked.
            return (item.m_flags & asked) != 0 || IsOffHandKind(item.m_kind);
        });
    return answer != nullptr ? answer->m_id : -1;
}

int32_t CServerRoleSystem::GetHelmItem(int32_t id)
{
    return FindWorn(id, WP_HELM, T_HELM);
}

int32_t CServerRoleSystem::GetArmourItem(int32_t id)
{
    return FindWorn(id, WP_ARMOUR, T_ARMOUR);
}

int32_t CServerRoleSystem::GetElbarmsItem(int32_t id)
{
    return FindWorn(id, WP_ELBARMS, T_ELBARMS);
}

int32_t CServerRoleSystem::GetItemCondition(int32_t itemId)
{
    const CItem* item = g_pItemManager != nullptr ? g_pItemManager->GetItem(itemId) : nullptr;
    return item != nullptr ? item->m_condition : 100;
}

int32_t CServerRoleSystem::GetCrosierCharges(int32_t itemId)
{
    const CItem* item = g_pItemManager != nullptr ? g_pItemManager->GetItem(itemId) : nullptr;
    // The kind is checked first, so an item of another kind answers 0 whatever its m_charges
    // holds.
    return item != nullptr && item->m_kind == T_CROSIER ? item->m_charges : 0;
}

int32_t CServerRoleSystem::GetLife(int32_t id)
{
    Select(id);
    const CPerson* person = CPerson::FindById(id);
    return person != nullptr ? person->m_hp : 0;
}

int32_t CServerRoleSystem::GetEnergy(int32_t id)
{
    Select(id);
    const CPerson* person = CPerson::FindById(id);
    return person != nullptr ? person->m_mana : 0;
}

int32_t CServerRoleSystem::GetCarriedWeight(int32_t id)
{
    const CPerson* person = CPerson::FindById(id);
    // Only a player's persons and their followers carry weight.
    if (person == nullptr || g_pItemManager == nullptr ||
        (person->m_controlMode != 0 && person->m_controlMode != 1))
        return 0;
    // One running total passes through the main, worn and extra inventories, so the cap holds over
    // all three: a total that has reached INT32_MAX does not wrap when narrowed to 32 bits at the
    // end. An id without an inventory leaves the total as it was.
    int64_t sum = AddWeightOf(0, person->m_state.m_inventoryId);
    sum = AddWeightOf(sum, person->m_role.m_words[ROLE_EQUIPMENT_INVENTORY]);
    return static_cast<int32_t>(AddWeightOf(sum, person->m_state.m_extraInventoryId));
}

void CServerRoleSystem::SetLife(int32_t id, int32_t value)
{
    Select(id);
    // The person keeps an immortal's life from going down.
    if (CPerson* person = CPerson::FindById(id))
        person->SetHP(value);
}

void CServerRoleSystem::SetEnergy(int32_t id, int32_t value)
{
    Select(id);
    // The value is stored as given. Keeping energy within 0 and its maximum is left to the caller
    // or to ClampLifeAndEnergy.
    if (CPerson* person = CPerson::FindById(id))
        person->m_mana = value;
}

int32_t CServerRoleSystem::IsWearingCursedItem(int32_t id)
{
    const CInventory* worn = WornInventory(id);
    return worn != nullptr &&
                   worn->FindItem([](const CItem& item) { return (item.m_flags & IF_CURSED) != 0; })
               ? 1
               : 0;
}

void CServerRoleSystem::OnReputationChanged(int32_t id)
{
    // The event text is just the person's id in decimal, such as "42"; the new reputation is not
    // sent.
    SendEventToClients(GAME_EVENT_REPUTATION, FormatTemp("%d", id));
}

int32_t CServerRoleSystem::CanUseItem(int32_t id, int32_t itemId)
{
    const CItem* item = g_pItemManager != nullptr ? g_pItemManager->GetItem(itemId) : nullptr;
    if (item == nullptr)
        return 0;
    // Each requirement against its own value, in the item record's order.
    const int32_t values[CItem::REQUIREMENTS] = {
        GetLevel(id),      GetStrength(id),  GetConstitution(id), GetWisdom(id),
        GetPerception(id), GetDexterity(id), GetIntelligence(id),
    };
    for (uint32_t i = 0; i < CItem::REQUIREMENTS; ++i)
    {
        const uint32_t needed = item->m_requirements[i];
        // Requirements of 0 and 1 ask for nothing. Otherwise equality is enough: a need of 12
        // passes with 12 and fails with 11. Both sides are widened to 64 bits because a plain
        // comparison would turn a value of -3 into 4294967293 and let it pass.
        if (needed >= 2 && int64_t{needed} > int64_t{values[i]})
            return 0;
    }
    return 1;
}

// Works in three steps: scan the worn items and note ids, pair each unusable shooter with its
// ammunition, then move everything. No item moves while the inventory is being walked, and each
// item is judged before the first move.
int32_t CServerRoleSystem::UnequipUnusableItems(int32_t id)
{
    const CPerson* person = CPerson::FindById(id);
    CInventory* worn = WornInventory(id);
    if (person == nullptr || worn == nullptr || worn->GetItemCount() == 0)
        return 0;
    int32_t firstAmmo = -1;
    int32_t secondAmmo = -1;
    std::vector<int32_t> unusable;
    std::vector<int32_t> ammoOf;
    worn->ForEachItem(
        [&](const CItem& item)
        {
            // Cursed items are left out altogether: they are neither removed for their
            // requirements nor noted as ammunition, so they stay on when a shooter goes.
            if (item.m_flags & IF_CURSED)
                return;
            // The off-hand items are noted even when usable, since they may have to follow a
            // shooter that is not.
            if (item.m_flags & WP_OFFHAND_1)
                firstAmmo = item.m_id;
            if (item.m_flags & WP_OFFHAND_2)
                secondAmmo = item.m_id;
            if (CanUseItem(id, item.m_id) == 0)
                unusable.push_back(item.m_id);
        });
    if (unusable.empty())
        return 0;
    // Which ammunition goes along is known only once the scan is over.
    for (int32_t itemId : unusable)
    {
        const CItem* item = g_pItemManager->GetItem(itemId);
        int32_t ammo = -1;
        // A bow in the first weapon place takes the item of the first off-hand place with it, and
        // likewise for the second. Other weapons, and a shooter without a weapon place, get -1 and
        // move alone.
        if (item != nullptr && IsShooter(item->m_kind))
            ammo =
                (item->m_flags & WP_WEAPON_1) ? firstAmmo : ((item->m_flags & WP_WEAPON_2) ? secondAmmo : -1);
        // One entry is added for every unusable item, -1 included, so both lists share the same
        // index in the loop that moves them.
        ammoOf.push_back(ammo);
    }
    const int32_t wornId = worn->GetId();
    const int32_t mainId = person->m_state.m_inventoryId;
    for (std::size_t i = 0; i < unusable.size(); ++i)
    {
        if (ammoOf[i] >= 0)
            g_pItemManager->TransferItem(id, ammoOf[i], wornId, mainId, 0, -1);
        g_pItemManager->TransferItem(id, unusable[i], wornId, mainId, 0, -1);
    }
    return 1;
}

void CServerRoleSystem::RunUseItemScript(int32_t itemId)
{
    const CItem* item = g_pItemManager != nullptr ? g_pItemManager->GetItem(itemId) : nullptr;
    IItemDataRegistry* registry = g_pEngine != nullptr ? g_pEngine->m_pItemData : nullptr;
    // The script name belongs to the item record found by m_techIndex, so all items with the same
    // index run the same script.
    const SItemRecord* record =
        item != nullptr && registry != nullptr ? registry->FindByIndex(item->m_techIndex) : nullptr;
    const char* name = record != nullptr ? record->m_text : nullptr;
    if (name == nullptr || name[0] == '\0' || g_pScriptVars == nullptr)
        return;
    if (!IsPlainPathComponent(name, MAX_USE_SCRIPT_NAME))
    {
        ClientPrint("Use-item script name \"%s\" is not a file name", name);
        return;
    }
    // The size fits the longest accepted name exactly: 16 characters of folder, 239 of name, 4 of
    // extension and the closing zero make 260. Raise the name limit only together with this
    // buffer.
    char path[260];
    std::snprintf(path, sizeof(path), "scripts\\useitem\\%s.scr", name);
    // A missing file is no use-item script.
    CDialogScript::RunFile(path, g_pScriptVars);
}

void CServerRoleSystem::CreateSummonedPerson(const char* name, int32_t x, int32_t y, int32_t direction,
                                             const SGameTime* time)
{
    if (g_pGameServer == nullptr)
        return;
    SPendingPerson record;
    // A null name is stored as an empty one.
    record.m_techName.Assign(name != nullptr ? name : "");
    record.m_tribeName.Assign("hero");
    // Kind 2: the display name comes from the dynamic technical names.
    record.m_nameKind = 2;
    record.m_objectId = -1;
    record.m_client = -1;
    // Mode 2 is neither of the modes GetCarriedWeight counts, so a person in this mode has a
    // carried weight of 0.
    record.m_controlMode = 2;
    record.m_cellX = x;
    record.m_cellY = y;
    record.m_direction = direction;
    record.m_radius = 17;
    record.m_routeType = RANDOM_RADIUS;
    record.m_delayMin = 0;
    record.m_delayMax = 9000;
    // Without a time, the expiry is a zeroed SGameTime.
    record.m_expiry = time != nullptr ? *time : SGameTime{};
    // The record is only queued here, so the caller gets no id and must not expect the creature to
    // exist yet.
    g_pGameServer->QueuePendingPerson(record);
}
