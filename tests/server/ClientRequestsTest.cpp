// A client's requests on items against a hero and a trader: a service is given
// only when the trader offers it and the payer holds the price, a negative price
// is refused, the world's money is the same before and after every request, a
// recipe outside its book sets no bit, a staff charges and an item is repaired by
// the craft's factor, smithing spends its ingredients even when it makes nothing,
// a reload fills the stack in hand, and a use batch uses only whole records.
#include "ItemPersonFixture.h"
#include "runtime/CVarList.h"
#include "runtime/api/ItemSpecials.h"
#include "runtime/api/RoleWords.h"
#include "server/core/ServerGlobals.h"
#include "server/rules/RecipeBits.h"
#include "server/rules/ServerRoleSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace persontest;

namespace
{
// The ids of the two persons every test works with. MONEY, ARROWS and GHOST below are tech
// indexes, and they must agree with the numbers given to Define and Add in SetUp.
constexpr int32_t HERO = 0;
constexpr int32_t TRADER = 1;
constexpr int32_t MONEY = 11;
constexpr int32_t ARROWS = 12;
constexpr int32_t GHOST = 21;

class ClientRequestsTest : public itemtest::ItemPersonTest
{
  protected:
    // Gives each test the same start: client 0 plays the hero, its work inventories exist, and the
    // trader's extra inventory is the open container. The hero holds 25 coins and the trader 40,
    // and the price limits in the tests rest on these two sums.
    void SetUp() override
    {
        ItemPersonTest::SetUp();
        // The last number of each definition is the largest stack. The reload and smithing tests
        // depend on it: a quiver fills to 25, darts to 10, and a sword stays single.
        m_items.Define("MON_1_0_1", MONEY, T_MONEY, 100000);
        m_items.Define("ITEM_SWORD_SHORT", 5, T_SWORD, 1);
        m_items.Define("ITEM_CROSIER_FIRE", 6, T_CROSIER, 1);
        m_items.Define("RGT_1_0_3", 7, T_REAGENT, 10);
        m_items.Define("GRB_1_0_2", 8, T_POTIONS, 10);
        m_items.Define("GRB_1_0_1", 9, T_GARBAGE, 1);
        m_items.Define("ARR_1_0_1", 12, T_ARROWS, 25);
        m_items.Define("ITEM_BOW", 13, T_BOW, 1);
        m_items.Define("ITEM_DART", 14, T_SWORD, 10, IF_THROWABLE);
        m_items.Define("MAT_1_0_1", 15, T_MATERIAL, 10);
        m_items.Define("ITEM_POTION_HEAL", 16, T_POTIONS, 10);
        // A tech name whose item record the host cannot find.
        m_items.m_techNames->Add("ITEM_LOST", GHOST);
        EnterTown({Placement("guard", 2, 2), Placement("guard", 3, 2)});
        ASSERT_EQ(Server().ClientConnect(0, "Bo", "10.0.0.7"), 1);
        ASSERT_TRUE(Server().Clients().SetPersonId(0, HERO));
        SClientSlot& slot = Slot();
        for (int32_t& work : slot.m_workInventories)
            work = Items().CreateInventory();
        CPerson* trader = Person(TRADER);
        if (trader->m_state.m_extraInventoryId == -1)
            trader->m_state.m_extraInventoryId = Items().CreateInventory();
        // With this container open, the trader's goods and purse are within the client's reach. An
        // inventory that is neither this one, nor the hero's, nor a work inventory counts as out
        // of reach in the tests below.
        slot.m_openContainer = trader->m_state.m_extraInventoryId;
        Give(Main(), "MON_1_0_1", 25);
        Give(slot.m_openContainer, "MON_1_0_1", 40);
    }
    SClientSlot& Slot() { return *Server().Clients().Get(0); }
    int32_t Main() { return Person(HERO)->m_state.m_inventoryId; }
    // An inventory that does not exist counts as an empty purse here, while Count below needs one
    // that exists.
    int64_t Money(int32_t inventory)
    {
        const CInventory* held = Items().GetInventory(inventory);
        return held != nullptr ? held->CountItemsByName("MON_1_0_1") : 0;
    }
    // The id of the worn items' inventory is kept in the role's words, not in the person's state
    // like the bag's.
    int32_t Worn() { return Person(HERO)->m_role.m_words[ROLE_EQUIPMENT_INVENTORY]; }
    uint32_t Count(int32_t inventory, const char* name)
    {
        return Items().GetInventory(inventory)->CountItemsByName(name);
    }
    // Through the rules object, which holds the person it last read.
    void SetSkill(ESkill skill, int32_t value)
    {
        // Works on a copy and hands the whole role back, so the other words keep their values and
        // only the one skill changes.
        SRoleData role = Person(HERO)->m_role;
        role.m_words[ROLE_SKILLS + int32_t{skill}] = value;
        g_pRoleSystem->SetRoleData(HERO, &role);
    }
    // Walks over all item ids rather than chosen inventories, so coins moved from one purse to
    // another leave the sum unchanged, while coins made or lost anywhere change it.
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
        // Service numbers do not follow the panel's order: repair is service 0 at panel index 1,
        // change is service 1 at index 0, and identification is service 2 at index 3.
        int32_t service;
        // For a change the sign gives the direction: above zero the trader pays the hero, below
        // zero the hero pays. For other services a price below zero is refused. The refused sums
        // lie one past each purse, 26 against 25 and 41 against 40. INT32_MIN stands apart because
        // its positive counterpart does not fit the type.
        int32_t price;
        bool given;
        // What leaves the hero's purse, so a sum received is negative: a trader paying 30 takes
        // the hero from 25 to 55, which gives -30.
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
        // Clearing the panel first leaves at most one service on offer, so a service given in an
        // earlier case cannot be allowed by a leftover entry.
        std::memset(trader->m_tradePanel, 0, sizeof trader->m_tradePanel);
        if (c.offered >= 0)
            trader->m_tradePanel[c.offered] = 1;
        CInventory* table = Items().GetInventory(Slot().m_workInventories[0]);
        // A refused change, a repair or an identification leaves its sword on the table, so it has
        // to go before the next case lays down its own.
        table->DeleteAllItems();
        const int32_t sword = Give(Slot().m_workInventories[0], "ITEM_SWORD_SHORT");
        // The sword is both worn down and unidentified, so a repair and an identification each
        // have something to alter, and a refusal shows as 40 or as the flag still set.
        Items().GetItem(sword)->m_condition = 40;
        Items().GetItem(sword)->m_flags |= IF_UNIDENTIFIED;
        const int64_t world = WorldMoney();
        // Each case starts from 25 and 40 because the end of the loop moves the difference back.
        // After a repair at 10 the hero holds 15, and 10 return from the trader.
        const int64_t hero = Money(Main());
        const uint32_t swords =
            Items().GetInventory(Slot().m_openContainer)->CountItemsByName("ITEM_SWORD_SHORT");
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
        // A change hands the sword over to the trader's container. Counting by name against the
        // number taken before works even though earlier given changes have left swords there.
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
    // One price below zero and one a single coin above the hero's 25. Both must leave the item
    // worn and the purse untouched.
    for (int32_t price : {-1, 26})
    {
        SCOPED_TRACE(price);
        Server().TakeOffAndPay(0, ring, price);
        EXPECT_EQ(Items().GetItem(ring)->m_inventoryId, worn);
        EXPECT_EQ(Money(Main()), 25);
    }
    const uint32_t carried = Items().GetInventory(Main())->CountItemsByName("ITEM_SWORD_SHORT");
    // 25 less 7 leaves the 18 expected below. The item leaves the worn inventory and turns up in
    // the bag, and the world's sum shows that the 7 coins went to another holder.
    Server().TakeOffAndPay(0, ring, 7);
    EXPECT_EQ(Items().GetInventory(worn)->GetItem(ring), nullptr);
    EXPECT_EQ(Items().GetInventory(Main())->CountItemsByName("ITEM_SWORD_SHORT"), carried + 1);
    EXPECT_EQ(Money(Main()), 18);
    EXPECT_EQ(WorldMoney(), world);
    // No client is connected in slot 3, so the call has to return without touching a person.
    // Nothing is checked afterwards; getting through the call is the test.
    Server().TakeOffAndPay(3, ring, 0); // a free slot
}

TEST_F(ClientRequestsTest, ARecipeOutsideItsBookSetsNoBitAndAStaffChargesByTheFactor)
{
    // 47 is the last recipe of the alchemy book and the only one of the four that is learnt. 48 is
    // the first past its end, and the negative numbers lie before its start.
    for (int32_t recipe : {-2, -32768, 48, 47})
    {
        SCOPED_TRACE(recipe);
        // This has to be a copy, since the role read after the command is a reference to the live
        // one and would otherwise be compared with itself.
        const SRoleData before = Person(HERO)->m_role;
        const int32_t a = Give(Main(), "RGT_1_0_3");
        const int32_t b = Give(Main(), "ITEM_SWORD_SHORT");
        // The fields are the command's code, two item ids, the tech index of the result and the
        // recipe. The tests use code 0 for alchemy, 1 for smithing, 2 for charging, 3 for repair,
        // 4 for reload and 5 for closing the panel.
        SAdvancedCommand command{0, a, b, -1, recipe};
        Server().ExecuteAdvancedCommand(0, &command);
        const SRoleData& after = Person(HERO)->m_role;
        if (recipe == 47)
        {
            EXPECT_TRUE(HasRecipe(after, RECIPES_ALCHEMY, 47));
        }
        else
        {
            // Comparing the whole role, not just the recipe words, also catches a bit written to
            // some other field by an index out of range.
            EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
        }
        // A result of -1 still yields this potion, in work inventory 2. The count stays at 1
        // through all four passes, so each craft must first clear away the potion left by the one
        // before.
        EXPECT_EQ(Items().GetInventory(Slot().m_workInventories[2])->CountItemsByName("GRB_1_0_2"), 1u);
    }

    // Coins are neither melted as an ingredient nor minted as a result.
    const int64_t world = WorldMoney();
    int32_t purse = -1;
    // The command needs the id of the coin stack itself, so the bag is searched for it by tech
    // index.
    Items().GetInventory(Main())->ForEachItem(
        [&](CItem& item)
        {
            if (item.m_techIndex == MONEY)
                purse = item.m_id;
        });
    const int32_t herb = Give(Main(), "RGT_1_0_3");
    SAdvancedCommand melt{0, purse, herb, -1, -1};
    Server().ExecuteAdvancedCommand(0, &melt);
    // The second command asks for MONEY as its result. The herb is an ingredient in both commands,
    // so its survival shows that they were refused before anything was spent.
    SAdvancedCommand mint{1, herb, Give(Main(), "ITEM_SWORD_SHORT"), MONEY, -1};
    Server().ExecuteAdvancedCommand(0, &mint);
    EXPECT_EQ(WorldMoney(), world);
    EXPECT_NE(Items().GetItem(herb), nullptr);

    // 20 missing charges at skill 5: 20 x 0.06f x 5 is just below 6.
    const int32_t staff = Give(Main(), "ITEM_CROSIER_FIRE");
    // Word 8 holds the staff's maximum of charges; with none left, all 20 are missing.
    Items().GetItem(staff)->m_kindWords[8] = 20;
    Items().GetItem(staff)->m_charges = 0;
    Person(HERO)->m_role.m_words[ROLE_SKILLS + int32_t{SKILL_ALCHEMY}] = 5;
    const int32_t stone = Give(Main(), "RGT_1_0_3", 2);
    // The bag may already hold the herb from above, which is of the same kind, so the stack's size
    // is read back instead of being taken as 2.
    const int32_t stones = Items().GetItem(stone)->m_quantity;
    SAdvancedCommand charge{2, staff, stone, -1, -1};
    Server().ExecuteAdvancedCommand(0, &charge);
    // The product just below 6 is cut down to 5, not rounded up, and one stone is spent on it.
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
    // 40 bytes hold two records of 17 and 6 bytes left over. The remainder is too short for a
    // record and must be ignored.
    uint8_t data[40] = {};
    auto record = [&](int at, int32_t item, int32_t from, int32_t to)
    {
        const uint32_t words[2] = {static_cast<uint32_t>(item), 1};
        // The fields are packed without padding, so the inventory ids start at the odd offsets 9
        // and 13. Copying bytes avoids unaligned access.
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
    // The client is told that the batch is done even though its second record was refused, because
    // that item lies in an inventory it cannot reach.
    EXPECT_EQ(Slot().m_activizationTypes[0], ACT_TRANSACTION_DONE);
}

TEST_F(ClientRequestsTest, SmithingMakesAFullStackOfAmmunitionOrNothingWithoutARecord)
{
    struct SCase
    {
        const char* what;
        // A tech index. With -1 the smith makes GRB_1_0_1 instead, while GHOST has a name but no
        // record and so makes nothing.
        int32_t result;
        int32_t recipe;
        const char* made; // null: nothing made, the table left as it was
        uint32_t quantity;
        // Learning takes both a recipe inside the book and something made: 287 is the last one and
        // is learnt, 288 is past the end, and 5 would fit but its craft makes nothing.
        bool learnt;
    } cases[] = {
        {"arrows, the book's last recipe", ARROWS, 287, "ARR_1_0_1", 25, true},
        {"no tech name, a recipe past the book", -1, 288, "GRB_1_0_1", 1, false},
        {"a name without a record", GHOST, 5, nullptr, 0, false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int32_t table = Slot().m_workInventories[2];
        Items().GetInventory(table)->DeleteAllItems();
        // When something is made, this potion moves to the hero's bag and the new result lies
        // alone on the table. When nothing is made, it stays where it is.
        const int32_t left = Give(table, "GRB_1_0_2"); // the last craft's result, not taken
        const int32_t herbs = Give(Main(), "RGT_1_0_3", 2);
        const int32_t sword = Give(Main(), "ITEM_SWORD_SHORT");
        const int64_t world = WorldMoney();
        // Potions pile up in the bag from case to case, so the check below is against this count
        // and not against a fixed number.
        const uint32_t potions = Count(Main(), "GRB_1_0_2");
        const SRoleData before = Person(HERO)->m_role;
        SAdvancedCommand command{1, herbs, sword, c.result, c.recipe};
        Server().ExecuteAdvancedCommand(0, &command);

        // The ingredients are spent whether or not anything is made.
        EXPECT_EQ(Items().GetItem(herbs)->m_quantity, 1);
        EXPECT_EQ(Items().GetItem(sword), nullptr);
        EXPECT_EQ(WorldMoney(), world);
        if (c.made != nullptr)
        {
            EXPECT_EQ(Count(table, c.made), c.quantity);
            EXPECT_EQ(Items().GetInventory(table)->GetItemCount(), 1);
            EXPECT_EQ(Count(Main(), "GRB_1_0_2"), potions + 1);
        }
        else
        {
            EXPECT_NE(Items().GetInventory(table)->GetItem(left), nullptr);
            EXPECT_EQ(Items().GetInventory(table)->GetItemCount(), 1);
        }
        EXPECT_EQ(HasRecipe(Person(HERO)->m_role, RECIPES_SMITH, c.recipe), c.learnt);
        if (!c.learnt)
        {
            EXPECT_EQ(std::memcmp(&before, &Person(HERO)->m_role, sizeof before), 0);
        }
        // The stack must be gone before the next case, or new herbs could join it and the expected
        // remainder of 1 would be wrong.
        Items().GetInventory(Main())->DeleteItem(herbs);
    }
}

TEST_F(ClientRequestsTest, ARepairGainsByTheFactorOnlyWithAMaterialOfTheItemsGroup)
{
    struct SCase
    {
        const char* what;
        int32_t condition;
        int32_t skill;
        int32_t group;
        // The gain is what is missing times 0.06f times the skill, cut to a whole number and held
        // at 100, and the sum is held at 100 too. From 50 at skill 10 it is 29, giving 79; at
        // skill 20 it is 59, and 109 becomes 100. From INT32_MIN the huge gain is cut to 100.
        int32_t repaired;
        // A material is spent whenever the repair is tried, even if the gain is 0. Only a wrong
        // group or an item already whole keeps it.
        bool spent;
    } cases[] = {
        {"50 at skill 10: 50 x 0.06f x 10 is just below 30", 50, 10, 3, 79, true},
        {"99 at skill 10: the material goes for nothing", 99, 10, 3, 99, true},
        {"50 at skill 20: just below 60 more, held at 100", 50, 20, 3, 100, true},
        {"another group's material", 50, 10, 4, 50, false},
        {"a whole item", 100, 10, 3, 100, false},
        {"at skill 0", 50, 0, 3, 50, true},
        // A saved image may hold any condition; what is missing does not overflow.
        {"a saved condition far below nothing", INT32_MIN, 10, 3, INT32_MIN + 100, true},
    };
    // The skill limit is a console variable that outlives the test, so its value is kept here and
    // put back at the end.
    const int32_t maximum = ch_max_skill_value->m_nValue;
    ch_max_skill_value->SetInt(20);
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int32_t sword = Give(Main(), "ITEM_SWORD_SHORT");
        const int32_t material = Give(Main(), "MAT_1_0_1", 2);
        Items().GetItem(sword)->m_condition = c.condition;
        // The sword belongs to group 3 in every case, so only the material's group decides whether
        // the two match.
        Items().GetItem(sword)->m_soundGroup = 3;
        Items().GetItem(material)->m_soundGroup = c.group;
        SetSkill(SKILL_SMITH, c.skill);
        const int64_t world = WorldMoney();
        SAdvancedCommand command{3, material, sword, -1, -1};
        Server().ExecuteAdvancedCommand(0, &command);
        EXPECT_EQ(Items().GetItem(sword)->m_condition, c.repaired);
        EXPECT_EQ(Items().GetItem(material)->m_quantity, c.spent ? 1 : 2);
        EXPECT_EQ(WorldMoney(), world);
        Items().GetInventory(Main())->DeleteItem(sword);
        Items().GetInventory(Main())->DeleteItem(material);
    }
    ch_max_skill_value->SetInt(maximum);
}

TEST_F(ClientRequestsTest, AStaffSavedWithChargesFarBelowNothingChargesWithoutOverflow)
{
    const int32_t staff = Give(Main(), "ITEM_CROSIER_FIRE");
    Items().GetItem(staff)->m_kindWords[8] = INT32_MAX;
    // The gain is held at INT32_MAX, and -INT32_MAX plus INT32_MAX gives the 0 expected below.
    Items().GetItem(staff)->m_charges = -INT32_MAX;
    SetSkill(SKILL_ALCHEMY, 10);
    const int32_t stone = Give(Main(), "RGT_1_0_3", 2);
    SAdvancedCommand charge{2, staff, stone, -1, -1};
    Server().ExecuteAdvancedCommand(0, &charge);
    // 2 x (2^31 - 1) missing x 0.06f x 10 is past the int range: the gain is held
    // at the maximum.
    EXPECT_EQ(Items().GetItem(staff)->m_charges, 0);
    EXPECT_EQ(Items().GetItem(stone)->m_quantity, 1);
}

TEST_F(ClientRequestsTest, AReloadFillsTheStackInHandFromTheBagsFirstStacksFirst)
{
    struct SCase
    {
        const char* what;
        const char* weapon;
        int32_t weaponCount;
        const char* ammunition; // in the off hand; null for none
        int32_t ammunitionCount;
        // The stacks are used up in order. A quiver of 20 lacks 5 arrows: it takes all 3 of the
        // first stack and 2 of the second's 4, which leaves 0 and 2.
        std::vector<int32_t> carried; // stacks of the filled kind in the bag
        int32_t filled;               // the stack in hand after, -1 for none
        std::vector<int32_t> left;    // what each carried stack holds after, 0 gone
    } cases[] = {
        {"a bow's quiver from two stacks", "ITEM_BOW", 1, "ARR_1_0_1", 20, {3, 4}, 25, {0, 2}},
        {"a full quiver", "ITEM_BOW", 1, "ARR_1_0_1", 25, {3}, 25, {3}},
        {"a bow without arrows", "ITEM_BOW", 1, nullptr, 0, {3}, -1, {3}},
        {"darts in hand", "ITEM_DART", 4, nullptr, 0, {10}, 10, {4}},
        {"a sword does not stack", "ITEM_SWORD_SHORT", 1, nullptr, 0, {1}, 1, {1}},
    };
    CInventory* worn = Items().GetInventory(Worn());
    CInventory* bag = Items().GetInventory(Main());
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int32_t weapon = worn->AddNewItem(c.weapon, nullptr, static_cast<uint32_t>(c.weaponCount));
        // The flag marks which worn item is in hand; lying in the worn inventory alone does not
        // say so.
        Items().GetItem(weapon)->m_flags |= WP_WEAPON_1;
        // Without ammunition in the off hand the weapon itself is the stack to fill. Darts go from
        // 4 to 10 this way, and 4 of the 10 carried remain.
        int32_t stack = weapon;
        if (c.ammunition != nullptr)
        {
            stack = worn->AddNewItem(c.ammunition, nullptr, static_cast<uint32_t>(c.ammunitionCount));
            Items().GetItem(stack)->m_flags |= WP_OFFHAND_1;
        }
        const char* kind = c.ammunition != nullptr ? c.ammunition : c.weapon;
        // For the bow without arrows the line above would pick the bow as the kind carried, so
        // arrows are put in the bag explicitly. They must stay there, since there is no quiver to
        // fill.
        if (std::strcmp(c.weapon, "ITEM_BOW") == 0)
            kind = "ARR_1_0_1";
        std::vector<int32_t> carried;
        for (int32_t count : c.carried)
            carried.push_back(bag->AddNewItem(kind, nullptr, static_cast<uint32_t>(count)));
        const int64_t world = WorldMoney();
        SAdvancedCommand reload{4, -1, -1, -1, -1};
        Server().ExecuteAdvancedCommand(0, &reload);

        if (c.filled >= 0)
        {
            EXPECT_EQ(Items().GetItem(stack)->m_quantity, c.filled);
        }
        for (std::size_t i = 0; i < carried.size(); ++i)
        {
            const CItem* item = bag->GetItem(carried[i]);
            // A stack that was used up no longer exists, so a missing item is read as 0.
            EXPECT_EQ(item != nullptr ? item->m_quantity : 0, c.left[i]) << i;
        }
        EXPECT_EQ(WorldMoney(), world);
        worn->DeleteAllItems();
        for (int32_t id : carried)
            bag->DeleteItem(id);
    }
}

TEST_F(ClientRequestsTest, ClosingThePanelReleasesTheTradingPartner)
{
    CPerson* trader = Person(TRADER);
    // The partner is found through the hero's link, not through the command, which carries only
    // its code. Closing must clear both of the trader's flags as well as the client's own panel.
    Person(HERO)->m_partnerId = TRADER;
    trader->m_talking = 1;
    trader->m_busy = 1;
    Slot().m_objectOpen = 1;
    SAdvancedCommand close{5, -1, -1, -1, -1};
    Server().ExecuteAdvancedCommand(0, &close);
    EXPECT_EQ(Slot().m_objectOpen, 0);
    EXPECT_EQ(trader->m_talking, 0);
    EXPECT_EQ(trader->m_busy, 0);

    // Another client's close, or a code past the table, leaves the panel open.
    ASSERT_EQ(Server().ClientConnect(1, "Al", "10.0.0.8"), 1);
    // This client has a slot, but the test gives it no person. Its own close leaves its panel
    // marked as open.
    Server().Clients().Get(1)->m_objectOpen = 1;
    Server().ExecuteAdvancedCommand(1, &close);
    EXPECT_EQ(Server().Clients().Get(1)->m_objectOpen, 1);
    Slot().m_objectOpen = 1;
    SAdvancedCommand unknown{6, -1, -1, -1, -1};
    Server().ExecuteAdvancedCommand(0, &unknown);
    EXPECT_EQ(Slot().m_objectOpen, 1);
}

TEST_F(ClientRequestsTest, AnItemUseBatchUsesWholeRecordsOfReachableItemsThePersonMayUse)
{
    const int32_t far = Items().CreateInventory();
    const int32_t potion = Give(Main(), "ITEM_POTION_HEAL", 3);
    const int32_t foreign = Give(far, "ITEM_POTION_HEAL", 3);
    // A second stack, for a level far above the hero's.
    const int32_t demanding = Items().GetInventory(Main())->AddNewItem("ITEM_POTION_HEAL", nullptr, 3);
    // The requirement is set on this stack alone, so the first stack of the same potion stays
    // usable.
    Items().GetItem(demanding)->m_requirements[0] = 999;
    uint8_t data[13 * 4 + 6] = {};
    auto record = [&](int at, int32_t item, int32_t inventory, int32_t target)
    {
        // A record takes 13 bytes: the item's id at 0, one byte at 4, the inventory it is said to
        // lie in at 5, and the target at 9.
        std::memcpy(data + at, &item, 4);
        data[at + 4] = 0;
        std::memcpy(data + at + 5, &inventory, 4);
        std::memcpy(data + at + 9, &target, 4);
    };
    record(0, potion, Main(), HERO);
    record(13, foreign, far, HERO);                        // out of reach
    record(26, potion, Slot().m_workInventories[0], HERO); // not where it is said to be
    record(39, potion, Main(), HERO);                      // cut short by the length
    const int64_t world = WorldMoney();
    // The length of 51 covers three whole records and 12 of the fourth's 13 bytes. Of the four
    // only the first is carried out, so the potions go from 3 to 2 and not to 1.
    Server().ExecuteItemUsing(0, 13 * 3 + 12, data);
    EXPECT_EQ(Items().GetItem(potion)->m_quantity, 2);
    EXPECT_EQ(Items().GetItem(foreign)->m_quantity, 3);
    // Polling takes the sound out of the queue. The -1 at the end of the test therefore shows that
    // neither the refused records nor the later batches added another.
    EXPECT_EQ(Server().PollSfx(0), 32);
    EXPECT_EQ(WorldMoney(), world);

    // A free slot, an empty batch and an item the person may not use do nothing.
    Server().ExecuteItemUsing(3, 13, data);
    Server().ExecuteItemUsing(0, 0, data);
    EXPECT_EQ(Items().GetItem(potion)->m_quantity, 2);
    // Overwrites the first record with the demanding stack. It is in reach and correctly placed,
    // so the unmet requirement is what keeps its 3 potions.
    record(0, demanding, Main(), HERO);
    Server().ExecuteItemUsing(0, 13, data);
    EXPECT_EQ(Items().GetItem(demanding)->m_quantity, 3);
    EXPECT_EQ(Server().PollSfx(0), -1);
}
} // namespace
