/*
 * Drives a generator that keeps its state between calls: each test seeds it first, so neither
 * depends on earlier draws, and the same seed must replay the same values.
 */
#include "runtime/Random.h"

#include <gtest/gtest.h>

TEST(RandomTest, ClassicSequenceFromSeedOne)
{
    // The first values of the classic 15-bit generator seeded with 1.
    SeedRandom(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected)
        EXPECT_EQ(Random(), value);
}

TEST(RandomTest, StaysInRangeAndRepeatsForASeed)
{
    SeedRandom(12345);
    int first = Random();
    for (int i = 0; i < 10000; ++i)
    {
        int r = Random();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, RANDOM_MAX);
    }
    SeedRandom(12345);
    EXPECT_EQ(Random(), first);
}
