// The real Tarvenhold in a copy of the demo game, asked for ways with the server's
// inspection command once the headless client has joined: the way through the door
// gap between the demo level's two rooms, and none into a wall or off the level.
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::CountOf;
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

} // namespace

TEST(PathProgramTest, HeadlessPathPrintsTheWayThroughTheDoorGap)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "gv_is_multiplayer 0\ngv_in_game 1\nd_location demo\n");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.inputSteps = {
        {"Headless client: joined the game as client 0", 1,
         "headless_path 3 8 12 8\nheadless_path 3 8 8 4\nheadless_path 0 0 99 99\nheadless_path 3\n"},
        {"usage: headless_path", 1, "exit\n"},
    };
    auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("headless_path: (11, 7) (12, 8)\n"), std::string::npos) << result.output;
    EXPECT_EQ(CountOf(result.output, "headless_path: no way\n"), 2u) << result.output;
    EXPECT_EQ(CountOf(result.output, "headless_path: no level"), 0u) << result.output;
    EXPECT_FALSE(dir.Exists("bugreport"));
}
