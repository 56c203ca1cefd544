// The terminal's wait: it holds the next typed line until a line containing the
// text is printed after the command, and ends with a message when time runs out.
#include "client/HeadlessServices.h"
#include "client/HeadlessWait.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <string>

TEST(HeadlessWaitTest, HoldsInputUntilALineWithTheTextIsPrinted)
{
    testing::internal::CaptureStdout();
    EXPECT_FALSE(HeadlessWaitHoldsInput());
    HeadlessWaitStart("turn-based 1", 0);
    EXPECT_TRUE(HeadlessWaitHoldsInput());
    PrintConsoleLine("Headless client: turn-based 0");
    EXPECT_TRUE(HeadlessWaitHoldsInput());
    PrintConsoleLine("Headless client: turn-based 1");
    EXPECT_FALSE(HeadlessWaitHoldsInput());
    // A line printed before the next wait does not end it.
    PrintConsoleLine("joined");
    HeadlessWaitStart("joined", 5);
    EXPECT_TRUE(HeadlessWaitHoldsInput());
    PrintConsoleLine("Headless client: joined the game as client 0");
    EXPECT_FALSE(HeadlessWaitHoldsInput());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("timed out"), std::string::npos) << printed;
}

TEST(HeadlessWaitTest, ATextThatNeverComesTimesOutOnce)
{
    testing::internal::CaptureStdout();
    HeadlessWaitStart("never printed", 1);
    const uint32_t started = plat::TimeGetTime();
    while (HeadlessWaitHoldsInput() && plat::TimeGetTime() - started < 5000)
        plat::SleepMilliseconds(20);
    const uint32_t waited = plat::TimeGetTime() - started;
    EXPECT_FALSE(HeadlessWaitHoldsInput());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_GE(waited, 900u);
    EXPECT_LT(waited, 5000u);
    EXPECT_EQ(printed, "headless_wait: timed out (never printed)\n");
}
