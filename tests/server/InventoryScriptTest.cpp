// Inventory scripts: what the reader keeps of a script, the cache, the person and
// container fills on draws handed in, the fills that go on in later frames, and
// the quality upgrades.
#include "ItemFixture.h"
#include "runtime/Random.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace
{
using itemtest::ItemTest;

constexpr int HIT = 0;           // a chance below 1 succeeds, a range gives its low end
constexpr int MISS = RANDOM_MAX; // a chance fails, a range gives its high end

// Global because the draw source is a plain function, which has no access to the test object. The
// draws are used up from the front.
std::deque<int> g_draws;

int HandedInDraw()
{
    // An unexpected draw marks the test as failed but still returns 0, the same as HIT, so the
    // code under test can run on to its end.
    if (g_draws.empty())
    {
        ADD_FAILURE() << "a draw more than was handed in";
        return 0;
    }
    const int draw = g_draws.front();
    g_draws.pop_front();
    return draw;
}

constexpr int32_t SWORD = 6;
constexpr int32_t ARROWS = 5;
constexpr int32_t BLADE = 7;

// Replaces the random source of the items by a list each test writes down, and checks the count
// both ways: a draw too many fails in HandedInDraw, one too few in TearDown. A test that hands in
// nothing therefore also proves that its calls roll nothing.
class InventoryScriptTest : public ItemTest
{
  protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        // The list outlives a test, so draws left by a failed one must not reach the next.
        g_draws.clear();
        Items().SetDrawSource(HandedInDraw);
        m_world.Define("ITEM_SWORD", SWORD, T_SWORD, 1, IF_UNIDENTIFIED);
        // Arrows stack up to 20, swords and blades do not stack. The tests count on this when they
        // list stacks.
        m_world.Define("ITEM_ARROW", ARROWS, T_ARROWS, 20, IF_UNIDENTIFIED);
        m_world.Define("ITEM_BLADE", BLADE, T_SWORD, 1, IF_UPGRADABLE);
    }
    void TearDown() override
    {
        EXPECT_TRUE(g_draws.empty()) << g_draws.size() << " draws left over";
        ItemTest::TearDown();
    }

    void Script(const std::string& name, const std::string& text)
    {
        // Writing a name again changes the script's text between two loads, which is how the cache
        // test tells a cached script from a file read anew.
        AddFile("scripts\\inventory\\" + name + ".inv", text);
    }
    void Draws(std::initializer_list<int> draws) { g_draws.assign(draws); }

    // "name x quantity" of every stack, in slot order.
    std::vector<std::string> Contents(int32_t inventoryId)
    {
        std::vector<std::string> stacks;
        CInventory* inventory = Items().GetInventory(inventoryId);
        // Gives a readable mismatch instead of following a null pointer when the id has no
        // inventory.
        if (inventory == nullptr)
            return {"no inventory"};
        inventory->ForEachItem(
            [&](CItem& item)
            {
                // A question mark stands for an item that is still unidentified; the person fill
                // treats its two inventories differently in this.
                stacks.push_back(std::string(m_world.m_techNames->GetNamePtr(item.m_techIndex)) + " x" +
                                 std::to_string(item.m_quantity) +
                                 ((item.m_flags & IF_UNIDENTIFIED) ? " ?" : ""));
            });
        return stacks;
    }
};

TEST_F(InventoryScriptTest, AScriptKeepsFirstSettingsAndEveryWholeItemLine)
{
    Script("trader", "// a trader's goods\n"
                     "level_offset 2\n"
                     "level_offset 7\n"
                     "regenerate_chance 40\n"
                     "chance_decrease 0\n"
                     "quantity_decrease 3\n"
                     "special IDSPEC_LUCK\n"
                     "item ITEM_A 1 5.9 50 1 3\n"
                     "item ITEM_B 2 4 25 1 // no upper quantity\n"
                     "item ITEM_C 0 10 often 1 2\n"
                     "item ITEM_D -3 2.5 100 2 2\n"
                     "item ITEM_E 1 2 3\n");
    ASSERT_TRUE(Items().LoadInventoryScript("trader", "scripts\\inventory\\trader.inv"));
    // A reference to the one script the items hold, so after each further load it shows the new
    // content.
    const CInventoryScript& script = Items().GetInventoryScript();
    EXPECT_EQ(script.m_levelOffset, 2);
    EXPECT_FLOAT_EQ(script.m_regenerateChance, 0.4f);
    EXPECT_FLOAT_EQ(script.m_chanceDecrease, 1.0f); // a divisor of 0 keeps 1
    EXPECT_FLOAT_EQ(script.m_quantityDecrease, 3.0f);
    // Only ITEM_A and ITEM_D are whole. B has no upper quantity, C has a word for its chance, and
    // E ends after three numbers; each is dropped without harm to the lines after it.
    ASSERT_EQ(script.m_lines.size(), 2u);
    EXPECT_STREQ(script.m_lines[0].m_techName.c_str(), "ITEM_A");
    // Fractions are cut off and not rounded: 5.9 becomes 5, and 2.5 below becomes 2.
    EXPECT_EQ(script.m_lines[0].m_maxLevel, 5);
    EXPECT_EQ(script.m_lines[0].m_chance, 50);
    EXPECT_EQ(script.m_lines[0].m_maxQuantity, 3);
    EXPECT_STREQ(script.m_lines[1].m_techName.c_str(), "ITEM_D");
    EXPECT_EQ(script.m_lines[1].m_minLevel, -3);
    EXPECT_EQ(script.m_lines[1].m_maxLevel, 2);
    EXPECT_EQ(script.m_lines[1].m_minQuantity, 2);

    Script("plain", "item ITEM_A 0 1 10 1 1");
    ASSERT_TRUE(Items().LoadInventoryScript("plain", "scripts\\inventory\\plain.inv"));
    // Settings the second script does not name return to their defaults and are not carried over
    // from the trader.
    EXPECT_EQ(script.m_levelOffset, 0);
    EXPECT_FLOAT_EQ(script.m_regenerateChance, 1.0f);
    EXPECT_FLOAT_EQ(script.m_quantityDecrease, 1.0f);
    EXPECT_EQ(script.m_lines.size(), 1u);
}

TEST_F(InventoryScriptTest, TheSameKeyUsesTheCacheAndAnotherReadsItsFile)
{
    Script("a", "item ITEM_SWORD 0 1 10 1 1");
    Script("b", "");
    const CInventoryScript& script = Items().GetInventoryScript();
    ASSERT_TRUE(Items().LoadInventoryScript("a", "scripts\\inventory\\a.inv"));
    Script("a", "item ITEM_SWORD 0 1 10 1 1 item ITEM_ARROW 0 1 10 1 1");
    ASSERT_TRUE(Items().LoadInventoryScript("a", "scripts\\inventory\\a.inv"));
    // Still one line although the file now holds two items: the key is the same, so the file is
    // not read.
    EXPECT_EQ(script.m_lines.size(), 1u);
    ASSERT_TRUE(Items().LoadInventoryScript("b", "scripts\\inventory\\b.inv"));
    EXPECT_TRUE(script.m_lines.empty());
    // Loading b has pushed a out, as the cache holds a single script. Reading it anew gives both
    // items, which also shows that two of them may share one line of text.
    ASSERT_TRUE(Items().LoadInventoryScript("a", "scripts\\inventory\\a.inv"));
    EXPECT_EQ(script.m_lines.size(), 2u);
    // A failed load leaves neither lines nor key behind, so the former script cannot be taken for
    // the missing one.
    EXPECT_FALSE(Items().LoadInventoryScript("c", "scripts\\inventory\\c.inv"));
    EXPECT_TRUE(script.m_lines.empty());
    EXPECT_FALSE(script.IsCached("a"));
}

TEST_F(InventoryScriptTest, ALineIsInRangeWhenItsMovedBoundsHoldThePartyLevel)
{
    CInventoryScript script;
    script.m_levelOffset = 2;
    SInventoryLine line;
    line.m_minLevel = 3;
    line.m_maxLevel = 7;
    const struct
    {
        // The offset moves both bounds, and both belong to the range: 3 + 2 = 5 and 7 + 2 = 9.
        int32_t level;
        bool inRange;
    } cases[] = {{4, false}, {5, true}, {9, true}, {10, false}};
    for (const auto& c : cases)
        EXPECT_EQ(script.InRange(line, c.level), c.inRange) << c.level;
}

TEST_F(InventoryScriptTest, APersonsTwoPassesRollTheirOwnWay)
{
    // The decrease values weaken only the pass for the main inventory. The last line is meant for
    // levels 50 to 60, so at party level 1 it adds nothing and takes no draw.
    Script("trader", "chance_decrease 2\n"
                     "quantity_decrease 2\n"
                     "item ITEM_SWORD 0 10 0 1 1\n"
                     "item ITEM_ARROW 0 10 100 1 5\n"
                     "item ITEM_ARROW 0 10 100 1 25\n"
                     "item ITEM_SWORD 50 60 200 1 1\n");
    const int32_t trade = Items().CreateInventory();
    const int32_t main = Items().CreateInventory();
    // Goods from before the fill: they must be gone afterwards, as a fill replaces the content.
    Items().GetInventory(trade)->AddItem("ITEM_SWORD", nullptr, 1);
    // Trade: the chance-0 line never; 5 arrows; 15 more fill the stack and start
    // another. Main: the chance-0 line always; 1..5 halved is 1..3; 1..25 is 1..13.
    Draws({HIT, MISS, HIT, MISS, HIT, MISS, HIT, HIT});
    // The first four draws belong to the trade pass, a chance and a quantity for each arrow line:
    // 5 and 25, together 30, or stacks of 20 and 10. In the second four the MISS gives the upper
    // end 3 and the last HIT the lower end 1, together 4.
    ASSERT_EQ(Items().FillPersonInventories(trade, main, "trader", 1), 1);
    EXPECT_EQ(Contents(trade), (std::vector<std::string>{"ITEM_ARROW x20", "ITEM_ARROW x10"}));
    EXPECT_EQ(Contents(main), (std::vector<std::string>{"ITEM_SWORD x1 ?", "ITEM_ARROW x4 ?"}));
    // A person is filled in one go; unlike a container, nothing is left for later frames.
    EXPECT_TRUE(Items().GetRegenerationList().empty());
}

TEST_F(InventoryScriptTest, APersonsFillHappensOnlyWithAScriptAndItsChance)
{
    Script("rare", "regenerate_chance 50\nitem ITEM_SWORD 0 10 200 1 1\n");
    const int32_t trade = Items().CreateInventory();
    const int32_t main = Items().CreateInventory();
    Items().GetInventory(main)->AddItem("ITEM_ARROW", nullptr, 3);
    // Without a name or a file the call returns 0 before any draw, and the arrows stay.
    EXPECT_EQ(Items().FillPersonInventories(trade, main, "", 1), 0);
    EXPECT_EQ(Items().FillPersonInventories(trade, main, "missing", 1), 0);
    Draws({MISS});
    // Returns 1 although nothing is refilled: the result tells that the script was found, not that
    // its draw succeeded.
    EXPECT_EQ(Items().FillPersonInventories(trade, main, "rare", 0), 1);
    EXPECT_EQ(Contents(main), (std::vector<std::string>{"ITEM_ARROW x3 ?"}));
    // One draw is enough for both inventories: it decides on the refill, while a chance of 200 and
    // a quantity of 1 to 1 need no draw.
    Draws({HIT});
    EXPECT_EQ(Items().FillPersonInventories(trade, main, "rare", 0), 1);
    EXPECT_EQ(Contents(trade), (std::vector<std::string>{"ITEM_SWORD x1"}));
    EXPECT_EQ(Contents(main), (std::vector<std::string>{"ITEM_SWORD x1 ?"}));
}

TEST_F(InventoryScriptTest, ATenLineContainerGoesOnFourItemsAFrameOpenOnesFirst)
{
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "item ITEM_SWORD 0 100 200 1 1\n";
    Script("chest", text);
    const char* path = "scripts\\inventory\\chest.inv";
    const int32_t first = Items().CreateInventoryFromScript(path);
    const int32_t second = Items().CreateInventoryFromScript(path);
    ASSERT_GE(second, 0);
    EXPECT_EQ(Contents(first).size(), 4u);
    EXPECT_EQ(Contents(second).size(), 4u);
    // Both are unfinished and wait in the order of their creation.
    EXPECT_EQ(Items().GetRegenerationList(), (std::vector<int32_t>{first, second}));

    auto* slot = new SClientSlot;
    // Marks the second container as open at a client, which puts it ahead of the first in spite of
    // that order.
    slot->m_openContainer = second;
    ASSERT_TRUE(Server().Clients().Put(0, slot));
    // Stacks in the first and second container after each frame. The open one takes 4 and then its
    // last 2, and the 2 left over are not passed on: the first stays at 4 until the third frame.
    // The fifth frame shows that nothing is added past ten.
    const std::vector<std::pair<std::size_t, std::size_t>> frames = {
        {4, 8}, {4, 10}, {8, 10}, {10, 10}, {10, 10}};
    for (const auto& [a, b] : frames)
    {
        Server().Frame();
        EXPECT_EQ(Contents(first).size(), a);
        EXPECT_EQ(Contents(second).size(), b);
    }
    EXPECT_TRUE(Items().GetRegenerationList().empty());

    EXPECT_EQ(Items().CreateInventoryFromScript("scripts\\inventory\\none.inv"), -1);
    EXPECT_EQ(Items().CreateInventoryFromScript(""), -1);
}

TEST_F(InventoryScriptTest, ALineMakesAtMostAThousandStacks)
{
    Script("hoard", "item ITEM_SWORD 0 100 200 1000000 1000000\nitem ITEM_ARROW 0 100 200 30 30\n");
    const int32_t hoard = Items().CreateInventoryFromScript("scripts\\inventory\\hoard.inv");
    // A sword fills a stack by itself, so the limit on stacks shows as 1000 pieces out of the
    // million asked for.
    EXPECT_EQ(Items().GetInventory(hoard)->CountItemsByName("ITEM_SWORD"), 1000u);
    // The sword line has used up the first step, far beyond four items, because a line once begun
    // is not split. The arrows wait for the next frame, which then adds all 30.
    EXPECT_EQ(Items().GetInventory(hoard)->CountItemsByName("ITEM_ARROW"), 0u);
    Server().Frame();
    EXPECT_EQ(Items().GetInventory(hoard)->CountItemsByName("ITEM_ARROW"), 30u);
}

TEST_F(InventoryScriptTest, AContinuedFillStopsWhenItsInventoryIsGoneOrEmptied)
{
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += "item ITEM_SWORD 0 100 200 1 1\n";
    Script("chest", text);
    int32_t gone = Items().CreateInventoryFromScript("scripts\\inventory\\chest.inv");
    const int32_t emptied = Items().CreateInventoryFromScript("scripts\\inventory\\chest.inv");
    Items().DeleteInventory(&gone);
    Items().RegenerateInventories();
    // The pass drops the deleted inventory from the list and goes on with the other, which still
    // has lines to come.
    EXPECT_EQ(Items().GetRegenerationList(), (std::vector<int32_t>{emptied}));
    Items().GetInventory(emptied)->DeleteAllItems();
    // Emptying ends the fill at once, with no further pass needed; otherwise the remaining lines
    // would refill a container that was just cleared.
    EXPECT_TRUE(Items().GetRegenerationList().empty());
    // After a reset the ids come back, and nothing continues into a new inventory.
    Items().CreateInventoryFromScript("scripts\\inventory\\chest.inv");
    Items().Reset();
    // Takes an id that was in use before the reset. An entry left in the list would now put swords
    // into this new inventory.
    const int32_t fresh = Items().CreateInventory();
    Items().RegenerateInventories();
    EXPECT_TRUE(Contents(fresh).empty());
}

TEST_F(InventoryScriptTest, RegenerateChanceEmptiesAContainerOnItsDraw)
{
    // The script has no item lines: the call only decides whether to empty the container and does
    // not fill it.
    Script("chest", "regenerate_chance 30\n");
    const int32_t chest = Items().CreateInventory();
    Items().GetInventory(chest)->AddItem("ITEM_SWORD", nullptr, 1);
    Draws({MISS});
    Items().ApplyRegenerateChance(chest, "scripts\\inventory\\chest.inv");
    EXPECT_EQ(Contents(chest).size(), 1u);
    Draws({HIT});
    Items().ApplyRegenerateChance(chest, "scripts\\inventory\\chest.inv");
    EXPECT_TRUE(Contents(chest).empty());
    // A null path and an id without an inventory return before the draw; with none handed in, a
    // roll would fail the test.
    Items().ApplyRegenerateChance(chest, nullptr);
    Items().ApplyRegenerateChance(chest + 1, "scripts\\inventory\\chest.inv");
}

TEST_F(InventoryScriptTest, ASingleUpgradableItemRollsItsUpgrades)
{
    // The 70 lies above the highest id allowed, so three of the four entries remain as candidates.
    m_world.m_specials.m_classes[T_SWORD] = {IDSPEC_LUCK, IDSPEC_FIRE_DMG, 70, IDSPEC_STRENGTH};
    m_world.Define("ITEM_CURSED", 8, T_SWORD, 1, IF_UPGRADABLE | IF_CURSED);
    Script("chest", "item ITEM_BLADE 0 100 200 1 1\nitem ITEM_CURSED 0 100 200 1 1\n");
    // Blade: 0.45 and 0.30 hit, 0.15 misses; of fire, strength and luck (ids 0 to
    // 57 only) luck is dropped; each value is 1 + a draw of 0..1. Cursed: 0.09 hits,
    // 0.08 misses; luck, then strength dropped.
    Draws({HIT, HIT, MISS, MISS, HIT, HIT, HIT, MISS, MISS, MISS, HIT});
    const int32_t chest = Items().CreateInventoryFromScript("scripts\\inventory\\chest.inv");
    const CItem* blade = Items().GetItem(Items().GetInventory(chest)->FindItemByName("ITEM_BLADE"));
    const CItem* cursed = Items().GetItem(Items().GetInventory(chest)->FindItemByName("ITEM_CURSED"));
    ASSERT_TRUE(blade && cursed);
    ASSERT_EQ(blade->m_specialCount, 2u);
    EXPECT_EQ(blade->m_pSpecials[0].m_specialId, IDSPEC_FIRE_DMG);
    EXPECT_EQ(blade->m_pSpecials[1].m_specialId, IDSPEC_STRENGTH);
    EXPECT_EQ(blade->m_pSpecials[0].m_value, 1);
    EXPECT_NE(blade->m_flags & IF_UPGRADED, 0u);
    ASSERT_EQ(cursed->m_specialCount, 1u);
    EXPECT_EQ(cursed->m_pSpecials[0].m_specialId, IDSPEC_FIRE_DMG);
}

TEST_F(InventoryScriptTest, AnUpgradesValueFollowsItsDescription)
{
    SSpecialSlot absolute{SPECF_VALUE_CHANGE_ABSOLUTE, 1, 0, 0};
    SSpecialSlot relative{SPECF_VALUE_CHANGE_RELATIVE, 1, 1.0f, 0};
    // The 0 in its second field switches this slot off, so its 9 and its replace flag must not
    // show in the result.
    SSpecialSlot unmarked{SPECF_VALUE_REPLACE, 0, 9.0f, 0};
    SSpecialSlot day{SPECF_TIME_DAY, 1, 3.0f, 0};
    SSpecialSlot permanent{SPECF_TIME_PERMANENT, 1, 5.0f, 0};
    struct Case
    {
        const char* what;
        bool described;
        SSpecialSlot values[3];
        SSpecialSlot times[3];
        float factor;
        std::vector<int> draws;
        int32_t value;
        uint32_t flags;
    } cases[] = {
        // m = -5: the range (-3, -5) gives its low end without a draw.
        {"negative", true, {absolute, unmarked, {}}, {}, -5.0f, {}, -3, SPECF_VALUE_CHANGE_ABSOLUTE},
        {"relative grows", true, {relative, {}, {}}, {}, 1.0f, {MISS}, 4, SPECF_VALUE_CHANGE_RELATIVE},
        {"one becomes two", true, {absolute, {}, {}}, {}, 1.0f, {MISS}, 2, SPECF_VALUE_CHANGE_ABSOLUTE},
        // The second time slot (x3): m = 6, the range 3..6 at its low end.
        {"time slot",
         true,
         {absolute, {}, {}},
         {permanent, day, {}},
         2.0f,
         {MISS, HIT},
         3,
         SPECF_VALUE_CHANGE_ABSOLUTE | SPECF_TIME_DAY},
        {"no description", false, {}, {}, 0.0f, {HIT}, 1, 0},
    };
    // A single candidate for a single upgrade, so no draw is spent on dropping one and the lists
    // above hold only the draws for time slot and value.
    m_world.m_specials.m_classes[T_SWORD] = {IDSPEC_LUCK};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_world.m_specials.m_descs.clear();
        if (c.described)
        {
            SSpecialDesc desc{};
            desc.m_id = IDSPEC_LUCK;
            for (int i = 0; i < 3; ++i)
            {
                desc.m_valueSlots[i] = c.values[i];
                desc.m_timeSlots[i] = c.times[i];
            }
            // Overwrites the slot's own number, which is why the absolute slot can be shared with
            // 0 in it. In the time slot case this 2 times the day slot's 3 makes the 6.
            desc.m_valueSlots[0].m_min = c.factor;
            m_world.m_specials.m_descs[IDSPEC_LUCK] = desc;
        }
        // A new blade for each case, since upgrades from an earlier one would add to the count.
        CInventory& bag = NewInventory();
        CItem* blade = Items().GetItem(bag.AddItem("ITEM_BLADE", nullptr, 1));
        g_draws.assign(c.draws.begin(), c.draws.end());
        ASSERT_EQ(Items().ApplyQualityUpgrades(blade, 1), 1u);
        // Checked inside the loop, because the next case overwrites the list and would hide draws
        // left over here.
        EXPECT_TRUE(g_draws.empty());
        ASSERT_EQ(blade->m_specialCount, 1u);
        EXPECT_EQ(blade->m_pSpecials[0].m_specialId, IDSPEC_LUCK);
        EXPECT_EQ(blade->m_pSpecials[0].m_value, c.value);
        EXPECT_EQ(blade->m_pSpecials[0].m_flags, c.flags);
    }
    CItem* blade = Items().GetItem(NewInventory().AddItem("ITEM_BLADE", nullptr, 1));
    // Asking for no upgrades takes no draw and must not mark the blade as upgraded.
    EXPECT_EQ(Items().ApplyQualityUpgrades(blade, 0), 0u);
    EXPECT_EQ(blade->m_flags & IF_UPGRADED, 0u);
}
} // namespace
