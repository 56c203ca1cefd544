// The real Tarvenhold in a copy of the demo game: the demo level's guard stands on
// its cell when the game starts there, and again after the level is entered anew.
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;

constexpr const char* GUARD = "headless_objects: 0 type 0x42 \"guard\" at 66 40 animation 0 direction 2";
} // namespace

TEST(PersonProgramTest, TheDemoLevelsGuardIsThereAtTheStartAndAfterAReturn)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "gv_is_multiplayer 0\ngv_in_game 1\nd_location demo\n");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    // Nothing unpauses the game until a player spawns: the console does.
    options.inputSteps = {
        {"joined the game as client 0", 1, "gv_pause 0\nheadless_objects\n"},
        {"headless_objects: 0", 1, "map demo\n"},
        {"joined the game as client 0", 2, "gv_pause 0\nheadless_objects\n"},
        {"headless_objects: 0", 2, "exit\n"},
    };
    auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::size_t first = result.output.find(GUARD);
    ASSERT_NE(first, std::string::npos) << result.output;
    const std::size_t restart = result.output.find("Server restarted", first);
    ASSERT_NE(restart, std::string::npos) << result.output;
    EXPECT_NE(result.output.find(GUARD, restart), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Can't create object of type 2"), std::string::npos) << result.output;
    EXPECT_FALSE(dir.Exists("bugreport"));
}
