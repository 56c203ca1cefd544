// The real Tarvenhold in a copy of the demo game, single player: the hero spawned
// at the entrance walks where the player clicks, a click outside the level moves
// nothing, and the object list shows the hero where it stopped.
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
} // namespace

TEST(ClientEventsProgramTest, TheHeroWalksToTheClickedCellAndAClickOffTheLevelLeavesItThere)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.input = "gv_in_game 1\nd_location demo\nsingle_start\nheadless_click 66 58\n";
    // The refused clicks go out one a frame before the last one, which walks on.
    options.inputSteps = {
        {"at cell 5,6", 1, "headless_event 1 -12 0\nheadless_event 1 5000 100\nheadless_click 78 58\n"},
        {"at cell 6,6", 1, "headless_objects\n"},
        {"headless_objects: ", 3, "exit\n"}, // the guard, the bandit and the hero
    };
    auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    const std::size_t spawned = out.find("Client \"Noname\" was spawned.");
    ASSERT_NE(spawned, std::string::npos) << out;
    const std::size_t joined = out.find("Headless client: joined the game as client 0", spawned);
    ASSERT_NE(joined, std::string::npos) << out;
    // The hero takes the first id after the level's own objects.
    std::smatch first;
    const std::string afterJoin = out.substr(joined);
    ASSERT_TRUE(std::regex_search(afterJoin, first, std::regex("Headless client: person (\\d+) at cell ")))
        << out;
    const std::string heroId = first[1];
    const std::size_t arrived = out.find("Headless client: person " + heroId + " at cell 5,6", joined);
    ASSERT_NE(arrived, std::string::npos) << out;
    // Nothing between the arrival and the next walk's first step.
    const std::size_t next = out.find(" at cell ", out.find('\n', arrived));
    ASSERT_NE(next, std::string::npos) << out;
    EXPECT_EQ(out.compare(next, 13, " at cell 6,6\n"), 0) << out.substr(next, 40);
    EXPECT_EQ(CountOf(out, " at cell 6,6"), 1u) << out;
    // The object list names the cell by the same divisions.
    std::smatch hero;
    const std::regex line("headless_objects: " + heroId +
                          " type 0x42 \"[^\"]*\" at (\\d+) (\\d+) .* cell (\\d+),(\\d+)\n");
    ASSERT_TRUE(std::regex_search(out, hero, line)) << out;
    EXPECT_EQ(std::stoi(hero[1]) / 12, 6) << hero[0];
    EXPECT_EQ(std::stoi(hero[2]) / 9, 6) << hero[0];
    EXPECT_EQ(hero[3], "6") << hero[0];
    EXPECT_EQ(hero[4], "6") << hero[0];
    EXPECT_FALSE(dir.Exists("bugreport"));
}
