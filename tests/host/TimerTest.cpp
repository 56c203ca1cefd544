/*
 * Drives the frame timer with a counter that the test sets by hand, so that elapsed time is exact
 * and needs no waiting. A separate test pins the two limits of the memory flag.
 */
#include "host/HostMain.h"
#include "platform/Clock.h"
#include "host/FrameTimer.h"

#include <gtest/gtest.h>

namespace
{
int64_t s_counter = 0;
int64_t FakeCounter()
{
    return s_counter;
}
} // namespace

TEST(TimerTest, MillisecondsAreTruncatedFromTheDouble)
{
    // At 10000 counts a second one millisecond is 10 counts, so 19999 counts are 1999.9 ms and
    // must read 1999.
    plat::SetPerformanceCounterSource(FakeCounter, 10000);
    // A start other than zero shows that the timer measures from its construction, not from the
    // raw counter.
    s_counter = 5000;
    CFrameTimer timer;
    struct Case
    {
        int64_t counts;
        uint32_t ms;
    } cases[] = {{19999, 1999}, {20000, 2000}, {1, 0}, {0, 0}};
    for (const Case& c : cases)
    {
        s_counter = 5000 + c.counts;
        timer.Update();
        EXPECT_EQ(timer.GetTime(), c.ms) << c.counts;
        EXPECT_EQ(timer.GetTime(), c.ms); // no update, no change
    }
    // Past 2^32 ms the field wraps like the 32-bit count it is.
    s_counter = 5000 + (int64_t(1) << 32) * 10 + 30;
    // The extra 30 counts are 3 ms past 2^32, so 3 remains.
    timer.Update();
    EXPECT_EQ(timer.GetTime(), 3u);
    // The counter source is shared by the process, so it is reset for later tests.
    plat::SetPerformanceCounterSource(nullptr, 0);
}

TEST(MemoryTestRule, ThresholdsAreStrict)
{
    // Both numbers must be above their limits: a value exactly on one gives 0.
    EXPECT_EQ(MemoryFlagFor(180000000ULL, 700000000ULL), 0);
    EXPECT_EQ(MemoryFlagFor(180000001ULL, 600000000ULL), 0);
    EXPECT_EQ(MemoryFlagFor(180000001ULL, 600000001ULL), 1);
}
