// The real Tarvenhold in a copy of the demo game: a random start of the demo level
// brings the persons it names beside the level's own guard.
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::CountOf;
using testing_support::CTempDir;
using testing_support::RunProcess;
using testing_support::SProcessOptions;
} // namespace

TEST(RandomPersonsProgramTest, ARandomStartBringsTheNamedPersons)
{
    CTempDir dir;
    testing_support::CopyDemoGame(dir, "gv_is_multiplayer 0\ngv_in_game 1\nd_location demo\n");
    SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.inputSteps = {
        {"joined the game as client 0", 1,
         "headless_start_area demo random guard\nheadless_start_area demo random guard 0\n"
         "headless_start_area demo random guard 2\n"},
        {"joined the game as client 0", 2, "headless_objects\n"},
        {"headless_objects: 2", 1, "exit\n"},
    };
    auto result = RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::size_t restart = result.output.find("Server restarted");
    ASSERT_NE(restart, std::string::npos) << result.output;
    EXPECT_EQ(CountOf(result.output.substr(restart), "\"guard\" at"), 3u) << result.output;
    // A name without a count, or a count of none, starts nothing.
    EXPECT_EQ(CountOf(result.output, "usage: headless_start_area"), 2u) << result.output;
    EXPECT_EQ(CountOf(result.output, "Server restarted"), 1u) << result.output;
    EXPECT_FALSE(dir.Exists("bugreport"));
}
