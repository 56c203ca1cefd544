// Batches of item requests on a small world: a hero with its client, a follower,
// a stranger, another client's person, a pile beside the hero and one far off.
// Each request of 9 bytes (operation, item, source, destination, context, i32
// quantity) is one transaction, move of everything, move by name, payment,
// client's take-all or split and merge; after each, every kind's total must be
// what it was and every stack within 1 and its limit, else the target aborts.
#include "ServerItemFuzz.h"
#include "runtime/ByteReader.h"
#include "runtime/Random.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ClientSlot.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/world/Person.h"

#include <cstdlib>
#include <map>
#include <vector>

namespace
{
// Sets up a small item world, reads the input as fixed-size records that each become one call into
// the item manager or the server, and compares the item totals after each call. Totals() gives
// both the baseline and the later figures, and aborts by itself on a badly formed stack. The item
// server outlives a single input, so its kinds are defined once, while persons, clients, piles and
// items are made anew. The clean-up at the end therefore has to run before the next input.
constexpr std::size_t REQUEST_SIZE = 9;

// Work and drop areas get real inventories, because Totals() aborts on an item whose inventory
// cannot be found. Returns null when Put refuses the client number.
SClientSlot* AddClient(CGameServer& server, int32_t client, const CPerson& person)
{
    auto* slot = new SClientSlot;
    slot->m_personId = person.m_state.m_id;
    for (int32_t& work : slot->m_workInventories)
        work = g_pItemManager->CreateInventory();
    slot->m_dropInventory = g_pItemManager->CreateInventory();
    return server.Clients().Put(client, slot) ? slot : nullptr;
}

// Every piece by kind; a stack out of its bounds or outside any inventory aborts.
std::map<int32_t, int64_t> Totals()
{
    std::map<int32_t, int64_t> totals;
    // Goes through every id below the capacity, since ids in use may have gaps; a free id gives
    // null and is skipped.
    for (int32_t id = 0; id < g_pItemManager->GetItemCapacity(); ++id)
    {
        const CItem* item = g_pItemManager->GetItem(id);
        if (item == nullptr)
            continue;
        if (item->m_quantity < 1 || item->m_quantity > item->StackLimit() ||
            g_pItemManager->GetInventory(item->m_inventoryId) == nullptr)
            std::abort();
        // A kind with no pieces left gets no entry, so comparing two maps also shows a kind that
        // vanished or newly appeared.
        totals[item->m_techIndex] += item->m_quantity;
    }
    return totals;
}

// Every person of the world has the skills the taking and naming requests lean on.
CPerson* AddPerson(CGameServer& server, int32_t cellX, int32_t cellY)
{
    return itemfuzz::AddPerson(server, cellX, cellY, {{SKILL_STEAL, 12}, {SKILL_IDENTIFY, 9}});
}
} // namespace

using itemfuzz::AddPile;
using itemfuzz::Fill;
using itemfuzz::ItemIds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    itemfuzz::SItemServer& bound = itemfuzz::Bound();
    static bool defined = false;
    // The bound world is kept from one input to the next, so these kinds are defined on the first
    // call only.
    if (!defined)
    {
        bound.world.Define("MON_1_0_1", 20, T_MONEY, 100000);
        bound.world.Define("ITEM_BOW", 21, T_BOW);
        bound.world.Define("ITEM_POTION", 22, T_POTIONS, 10);
        bound.world.Define("ITEM_RELIC", 23, T_QUEST_ITEM);
        defined = true;
    }
    CGameServer& server = *g_pGameServer;
    CPerson* hero = AddPerson(server, 10, 10);
    CPerson* follower = AddPerson(server, 11, 10);
    CPerson* stranger = AddPerson(server, 10, 11);
    CPerson* other = AddPerson(server, 12, 12);
    // A world that is not complete stops the run here, as every later step uses these persons
    // without checking them again.
    if (hero == nullptr || follower == nullptr || stranger == nullptr || other == nullptr)
        std::abort();
    follower->m_leaderId = hero->m_state.m_id;
    SClientSlot* slot = AddClient(server, 0, *hero);
    AddClient(server, 1, *other);
    const int32_t nearPile = AddPile(server, 14, 10);
    const int32_t farPile = AddPile(server, 40, 40);
    const int32_t worn = hero->m_role.m_words[ROLE_EQUIPMENT_INVENTORY];
    Fill(hero->m_state.m_inventoryId, "ITEM_ARROW", 17);
    Fill(hero->m_state.m_inventoryId, "ITEM_ARROW", 20);
    Fill(hero->m_state.m_inventoryId, "MON_1_0_1", 300);
    Fill(hero->m_state.m_inventoryId, "ITEM_POTION", 4);
    Fill(hero->m_state.m_inventoryId, "ITEM_AMULET", 1);
    Fill(worn, "ITEM_BOW", 1, WP_WEAPON_1);
    Fill(worn, "ITEM_ARROW", 9, WP_OFFHAND_1);
    Fill(worn, "ITEM_CURSED", 1, WP_WEAPON_2);
    Fill(follower->m_state.m_inventoryId, "ITEM_SWORD", 1);
    Fill(stranger->m_state.m_inventoryId, "MON_1_0_1", 50);
    Fill(stranger->m_state.m_inventoryId, "ITEM_RELIC", 1);
    Fill(other->m_state.m_inventoryId, "ITEM_CROSIER", 1);
    Fill(nearPile, "ITEM_POTION", 10);
    Fill(farPile, "ITEM_ARROW", 5);
    slot->m_openContainer = nearPile;
    // Requests pick from this table by remainder, so each byte value gives a valid index. With its
    // 12 entries a byte of 14 gives index 2, the worn inventory, and a byte of 11 gives the
    // closing -1, which names no inventory.
    const int32_t inventories[] = {hero->m_state.m_inventoryId,
                                   hero->m_state.m_extraInventoryId,
                                   worn,
                                   slot->m_workInventories[0],
                                   slot->m_workInventories[2],
                                   slot->m_dropInventory,
                                   follower->m_state.m_inventoryId,
                                   stranger->m_state.m_inventoryId,
                                   other->m_state.m_inventoryId,
                                   nearPile,
                                   farPile,
                                   -1};
    constexpr uint32_t INVENTORY_COUNT = sizeof(inventories) / sizeof(inventories[0]);
    // The baseline must be taken after the last Fill and before the first request; an item added
    // later would make the first comparison fail.
    const std::map<int32_t, int64_t> start = Totals();
    // Seeding from the input makes a run repeatable. The same byte is also the operation of the
    // first request.
    SeedRandom(size > 0 ? data[0] : 0);

    // A remainder shorter than a whole request is ignored: 20 bytes make two requests and leave 2
    // bytes unread.
    for (std::size_t at = 0; at + REQUEST_SIZE <= size; at += REQUEST_SIZE)
    {
        const uint8_t* request = data + at;
        // The list is fetched again for each request, because the one before may have split,
        // merged or removed stacks. When it is empty the raw byte serves as the item id, which
        // also avoids a remainder by zero.
        const std::vector<int32_t> ids = ItemIds();
        const int32_t item = ids.empty() ? request[1] : ids[request[1] % ids.size()];
        const int32_t from = inventories[request[2] % INVENTORY_COUNT];
        const int32_t to = inventories[request[3] % INVENTORY_COUNT];
        const uint32_t context = request[4];
        // All 32 bits are used and the cast keeps the sign, so bytes of ff ff ff ff ask for a
        // quantity of -1.
        const int32_t quantity = static_cast<int32_t>(LoadU32(request + 5));
        const int32_t heroId = hero->m_state.m_id;
        switch (request[0] % 6)
        {
        case 0:
            // The destination byte does double duty: its top bit replaces the hero by -1 as the
            // one who acts. 0x80 is 128, and 128 % 12 is 8, so it means a move into the other
            // client's inventory with no person named.
            g_pItemManager->TransferItem(request[3] & 0x80 ? -1 : heroId, item, from, to, context, quantity);
            break;
        case 1:
            g_pItemManager->MoveAllItems(from, to, static_cast<int32_t>(context));
            break;
        case 2:
        {
            const CItem* named = g_pItemManager->GetItem(item);
            // The name comes from the chosen item's kind, so it is one the world knows; the arrow
            // stands in when the id holds no item.
            const char* name =
                named != nullptr ? g_pItemTechName->GetNamePtr(named->m_techIndex) : "ITEM_ARROW";
            g_pItemManager->TransferItemsByName(name, from, to, quantity);
            break;
        }
        case 3:
            g_pItemManager->TransferMoney(from, to, static_cast<uint32_t>(quantity));
            break;
        case 4:
            // The lowest bit of the context byte picks client 0 or 1, and the whole byte is passed
            // on as the last argument too: 7 means client 1 with 7.
            server.TransferAll(request[4] & 1, from, to, static_cast<int32_t>(context));
            break;
        default:
        {
            // Here the destination is an item id, not an inventory. Bytes from 0xf0 up give -1,
            // and so does an empty list; the others pick by remainder, so the target can be the
            // very item being moved.
            const int32_t target =
                request[3] >= 0xf0 ? -1 : (ids.empty() ? -1 : ids[request[3] % ids.size()]);
            g_pItemManager->TransferItem(heroId, item, from, target, 52, quantity);
            break;
        }
        }
        // Requests may be refused or carried out in part, but none may create or destroy pieces,
        // so the totals are held against the start and not against the previous request.
        if (Totals() != start)
            std::abort();
    }

    server.Clients().DeleteAll();
    // First() is asked again after each removal, as the id just used is no longer there to step on
    // from; a negative id ends the loop.
    for (int32_t id = server.Objects().First(); id >= 0; id = server.Objects().First())
        server.Objects().Remove(id);
    g_pItemManager->Reset();
    if (g_pRoleSystem != nullptr)
        g_pRoleSystem->Reset();
    // The removed ids age out, as the frames of a game would let them.
    std::vector<uint32_t> zombies(static_cast<std::size_t>(g_pItemManager->GetItemZombies(nullptr) / 4) + 1);
    // Each round moves the clock on by 2000 and collects the ids again. The buffer was sized by
    // the call with null, its result divided by 4 to count uint32_t elements, with one element
    // added so that it is never empty.
    for (int i = 0; i < 2; ++i)
    {
        g_frameTime += 2000;
        g_pItemManager->GetItemZombies(zombies.data());
    }
    return 0;
}
