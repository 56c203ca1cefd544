// A client's item requests against a small world: a hero with its client, a
// trader offering every service, a stranger, a pile beside the hero and one far
// off. Each request of 12 bytes (operation, two item picks, a code or service, a
// recipe byte, a price or quantity, an inventory pick, a context) is a crafting
// command, a trade service, a paid taking-off, a transaction or a use; after each,
// the world's money must be what it was, else the target aborts.
#include "ServerItemFuzz.h"
#include "runtime/ByteReader.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ClientSlot.h"
#include "server/rules/ServerRoleSystem.h"
#include "server/world/Person.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
// Byte 0 picks the operation, 1 and 2 the items, 3 the code or service, 4 the recipe, 5 to 8 the
// price, 9 an inventory, 10 the context, and 11 a second inventory, the use target or the recipe's
// high byte. A tail shorter than 12 bytes is ignored.
constexpr std::size_t REQUEST_SIZE = 12;

// Walks every item slot rather than the known inventories, so money moved anywhere still counts.
// The 64-bit sum leaves room for many 32-bit quantities.
int64_t Money()
{
    int64_t sum = 0;
    for (int32_t id = 0; id < g_pItemManager->GetItemCapacity(); ++id)
        if (const CItem* item = g_pItemManager->GetItem(id); item != nullptr && item->m_kind == T_MONEY)
            sum += item->m_quantity;
    return sum;
}

// Every person of the world has the skills the crafting requests lean on.
CPerson* AddPerson(CGameServer& server, int32_t cellX, int32_t cellY)
{
    return itemfuzz::AddPerson(server, cellX, cellY, {{SKILL_ALCHEMY, 7}, {SKILL_SMITH, 12}});
}
} // namespace

using itemfuzz::AddPile;
using itemfuzz::Fill;
using itemfuzz::ItemIds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    itemfuzz::SItemServer& bound = itemfuzz::Bound();
    static bool defined = false;
    // The bound world outlives a single input, so the item kinds are defined on the first call
    // only, while persons, piles and stacks are built anew for each input.
    if (!defined)
    {
        bound.world.Define("MON_1_0_1", 20, T_MONEY, 100000);
        bound.world.Define("RGT_1_0_3", 21, T_REAGENT, 10);
        bound.world.Define("ITEM_IRON", 22, T_MATERIAL, 10);
        bound.world.Define("GRB_1_0_2", 23, T_POTIONS, 10);
        bound.world.Define("GRB_1_0_1", 24, T_ARROWS, 20);
        defined = true;
    }
    CGameServer& server = *g_pGameServer;
    CPerson* hero = AddPerson(server, 10, 10);
    CPerson* trader = AddPerson(server, 11, 10);
    CPerson* stranger = AddPerson(server, 10, 11);
    if (hero == nullptr || trader == nullptr || stranger == nullptr)
        std::abort();
    for (int32_t& offered : trader->m_tradePanel)
        offered = 1;
    auto* slot = new SClientSlot;
    slot->m_personId = hero->m_state.m_id;
    for (int32_t& work : slot->m_workInventories)
        work = g_pItemManager->CreateInventory();
    if (!server.Clients().Put(0, slot))
        std::abort();
    const int32_t nearPile = AddPile(server, 14, 10);
    const int32_t farPile = AddPile(server, 40, 40);
    const int32_t worn = hero->m_role.m_words[ROLE_EQUIPMENT_INVENTORY];
    const int32_t main = hero->m_state.m_inventoryId;
    Fill(main, "MON_1_0_1", 300);
    Fill(main, "RGT_1_0_3", 4);
    Fill(main, "ITEM_IRON", 3);
    Fill(main, "ITEM_CROSIER", 1);
    Fill(main, "ITEM_ARROW", 7);
    Fill(worn, "ITEM_CURSED", 1, WP_WEAPON_2);
    Fill(worn, "ITEM_SWORD", 1, WP_WEAPON_1);
    Fill(slot->m_workInventories[0], "ITEM_SWORD", 1);
    Fill(trader->m_state.m_extraInventoryId, "MON_1_0_1", 200);
    Fill(stranger->m_state.m_inventoryId, "MON_1_0_1", 50);
    Fill(nearPile, "RGT_1_0_3", 2);
    Fill(farPile, "MON_1_0_1", 9);
    slot->m_openContainer = trader->m_state.m_extraInventoryId;
    // The closing -1 lets a request name no inventory: with ten entries, byte 19 gives 19 % 10 =
    // 9, the -1.
    const int32_t inventories[] = {main,     worn,     slot->m_workInventories[0], slot->m_workInventories[1],
                                   slot->m_workInventories[2], stranger->m_state.m_inventoryId,
                                   trader->m_state.m_extraInventoryId, nearPile, farPile, -1};
    constexpr uint32_t INVENTORY_COUNT = sizeof(inventories) / sizeof(inventories[0]);
    // Taken after the last fill, since every later sum is compared with it.
    const int64_t start = Money();

    for (std::size_t at = 0; at + REQUEST_SIZE <= size; at += REQUEST_SIZE)
    {
        const uint8_t* request = data + at;
        // Listed afresh for each request because the one before may have created or used up items.
        // With no items left, the raw byte serves as the id, which also avoids a modulo by zero.
        const std::vector<int32_t> ids = ItemIds();
        const int32_t item1 = ids.empty() ? request[1] : ids[request[1] % ids.size()];
        const int32_t item2 = ids.empty() ? request[2] : ids[request[2] % ids.size()];
        // Any 32-bit value gets through, negatives included: four bytes of 0xFF make -1.
        const int32_t price = static_cast<int32_t>(LoadU32(request + 5));
        const int32_t inventory = inventories[request[9] % INVENTORY_COUNT];
        switch (request[0] % 5)
        {
        case 0:
        {
            // Byte 4 does double duty: it is the low half of the last field, and its top bit picks
            // client 1, for which no slot is put here. With byte 4 = 0x81 and byte 11 = 0x01,
            // client 1 sends 0x0181 = 385.
            SAdvancedCommand command{request[3] % 7, item1, item2, static_cast<int8_t>(request[10]),
                                     static_cast<int16_t>(request[4] | (request[11] << 8))};
            server.ExecuteAdvancedCommand(request[4] & 0x80 ? 1 : 0, &command);
            break;
        }
        case 1:
            server.RunTradeService(0, request[3] % 6, price);
            break;
        case 2:
            server.TakeOffAndPay(0, item1, price);
            break;
        case 3:
        {
            // Packed without padding: item at 0, quantity at 4, context at 8, the inventories at 9
            // and 13, 17 bytes in all. The last two are unaligned, hence memcpy.
            uint8_t record[17];
            std::memcpy(record, &item1, 4);
            std::memcpy(record + 4, &price, 4);
            record[8] = request[10];
            std::memcpy(record + 9, &inventory, 4);
            const int32_t to = inventories[request[11] % INVENTORY_COUNT];
            std::memcpy(record + 13, &to, 4);
            server.ExecuteItemTransaction(0, 17, record);
            break;
        }
        default:
        {
            uint8_t record[13];
            std::memcpy(record, &item1, 4);
            record[4] = request[10];
            std::memcpy(record + 5, &inventory, 4);
            const int32_t target = request[11] & 1 ? hero->m_state.m_id : -1;
            std::memcpy(record + 9, &target, 4);
            server.ExecuteItemUsing(0, 13, record);
            break;
        }
        }
        // Checked after every request, so the abort points at the one that changed the sum and a
        // later request cannot even it out.
        if (Money() != start)
            std::abort();
    }

    server.Clients().DeleteAll();
    // Asks for the first object again after each removal, so the loop never steps on from an id
    // that is gone.
    for (int32_t id = server.Objects().First(); id >= 0; id = server.Objects().First())
        server.Objects().Remove(id);
    g_pItemManager->Reset();
    if (g_pRoleSystem != nullptr)
        g_pRoleSystem->Reset();
    // The count is divided by 4 to get words; the extra one keeps the buffer from being empty when
    // there is nothing to report.
    std::vector<uint32_t> zombies(static_cast<std::size_t>(g_pItemManager->GetItemZombies(nullptr) / 4) + 1);
    for (int i = 0; i < 2; ++i)
    {
        // The clock is moved on before each pass and is not set back, so it keeps growing from
        // input to input.
        g_frameTime += 2000;
        g_pItemManager->GetItemZombies(zombies.data());
    }
    return 0;
}
