// A client's requests on items against a hero and a trader: a service is given
// only when the trader offers it and the payer holds the price, a negative price
// is refused, the world's money is the same before and after every request, a
// recipe outside its book sets no bit, and a staff charges by the craft's factor.
#include "ItemPersonFixture.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/RecipeBits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace persontest;

namespace
{
constexpr int32_t HERO = 0;
constexpr int32_t TRADER = 1;
constexpr int32_t MONEY = 11;

class ClientRequestsTest : public itemtest::ItemPersonTest
{
  protected:
    void SetUp() override
    {
        ItemPersonTest::SetUp();
        m_items.Define("MON_1_0_1", MONEY, T_MONEY, 100000);
        m_items.Define("ITEM_SWORD_SHORT", 5, T_SWORD, 1);
        m_items.Define("ITEM_CROSIER_FIRE", 6, T_CROSIER, 1);
        m_items.Define("RGT_1_0_3", 7, T_REAGENT, 10);
        m_items.Define("GRB_1_0_2", 8, T_POTIONS, 10);
        EnterTown({Placement("guard", 2, 2), Placement("guard", 3, 2)});
        ASSERT_EQ(Server().ClientConnect(0, "Bo", "10.0.0.7"), 1);
        ASSERT_TRUE(Server().Clients().SetPersonId(0, HERO));
        SClientSlot& slot = Slot();
        for (int32_t& work : slot.m_workInventories)
            work = Items().CreateInventory();
        CPerson* trader = Person(TRADER);
        if (trader->m_state.m_extraInventoryId == -1)
            trader->m_state.m_extraInventoryId = Items().CreateInventory();
        slot.m_openContainer = trader->m_state.m_extraInventoryId;
        Give(Main(), "MON_1_0_1", 25);
        Give(slot.m_openContainer, "MON_1_0_1", 40);
    }
    SClientSlot& Slot() { return *Server().Clients().Get(0); }
    int32_t Main() { return Person(HERO)->m_state.m_inventoryId; }
    int64_t Money(int32_t inventory)
    {
        const CInventory* held = Items().GetInventory(inventory);
        return held != nullptr ? held->CountItemsByName("MON_1_0_1") : 0;
    }
    int64_t WorldMoney()
    {
        int64_t sum = 0;
        for (int32_t id = 0; id < Items().GetItemCapacity(); ++id)
            if (const CItem* item = Items().GetItem(id); item != nullptr && item->m_techIndex == MONEY)
                sum += item->m_quantity;
        return sum;
    }
};

TEST_F(ClientRequestsTest, AServiceIsGivenOnlyWhenOfferedAndPaidAndNoMoneyAppears)
{
    struct SCase
    {
        const char* what;
        int32_t offered; // index into the trader's panel (change, repair, ...), -1 none
        int32_t service;
        int32_t price;
        bool given;
        int64_t heroPays;
    } cases[] = {
        {"repair, paid", 1, 0, 10, true, 10},
        {"repair, not offered", 0, 0, 10, false, 0},
        {"repair at a negative price", 1, 0, -10, false, 0},
        {"repair beyond the hero's purse", 1, 0, 26, false, 0},
        {"identification, paid", 3, 2, 5, true, 5},
        {"charging offered as identification", 3, 3, 5, false, 0},
        {"change: the trader pays 30", 0, 1, 30, true, -30},
        {"change: the trader pays more than it holds", 0, 1, 41, false, 0},
        {"change: the hero pays 20", 0, 1, -20, true, 20},
        {"change: the hero pays more than it holds", 0, 1, -26, false, 0},
        {"change: INT_MIN", 0, 1, INT32_MIN, false, 0},
        {"an unknown service", 1, 9, 1, false, 0},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPerson* trader = Person(TRADER);
        std::memset(trader->m_tradePanel, 0, sizeof trader->m_tradePanel);
        if (c.offered >= 0)
            trader->m_tradePanel[c.offered] = 1;
        CInventory* table = Items().GetInventory(Slot().m_workInventories[0]);
        table->DeleteAllItems();
        const int32_t sword = Give(Slot().m_workInventories[0], "ITEM_SWORD_SHORT");
        Items().GetItem(sword)->m_condition = 40;
        Items().GetItem(sword)->m_flags |= IF_UNIDENTIFIED;
        const int64_t world = WorldMoney();
        const int64_t hero = Money(Main());
        const uint32_t swords = Items().GetInventory(Slot().m_openContainer)->CountItemsByName("ITEM_SWORD_SHORT");
        Server().RunTradeService(0, c.service, c.price);
        EXPECT_EQ(WorldMoney(), world);
        EXPECT_EQ(hero - Money(Main()), c.heroPays);
        const CItem* item = Items().GetItem(sword);
        if (c.service == 0)
        {
            EXPECT_EQ(item->m_condition, c.given ? 100 : 40);
        }
        if (c.service == 2)
        {
            EXPECT_EQ((item->m_flags & IF_UNIDENTIFIED) == 0, c.given);
        }
        if (c.service != 1)
        {
            EXPECT_NE(item, nullptr);
        }
        if (c.service == 1)
        {
            EXPECT_EQ(Items().GetInventory(Slot().m_openContainer)->CountItemsByName("ITEM_SWORD_SHORT"),
                      swords + (c.given ? 1u : 0u));
        }
        // The purses back as they were for the next case.
        if (Money(Main()) > 25)
            Items().TransferMoney(Main(), Slot().m_openContainer, static_cast<uint32_t>(Money(Main()) - 25));
        else if (Money(Main()) < 25)
            Items().TransferMoney(Slot().m_openContainer, Main(), static_cast<uint32_t>(25 - Money(Main())));
    }
}

TEST_F(ClientRequestsTest, TakingOffAWornItemIsPaidByAHeroWhoHoldsThePrice)
{
    const int32_t worn = Person(HERO)->m_role.m_words[ROLE_EQUIPMENT_INVENTORY];
    ASSERT_NE(Items().GetInventory(worn), nullptr);
    const int32_t ring = Give(worn, "ITEM_SWORD_SHORT");
    const int64_t world = WorldMoney();
    for (int32_t price : {-1, 26})
    {
        SCOPED_TRACE(price);
        Server().TakeOffAndPay(0, ring, price);
        EXPECT_EQ(Items().GetItem(ring)->m_inventoryId, worn);
        EXPECT_EQ(Money(Main()), 25);
    }
    const uint32_t carried = Items().GetInventory(Main())->CountItemsByName("ITEM_SWORD_SHORT");
    Server().TakeOffAndPay(0, ring, 7);
    EXPECT_EQ(Items().GetInventory(worn)->GetItem(ring), nullptr);
    EXPECT_EQ(Items().GetInventory(Main())->CountItemsByName("ITEM_SWORD_SHORT"), carried + 1);
    EXPECT_EQ(Money(Main()), 18);
    EXPECT_EQ(WorldMoney(), world);
    Server().TakeOffAndPay(3, ring, 0); // a free slot
}

TEST_F(ClientRequestsTest, ARecipeOutsideItsBookSetsNoBitAndAStaffChargesByTheFactor)
{
    for (int32_t recipe : {-2, -32768, 48, 47})
    {
        SCOPED_TRACE(recipe);
        const SRoleData before = Person(HERO)->m_role;
        const int32_t a = Give(Main(), "RGT_1_0_3");
        const int32_t b = Give(Main(), "ITEM_SWORD_SHORT");
        SAdvancedCommand command{0, a, b, -1, recipe};
        Server().ExecuteAdvancedCommand(0, &command);
        const SRoleData& after = Person(HERO)->m_role;
        if (recipe == 47)
        {
            EXPECT_TRUE(HasRecipe(after, RECIPES_ALCHEMY, 47));
        }
        else
        {
            EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
        }
        EXPECT_EQ(Items().GetInventory(Slot().m_workInventories[2])->CountItemsByName("GRB_1_0_2"), 1u);
    }

    // Coins are neither melted as an ingredient nor minted as a result.
    const int64_t world = WorldMoney();
    int32_t purse = -1;
    Items().GetInventory(Main())->ForEachItem(
        [&](CItem& item)
        {
            if (item.m_techIndex == MONEY)
                purse = item.m_id;
        });
    const int32_t herb = Give(Main(), "RGT_1_0_3");
    SAdvancedCommand melt{0, purse, herb, -1, -1};
    Server().ExecuteAdvancedCommand(0, &melt);
    SAdvancedCommand mint{1, herb, Give(Main(), "ITEM_SWORD_SHORT"), MONEY, -1};
    Server().ExecuteAdvancedCommand(0, &mint);
    EXPECT_EQ(WorldMoney(), world);
    EXPECT_NE(Items().GetItem(herb), nullptr);

    // 20 missing charges at skill 5: 20 x 0.06f x 5 is just below 6.
    const int32_t staff = Give(Main(), "ITEM_CROSIER_FIRE");
    Items().GetItem(staff)->m_kindWords[8] = 20;
    Items().GetItem(staff)->m_charges = 0;
    Person(HERO)->m_role.m_words[ROLE_SKILLS + int32_t{SKILL_ALCHEMY}] = 5;
    const int32_t stone = Give(Main(), "RGT_1_0_3", 2);
    const int32_t stones = Items().GetItem(stone)->m_quantity;
    SAdvancedCommand charge{2, staff, stone, -1, -1};
    Server().ExecuteAdvancedCommand(0, &charge);
    EXPECT_EQ(Items().GetItem(staff)->m_charges, 5);
    EXPECT_EQ(Items().GetItem(stone)->m_quantity, stones - 1);

    // Ingredients the client cannot reach are not used.
    const int32_t far = Items().CreateInventory();
    const int32_t foreign = Give(far, "RGT_1_0_3", 2);
    SAdvancedCommand stolen{2, staff, foreign, -1, -1};
    Server().ExecuteAdvancedCommand(0, &stolen);
    EXPECT_EQ(Items().GetItem(foreign)->m_quantity, 2);
    EXPECT_EQ(Items().GetItem(staff)->m_charges, 5);
}

TEST_F(ClientRequestsTest, ATransactionBatchMovesWholeRecordsFromReachableInventoriesAndSaysItIsDone)
{
    const int32_t table = Slot().m_workInventories[0];
    const int32_t far = Items().CreateInventory();
    const int32_t mine = Give(Main(), "ITEM_SWORD_SHORT");
    const int32_t theirs = Give(far, "ITEM_SWORD_SHORT");
    uint8_t data[40] = {};
    auto record = [&](int at, int32_t item, int32_t from, int32_t to)
    {
        const uint32_t words[2] = {static_cast<uint32_t>(item), 1};
        std::memcpy(data + at, words, 8);
        data[at + 8] = 0;
        std::memcpy(data + at + 9, &from, 4);
        std::memcpy(data + at + 13, &to, 4);
    };
    record(0, mine, Main(), table);
    record(17, theirs, far, table);
    Server().ExecuteItemTransaction(0, 40, data);
    EXPECT_EQ(Items().GetInventory(Main())->GetItem(mine), nullptr);
    EXPECT_EQ(Items().GetInventory(table)->CountItemsByName("ITEM_SWORD_SHORT"), 1u);
    EXPECT_NE(Items().GetInventory(far)->GetItem(theirs), nullptr);
    EXPECT_EQ(Slot().m_activizationTypes[0], ACT_TRANSACTION_DONE);
}
} // namespace
