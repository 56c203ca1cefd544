// The real Tarvenhold in a copy of the demo game, every line piped in at once: the
// terminal's waits hold each step until the one before it has shown its line, so a
// road of clicks needs no sleeps, and the world's listing names the level.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(HeadlessWaitProgramTest, PipedLinesWaitForTheLinesTheyNameWithoutSleeps)
{
    testing_support::CTempDir dir;
    testing_support::CopyDemoGame(dir, "");
    testing_support::SProcessOptions options;
    options.environment = {"TARVENHOLD_REGISTRY=" + dir.File("none.reg")};
    options.timeoutMs = 60000;
    options.input = "gv_is_multiplayer 0\ngv_in_game 1\nd_location demo\nsingle_start\n"
                    "headless_wait joined 30\n"
                    "headless_click 66 58\n"
                    "headless_wait (at cell 5,6) 30\n"
                    "headless_world\n"
                    "headless_wait a line nobody prints 1\n"
                    "exit\n";
    const auto result =
        testing_support::RunProcess(testing_support::BinaryFolder() + "/Tarvenhold", dir.Path(), options);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    const std::size_t arrived = out.find("at cell 5,6");
    const std::size_t listed = out.find("location demo");
    ASSERT_NE(arrived, std::string::npos) << out;
    ASSERT_NE(listed, std::string::npos) << out;
    // Without the wait the listing would come while the hero still walked.
    EXPECT_LT(arrived, listed) << out;
    EXPECT_NE(out.find("headless_wait: timed out (a line nobody prints)", listed), std::string::npos) << out;
    EXPECT_EQ(out.find("headless_wait: timed out (joined)"), std::string::npos) << out;
}
