// The real Tarvenhold in a copy of the demo game, asked for ways with the server's
// inspection command once the headless client has joined: none through the door gap
// between the demo level's two rooms while the gate stands shut, the way through it
// once the hero has opened the gate, and none into a wall or off the level.
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::CountOf;
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

} // namespace

TEST(PathProgramTest, HeadlessPathPrintsTheWayThroughTheDoorGapOnlyOnceTheGateIsOpen)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "gv_is_multiplayer 0\n");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    // A new game declares the world's variables, of which the gate's "bOpenDoor".
    options.input = "gv_in_game 1\nd_location demo\nsingle_start\n";
    // The client prints the gate shut when it joins and open once the hero used it.
    options.inputSteps = {
        {"Headless client: joined the game as client 0", 1, "headless_path 3 8 12 8\nheadless_use gate\n"},
        {"Headless client: door ", 2,
         "headless_path 3 8 12 8\nheadless_path 3 8 8 4\nheadless_path 0 0 99 99\nheadless_path 3\n"},
        {"usage: headless_path", 1, "exit\n"},
    };
    auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::size_t shut = result.output.find("headless_path: no way\n");
    const std::size_t open = result.output.find(" open\n", result.output.find("Headless client: door "));
    const std::size_t way = result.output.find("headless_path: (11, 7) (12, 8)\n");
    ASSERT_NE(shut, std::string::npos) << result.output;
    ASSERT_NE(open, std::string::npos) << result.output;
    ASSERT_NE(way, std::string::npos) << result.output;
    EXPECT_LT(shut, open);
    EXPECT_LT(open, way);
    EXPECT_EQ(CountOf(result.output, "headless_path: no way\n"), 3u) << result.output;
    EXPECT_EQ(CountOf(result.output, "headless_path: no level"), 0u) << result.output;
    EXPECT_FALSE(dir.Exists("bugreport"));
}
