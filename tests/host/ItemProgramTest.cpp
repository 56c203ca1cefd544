// The hero's items in the real programs: in a copy of the demo game the hero
// starts with the short sword, the torch, three healing potions and the fire
// crosier with its twelve charges, and a potion it drinks leaves two; the chest
// gives its items once opened and takes the hero's back.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace
{
using testing_support::CountOf;
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

// The stack lines of the listing after `from` under the heading, one listing's.
std::string Listed(const std::string& out, const std::string& heading, std::size_t from)
{
    const std::size_t head = out.find(heading + "\n", from);
    if (head == std::string::npos)
        return "(none)";
    const std::size_t start = head + heading.size() + 1;
    std::size_t end = start;
    while (end < out.size() && out.compare(end, 2, "  ") == 0)
        end = out.find('\n', end) + 1;
    return out.substr(start, end - start);
}
} // namespace

TEST(ItemProgramTest, TheHeroStartsWithItsItemsAndADrunkPotionLeavesTwo)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "gv_is_multiplayer 0\n");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.timeoutMs = 60000;
    // The events go out one a frame in order: once the walk after the use has
    // moved the hero, the use is done.
    options.input = "gv_in_game 1\nd_location demo\nsingle_start\n";
    options.inputSteps = {
        {"Headless client: joined the game as client 0", 1,
         "headless_inventory\nheadless_use_item ITEM_POTION_HEAL\nheadless_use_item\n"
         "headless_use_item ITEM_NONE\nheadless_click 66 58\n"},
        {"at cell 5,6", 1, "headless_inventory\nexit\n"},
    };
    const auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    const std::size_t joined = out.find("Headless client: joined the game as client 0");
    ASSERT_NE(joined, std::string::npos) << out;
    const std::string before = testing_support::HeroMainStacks(out, joined);
    const std::regex first("  \\d+ ITEM_SWORD_SHORT x1\n  \\d+ ITEM_TORCH x1\n  \\d+ ITEM_POTION_HEAL x3\n"
                           "  \\d+ ITEM_CROSIER_FIRE x1 charges 12\n");
    EXPECT_TRUE(std::regex_match(before, first)) << out;
    const std::size_t walked = out.find("at cell 5,6", joined);
    ASSERT_NE(walked, std::string::npos) << out;
    const std::string after = testing_support::HeroMainStacks(out, walked);
    EXPECT_NE(after.find(" ITEM_POTION_HEAL x2\n"), std::string::npos) << out;
    EXPECT_EQ(after.find(" ITEM_POTION_HEAL x3\n"), std::string::npos) << out;
    EXPECT_NE(after.find(" ITEM_SWORD_SHORT x1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("usage: headless_use_item <tech name|id>"), std::string::npos) << out;
    EXPECT_NE(out.find("headless_use_item: no item \"ITEM_NONE\""), std::string::npos) << out;
    EXPECT_EQ(CountOf(out, "(hero main)"), 2u) << out;
    EXPECT_FALSE(dir.Exists("bugreport"));
}

// The demo's chest in the west room (object 3, inventory 4 of the demo level): a
// take-all from it moves nothing until the hero has walked to it and opened it;
// then everything comes to the hero, and a take-all back fills it again.
TEST(ItemProgramTest, TheChestGivesItsItemsOnlyOnceOpenedAndTakesTheHerosBack)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "gv_is_multiplayer 0\n");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.timeoutMs = 60000;
    options.input = "gv_in_game 1\nd_location demo\nsingle_start\n";
    const std::string chest = "inventory 4 (trigger 3)";
    options.inputSteps = {
        {"Headless client: joined the game as client 0", 1,
         "headless_use_item ITEM_POTION_HEAL\nheadless_take_all 4 hero\n"},
        {"Headless client: joined the game as client 0", 1, "headless_inventory\nheadless_use chest\n", 1500},
        // The hero walks below the chest and opens it.
        {"at cell 3,5", 1, "headless_take_all 4 hero\n", 1500},
        {"at cell 3,5", 1, "headless_inventory\nheadless_take_all hero 4\n", 1500},
        {"at cell 3,5", 1, "headless_inventory\nexit\n", 1500},
    };
    const auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    ASSERT_EQ(CountOf(out, chest + "\n"), 3u) << out;
    const std::size_t shut = out.find(chest);
    EXPECT_TRUE(std::regex_match(Listed(out, chest, shut),
                                 std::regex("  \\d+ ITEM_POTION_HEAL x1\n  \\d+ MON_1_0_1 x25\n")))
        << out;
    EXPECT_NE(testing_support::HeroMainStacks(out, shut).find(" ITEM_POTION_HEAL x2\n"), std::string::npos) << out;

    const std::size_t taken = out.find(chest, shut + 1);
    EXPECT_EQ(Listed(out, chest, taken), "") << out;
    const std::string hero = testing_support::HeroMainStacks(out, taken);
    EXPECT_NE(hero.find(" ITEM_POTION_HEAL x3\n"), std::string::npos) << out;
    EXPECT_NE(hero.find(" MON_1_0_1 x25\n"), std::string::npos) << out;

    const std::size_t back = out.find(chest, taken + 1);
    const std::string filled = Listed(out, chest, back);
    EXPECT_NE(filled.find(" ITEM_POTION_HEAL x3\n"), std::string::npos) << out;
    EXPECT_NE(filled.find(" MON_1_0_1 x25\n"), std::string::npos) << out;
    EXPECT_NE(filled.find(" ITEM_SWORD_SHORT x1\n"), std::string::npos) << out;
    EXPECT_EQ(testing_support::HeroMainStacks(out, back), "") << out;
    EXPECT_FALSE(dir.Exists("bugreport"));
}
