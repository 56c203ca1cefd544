// The requests a client makes on items: crafting and upkeep from the alchemy and
// smithing panels, the services of a trader's panel, and batches of item moves and
// uses. A client names items and inventories by id and sends its own prices, so
// every request is held to what its person may reach, what the partner offers and
// what the payer holds; nothing is made from nothing and no money appears.
#include "runtime/api/EngineApi.h"
#include "runtime/api/IItemDataRegistry.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"
#include "server/core/GameServer.h"
#include "server/core/ServerGlobals.h"
#include "server/items/Inventory.h"
#include "server/items/Item.h"
#include "server/items/ItemManager.h"
#include "server/rules/RecipeBits.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/world/Person.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// MoneyIn finds coins by this item name, while IsMoneyKind goes by the type in the item's record.
constexpr const char* MONEY_NAME = "MON_1_0_1";
constexpr const char* CHARGING_STONE = "RGT_1_0_3";
constexpr uint32_t CROSIER_CHARGES_WORD = 8;
// A record with this context has its destination replaced by the client's drop inventory.
constexpr uint32_t CONTEXT_DROP = 50;
// This context lets a record name a destination that does not exist yet, and it skips the check
// that the client may reach the destination.
constexpr uint32_t CONTEXT_NEW_PLACE = 52;
// The craft's share of what is missing per skill point; the product is formed
// wide and truncated, so a sum that would come out whole falls just short.
constexpr float CRAFT_FACTOR = 0.06f;

// These numbers arrive from the client and index the table in ServiceBit, so a change in their
// order needs the same change there.
enum ETradeService : int32_t
{
    SERVICE_REPAIR = 0,
    SERVICE_CHANGE = 1,
    SERVICE_IDENTIFY = 2,
    SERVICE_CHARGE = 3,
    SERVICE_TAKE_OFF_CURSE = 4,
};

// The bit of each service in a partner's offer (CPerson::GetTradeServices: change,
// repair, charging, identification, take_off_curse).
int32_t ServiceBit(int32_t service)
{
    // The offer numbers its services in another order than the requests do: repair is request 0
    // but bit 1, and charging is request 3 but bit 2. An unknown service yields 0, which matches
    // no offer, so RunTradeService refuses it.
    static constexpr int32_t BITS[5] = {1 << 1, 1 << 0, 1 << 3, 1 << 2, 1 << 4};
    return service >= 0 && service < 5 ? BITS[service] : 0;
}

// What is missing is taken wide: a saved image may hold any condition or charges,
// and 100 less a condition far below nothing is no int.
int32_t Gain(int64_t missing, int32_t skill)
{
    // With 50 missing and a skill of 10 the share is nominally 30, but 0.06f lies slightly below
    // 0.06, so the product is just under 30 and the result is 29.
    const long double product = static_cast<long double>(missing) * static_cast<long double>(CRAFT_FACTOR) *
                                static_cast<long double>(skill);
    if (product <= 0.0L)
        return 0;
    // The bound is tested before the cast because converting a floating value outside the range of
    // int is undefined.
    return product >= static_cast<long double>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(product);
}

// A missing inventory counts as holding nothing, so it can cover only a price of zero.
uint32_t MoneyIn(int32_t inventoryId)
{
    const CInventory* inventory = g_pItemManager->GetInventory(inventoryId);
    return inventory != nullptr ? inventory->CountItemsByName(MONEY_NAME) : 0;
}

// One piece of the item goes: a stack shrinks, a single item is deleted.
void ConsumeOne(CItem* item)
{
    // At a quantity of 2 the item stays with 1; at 1 or less it is deleted. The caller must not
    // use the pointer afterwards.
    if (item->m_quantity >= 2)
    {
        --item->m_quantity;
        return;
    }
    if (CInventory* holder = g_pItemManager->GetInventory(item->m_inventoryId))
        holder->DeleteItem(item->m_id);
}

// Whether the item record of the name is coins.
bool IsMoneyKind(const char* name)
{
    // Looking up a record means registering the name, so each successful Register is paired with
    // an UnregisterByIndex, and the type is read in between. Without a registry or a known name
    // the answer is false.
    IItemDataRegistry* registry = g_pEngine != nullptr ? g_pEngine->m_pItemData : nullptr;
    const int32_t index = registry != nullptr ? registry->Register(name, -1) : -1;
    if (index == -1)
        return false;
    const SItemRecord* record = registry->FindByIndex(index);
    const bool money = record != nullptr && record->m_type == T_MONEY;
    registry->UnregisterByIndex(index);
    return money;
}

int32_t MaxCharges(const CItem& item)
{
    return static_cast<int32_t>(item.m_kindWords[CROSIER_CHARGES_WORD]);
}
} // namespace

// The command's code picks the action: 0 and 1 craft by alchemy and smithing, 2 charges a staff, 3
// repairs with a material, 4 refills the stack in hand, and 5 closes the panel. The third work
// inventory is the crafting table; without it or the main inventory nothing is done, whatever the
// code.
void CGameServer::ExecuteAdvancedCommand(int32_t client, SAdvancedCommand* command)
{
    SClientSlot* slot = m_clients.Get(client);
    CPerson* person = ClientPerson(client);
    if (command == nullptr || person == nullptr || g_pItemManager == nullptr)
        return;
    const int32_t main = person->m_state.m_inventoryId;
    const int32_t table = slot->m_workInventories[2];
    CInventory* mainInventory = g_pItemManager->GetInventory(main);
    CInventory* tableInventory = g_pItemManager->GetInventory(table);
    if (mainInventory == nullptr || tableInventory == nullptr)
        return;
    // The ingredients must lie where the client may reach them: an id is only a
    // number the client chose.
    auto reachable = [&](int32_t itemId) -> CItem*
    {
        CItem* item = g_pItemManager->GetItem(itemId);
        return item != nullptr && MayReachInventory(client, item->m_inventoryId) ? item : nullptr;
    };
    // Coins are neither an ingredient nor a result: a craft would melt or mint them.
    auto ingredient = [&](int32_t itemId) -> CItem*
    {
        CItem* item = reachable(itemId);
        return item != nullptr && item->m_kind != T_MONEY ? item : nullptr;
    };
    const int32_t id = person->m_state.m_id;
    switch (command->m_code)
    {
    case 0:
    case 1:
    {
        // The same item may not fill both places: a single piece would be deleted by the first
        // ConsumeOne and then touched again by the second.
        CItem* first = ingredient(command->m_item1);
        CItem* second = ingredient(command->m_item2);
        if (first == nullptr || second == nullptr || first == second)
            return;
        const bool smith = command->m_code == 1;
        const char* name =
            g_pItemTechName != nullptr ? g_pItemTechName->GetNamePtr(command->m_result) : nullptr;
        // A result index without a name still yields a product, one of two fixed items, depending
        // on the craft.
        if (name == nullptr || name[0] == '\0')
            name = smith ? "GRB_1_0_1" : "GRB_1_0_2";
        // The name is copied so that it does not depend on the name table's storage while items
        // are deleted and created below.
        std::vector<char> kept(name, name + std::strlen(name) + 1);
        // This refusal must stand before the ingredients are consumed, so that a rejected result
        // costs the client nothing.
        if (IsMoneyKind(kept.data()))
            return;
        ConsumeOne(first);
        ConsumeOne(second);
        uint32_t quantity = 1;
        if (smith)
        {
            IItemDataRegistry* registry = g_pEngine != nullptr ? g_pEngine->m_pItemData : nullptr;
            const int32_t index = registry != nullptr ? registry->Register(kept.data(), -1) : -1;
            if (index == -1)
                return;
            if (const SItemRecord* record = registry->FindByIndex(index))
            {
                // Ammunition and throwable items come out as a full stack: arrows with a stack
                // limit of 20 give 20 pieces, while other smith's work gives one. The lower bound
                // of 1 covers a record whose limit is 0.
                const bool stacks = record->m_type == T_AMMO || record->m_type == T_BOLTS ||
                                    record->m_type == T_ARROWS || (record->m_flags & IF_THROWABLE) != 0;
                quantity = stacks ? std::max<uint32_t>(1, record->m_stackLimit) : 1;
            }
            // What still lies on the table goes to the main inventory first, so the product is
            // then added to a cleared table.
            g_pItemManager->MoveAllItems(table, main, 0);
            tableInventory->AddNewItem(kept.data(), nullptr, quantity);
            registry->UnregisterByIndex(index);
        }
        else
        {
            g_pItemManager->MoveAllItems(table, main, 0);
            tableInventory->AddNewItem(kept.data(), nullptr, quantity);
        }
        // A recipe outside its book is ignored: the bits lie inside the role data.
        LearnRecipe(person->m_role, smith ? RECIPES_SMITH : RECIPES_ALCHEMY, command->m_recipe);
        return;
    }
    case 2:
    {
        CItem* a = reachable(command->m_item1);
        CItem* b = reachable(command->m_item2);
        if (a == nullptr || b == nullptr || a == b)
            return;
        // The client may name staff and stone in either order, so the roles follow from the item
        // kinds. If both are staffs, no stone is found and the request ends below.
        CItem* staff = b->m_kind == T_CROSIER ? b : a->m_kind == T_CROSIER ? a : nullptr;
        CItem* stone = b->m_kind == T_REAGENT ? b : a->m_kind == T_REAGENT ? a : nullptr;
        int32_t stoneIndex = -1;
        // Not every reagent will do: the stone's index must be that of the charging stone's name.
        // A staff that is already full is refused here, before the stone is used up.
        if (staff == nullptr || stone == nullptr || staff == stone || g_pItemTechName == nullptr ||
            g_pItemTechName->GetId(CHARGING_STONE, &stoneIndex) == 0 || stone->m_techIndex != stoneIndex ||
            staff->m_charges >= MaxCharges(*staff) || g_pRoleSystem == nullptr)
            return;
        const int32_t maximum = MaxCharges(*staff);
        const int32_t gain =
            Gain(int64_t{maximum} - staff->m_charges, g_pRoleSystem->GetSkill(id, SKILL_ALCHEMY));
        // With a maximum of 50, 10 charges and a skill of 10, 40 are missing and the gain is 23,
        // which gives 33. The gain is capped before the addition so that a huge one cannot
        // overflow the sum. The stone is used up even when the gain is truncated to 0.
        staff->m_charges = std::min(maximum, staff->m_charges + std::min(gain, maximum));
        ConsumeOne(stone);
        return;
    }
    case 3:
    {
        CItem* a = reachable(command->m_item1);
        CItem* b = reachable(command->m_item2);
        if (a == nullptr || b == nullptr || a == b || g_pRoleSystem == nullptr)
            return;
        // Either item may be the material. If both are, the second one is used up and the first is
        // repaired.
        CItem* material = b->m_kind == T_MATERIAL ? b : a->m_kind == T_MATERIAL ? a : nullptr;
        if (material == nullptr)
            return;
        CItem* repaired = material == b ? a : b;
        // A material repairs only the items of its own group.
        if (repaired->m_soundGroup != material->m_soundGroup || repaired->m_condition >= 100)
            return;
        const int32_t gain =
            Gain(int64_t{100} - repaired->m_condition, g_pRoleSystem->GetSkill(id, SKILL_SMITH));
        // At condition 40 and skill 10, 60 is missing and the gain is 35, so the item ends at 75.
        // As with charging, the gain is capped before it is added, and the material goes whatever
        // the gain was.
        repaired->m_condition = std::min(100, repaired->m_condition + std::min(gain, 100));
        ConsumeOne(material);
        return;
    }
    case 4:
    {
        if (g_pRoleSystem == nullptr)
            return;
        // This action takes no item from the command: it starts from the weapon that the rules
        // object says is in hand.
        CItem* weapon = g_pItemManager->GetItem(g_pRoleSystem->GetWeaponInHand(id, -1));
        if (weapon == nullptr)
            return;
        // For a bow, crossbow or handgun the stack to fill is the item in the other hand. Any
        // other weapon is its own stack, and one with a limit below 2 has nothing to fill.
        CItem* stack = weapon;
        if (weapon->m_kind == T_BOW || weapon->m_kind == T_CROSSBOW || weapon->m_kind == T_HANDGUNS)
            stack = g_pItemManager->GetItem(g_pRoleSystem->GetOffHandItem(id, -1));
        else if (weapon->StackLimit() < 2)
            return;
        if (stack == nullptr || stack->m_quantity >= stack->StackLimit())
            return;
        int64_t need = stack->StackLimit() - stack->m_quantity;
        // Each round takes from the first matching item in the main inventory. With a limit of 20
        // and 5 in hand, stacks of 10 and 12 are used so: the first gives 10 and is deleted, the
        // second gives 5 and keeps 7. The loop ends when the need is met or no match is left.
        while (need > 0)
        {
            CItem* source = nullptr;
            mainInventory->ForEachItem(
                [&](CItem& item)
                {
                    // The stack itself is passed over, since it may lie in the same inventory and
                    // would otherwise feed itself.
                    if (source == nullptr && &item != stack && item.m_techIndex == stack->m_techIndex)
                        source = &item;
                });
            if (source == nullptr)
                break;
            const int32_t moved = static_cast<int32_t>(std::min<int64_t>(need, source->m_quantity));
            stack->m_quantity += moved;
            source->m_quantity -= moved;
            need -= moved;
            // An emptied source is deleted here, after the walk over the inventory has ended, so
            // the items are not changed while they are being visited.
            if (source->m_quantity <= 0)
                mainInventory->DeleteItem(source->m_id);
        }
        return;
    }
    case 5:
        // Closing clears the slot's open mark and frees the person's talk partner together.
        slot->m_objectOpen = 0;
        person->ReleaseTalkPartner();
        return;
    default:
        return;
    }
}

// The partner is worked out from the container the client has open, not named by the client. The
// payer's money is checked before any goods move or any service is done, and the payment itself
// comes last.
void CGameServer::RunTradeService(int32_t client, int32_t service, int32_t price)
{
    SClientSlot* slot = m_clients.Get(client);
    CPerson* person = ClientPerson(client);
    if (slot == nullptr || person == nullptr || g_pItemManager == nullptr)
        return;
    const int32_t partnerInventory = slot->m_openContainer;
    // The partner is the person trading from that inventory; a service it does not
    // offer is not given.
    const CPerson* partner = nullptr;
    // An id of -1 is excluded, because it would otherwise match a person who has no trading
    // inventory either. The person itself is excluded so that nobody trades with their own
    // inventory.
    for (int32_t id = m_objects.First(); id >= 0 && partner == nullptr; id = m_objects.Next(id))
    {
        const CPerson* candidate = CPerson::FromObject(m_objects.Get(id));
        if (candidate != nullptr && candidate != person && partnerInventory != -1 &&
            candidate->m_state.m_extraInventoryId == partnerInventory)
            partner = candidate;
    }
    if (partner == nullptr || (partner->GetTradeServices() & ServiceBit(service)) == 0)
        return;
    const int32_t main = person->m_state.m_inventoryId;
    if (service == SERVICE_CHANGE)
    {
        // The balance of a change may go either way; whoever pays must hold it.
        const bool partnerPays = price > 0;
        // The amount is negated as an unsigned number: -30 becomes 30, and the lowest int becomes
        // 2147483648, where a signed negation would overflow.
        const uint32_t amount =
            partnerPays ? static_cast<uint32_t>(price) : 0u - static_cast<uint32_t>(price);
        // Only coins in the payer's own inventory count here, not any that lie in the two work
        // inventories.
        if (MoneyIn(partnerPays ? partnerInventory : main) < amount)
            return;
        // The second work inventory holds what the person receives and the first what it gives.
        // Both are emptied in the same call that settles the balance.
        g_pItemManager->MoveAllItems(slot->m_workInventories[1], main, 0);
        g_pItemManager->MoveAllItems(slot->m_workInventories[0], partnerInventory, 0);
        if (partnerPays)
            g_pItemManager->TransferMoney(partnerInventory, main, amount);
        else
            g_pItemManager->TransferMoney(main, partnerInventory, amount);
        return;
    }
    // The other services are paid by the person: a negative price would be paid out.
    if (price < 0 || MoneyIn(main) < static_cast<uint32_t>(price))
        return;
    if (service == SERVICE_TAKE_OFF_CURSE)
    {
        const int32_t worn = person->m_role.m_words[ROLE_EQUIPMENT_INVENTORY];
        CInventory* wornInventory = g_pItemManager->GetInventory(worn);
        if (wornInventory == nullptr)
            return;
        // The ids are gathered first because a transfer takes the item out of the very inventory
        // being walked.
        std::vector<int32_t> cursed;
        wornInventory->ForEachItem(
            [&](CItem& item)
            {
                if ((item.m_flags & IF_CURSED) != 0)
                    cursed.push_back(item.m_id);
            });
        for (int32_t itemId : cursed)
            g_pItemManager->TransferItem(person->m_state.m_id, itemId, worn, main, 0, -1);
        // The price is for the service as a whole: it does not depend on how many cursed items
        // were found.
        g_pItemManager->TransferMoney(main, partnerInventory, static_cast<uint32_t>(price));
        return;
    }
    // The last branch below treats whatever is neither repair nor identification as charging, so
    // only the three expected services may pass.
    if (service != SERVICE_REPAIR && service != SERVICE_IDENTIFY && service != SERVICE_CHARGE)
        return;
    CInventory* serviced = g_pItemManager->GetInventory(slot->m_workInventories[0]);
    if (serviced == nullptr)
        return;
    // The service covers the whole first work inventory for one price. Charging fills staffs to
    // their maximum and leaves items of other kinds as they are.
    serviced->ForEachItem(
        [&](CItem& item)
        {
            if (service == SERVICE_REPAIR)
                item.m_condition = 100;
            else if (service == SERVICE_IDENTIFY)
                item.m_flags &= ~static_cast<uint32_t>(IF_UNIDENTIFIED);
            else if (item.m_kind == T_CROSIER)
                item.m_charges = MaxCharges(item);
        });
    g_pItemManager->TransferMoney(main, partnerInventory, static_cast<uint32_t>(price));
}

// One worn item is moved to the main inventory, and the price goes to the inventory the client has
// open. That inventory must exist, or nothing is moved.
void CGameServer::TakeOffAndPay(int32_t client, int32_t itemId, int32_t price)
{
    SClientSlot* slot = m_clients.Get(client);
    CPerson* person = ClientPerson(client);
    if (slot == nullptr || person == nullptr || g_pItemManager == nullptr)
        return;
    const int32_t worn = person->m_role.m_words[ROLE_EQUIPMENT_INVENTORY];
    const int32_t main = person->m_state.m_inventoryId;
    CInventory* wornInventory = g_pItemManager->GetInventory(worn);
    // A negative price read as the unsigned amount would be four billion; the
    // payer must hold the price before the item moves.
    if (wornInventory == nullptr || wornInventory->GetItem(itemId) == nullptr || price < 0 ||
        g_pItemManager->GetInventory(slot->m_openContainer) == nullptr ||
        MoneyIn(main) < static_cast<uint32_t>(price))
        return;
    // A transfer that reports 0 ends the request before the payment, so the person does not pay
    // for an item that stayed on.
    if (g_pItemManager->TransferItem(person->m_state.m_id, itemId, worn, main, 0, -1) == 0)
        return;
    g_pItemManager->TransferMoney(main, slot->m_openContainer, static_cast<uint32_t>(price));
}

// The data is a row of 17-byte records: item id at 0, quantity at 4, one context byte at 8, source
// at 9 and destination at 13. A refused record is skipped and the following ones still run, so a
// batch may be carried out in part.
void CGameServer::ExecuteItemTransaction(int32_t client, int32_t length, const uint8_t* data)
{
    SClientSlot* slot = m_clients.Get(client);
    if (slot == nullptr || length <= 0 || data == nullptr || g_pItemManager == nullptr)
        return;
    constexpr int32_t RECORD = 17;
    // Only whole records are read: 40 bytes hold two of them, and the last 6 bytes are ignored.
    for (int32_t at = 0; at + RECORD <= length; at += RECORD)
    {
        uint32_t itemId = 0;
        uint32_t quantity = 0;
        uint32_t from = 0;
        uint32_t to = 0;
        // The fields are copied out by memcpy because the packed records put them at odd
        // addresses.
        std::memcpy(&itemId, data + at, 4);
        std::memcpy(&quantity, data + at + 4, 4);
        uint32_t context = data[at + 8];
        std::memcpy(&from, data + at + 9, 4);
        std::memcpy(&to, data + at + 13, 4);
        const int32_t source = static_cast<int32_t>(from);
        int32_t destination = static_cast<int32_t>(to);
        CInventory* sourceInventory = g_pItemManager->GetInventory(source);
        // Records are checked one at a time against the present state, so an earlier move in the
        // batch can make a later record valid or invalid.
        if (source == destination || sourceInventory == nullptr ||
            (g_pItemManager->GetInventory(destination) == nullptr && context != CONTEXT_NEW_PLACE) ||
            sourceInventory->GetItem(static_cast<int32_t>(itemId)) == nullptr ||
            !MayReachInventory(client, source))
            continue;
        if (context == CONTEXT_DROP)
        {
            // The drop inventory is made on the first drop and kept in the slot, so later drops
            // join it.
            if (slot->m_dropInventory == -1)
                slot->m_dropInventory = g_pItemManager->CreateInventory();
            destination = slot->m_dropInventory;
            // The drop context is kept only for an item taken straight from the worn inventory;
            // from anywhere else the move runs with context 0.
            const CPerson* person = ClientPerson(client);
            if (person == nullptr || source != person->m_role.m_words[ROLE_EQUIPMENT_INVENTORY])
                context = 0;
        }
        // This check must follow the drop branch, because that branch replaces the destination and
        // the one actually used is what has to be reachable.
        if (context != CONTEXT_NEW_PLACE && !MayReachInventory(client, destination))
            continue;
        g_pItemManager->TransferItem(slot->m_personId, static_cast<int32_t>(itemId), source, destination,
                                     context, static_cast<int32_t>(quantity));
    }
    // The message is queued once per batch, even when some or all records were skipped. The client
    // gets it through PollActivizationMessages.
    slot->QueueActivization(ACT_TRANSACTION_DONE, -1);
}

// The records here are 13 bytes long: item id at 0, one context byte at 4, inventory id at 5 and
// target at 9. No closing message is queued, unlike after a batch of moves.
void CGameServer::ExecuteItemUsing(int32_t client, int32_t length, const uint8_t* data)
{
    SClientSlot* slot = m_clients.Get(client);
    if (slot == nullptr || length <= 0 || data == nullptr || g_pItemManager == nullptr ||
        g_pRoleSystem == nullptr)
        return;
    constexpr int32_t RECORD = 13;
    for (int32_t at = 0; at + RECORD <= length; at += RECORD)
    {
        uint32_t itemId = 0;
        uint32_t inventoryId = 0;
        uint32_t target = 0;
        std::memcpy(&itemId, data + at, 4);
        const uint32_t context = data[at + 4];
        std::memcpy(&inventoryId, data + at + 5, 4);
        std::memcpy(&target, data + at + 9, 4);
        const CInventory* inventory = g_pItemManager->GetInventory(static_cast<int32_t>(inventoryId));
        // The item must lie in the inventory the record names, and that inventory must be in the
        // client's reach. This is looked up anew for each record, so an item used up by an earlier
        // one is no longer found. The rules object is asked last, for an item known to exist.
        if (inventory == nullptr || inventory->GetItem(static_cast<int32_t>(itemId)) == nullptr ||
            !MayReachInventory(client, static_cast<int32_t>(inventoryId)) ||
            g_pRoleSystem->CanUseItem(slot->m_personId, static_cast<int32_t>(itemId)) == 0)
            continue;
        g_pItemManager->UseItem(client, slot->m_personId, static_cast<int32_t>(itemId),
                                static_cast<int32_t>(inventoryId), static_cast<int32_t>(target),
                                static_cast<int32_t>(context));
    }
}
