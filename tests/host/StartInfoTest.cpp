// The game start mailbox as the client library fills it and Server reads it.
#include "host/HostStartInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Weekday, minute and second stay zero from the braces, and the 999 milliseconds put a non-zero
// value in the last field that SameTime compares.
SGameTime Time(int32_t year, int32_t hour)
{
    SGameTime t{};
    t.m_year = year;
    t.m_month = 3;
    t.m_day = 14;
    t.m_hour = hour;
    t.m_millisecond = 999;
    return t;
}

// Compares field by field, so bytes between the fields could not make equal times differ.
bool SameTime(const SGameTime& a, const SGameTime& b)
{
    return a.m_year == b.m_year && a.m_month == b.m_month && a.m_day == b.m_day &&
           a.m_weekday == b.m_weekday && a.m_hour == b.m_hour && a.m_minute == b.m_minute &&
           a.m_second == b.m_second && a.m_millisecond == b.m_millisecond;
}
} // namespace

TEST(StartInfoTest, ANewMailboxIsHostileAndIdle)
{
    // A fresh mailbox has no pending start, yet its getters must still write to the caller's
    // variables.
    CHostStartInfo info;
    EXPECT_EQ(info.IsHostile(), 1);
    EXPECT_EQ(info.IsRandomArea(), 0);
    EXPECT_STREQ(info.GetAreaName(), "");
    EXPECT_EQ(info.GetNamedCountCount(), 0);
    // Starts out non-zero, so the zero time below proves that GetTime copies the stored time even
    // when it returns 0.
    SGameTime out = Time(7, 7);
    EXPECT_EQ(info.GetTime(&out), 0);
    EXPECT_TRUE(SameTime(out, SGameTime{}));
    // The fives play the same part: they must be overwritten with the zero target.
    int32_t target[2] = {5, 5};
    info.GetTransitionTarget(target);
    EXPECT_EQ(target[0], 0);
    EXPECT_EQ(target[1], 0);
}

TEST(StartInfoTest, APendingStartIsReadThenCleared)
{
    CHostStartInfo info;
    SGameTime start = Time(1250, 6);
    info.SetTime(&start);
    SGameTime out{};
    EXPECT_EQ(info.GetTime(&out), 1);
    EXPECT_TRUE(SameTime(out, start));
    // A null pointer only asks whether a start is pending, and the answer does not use it up.
    EXPECT_EQ(info.GetTime(nullptr), 1);
    // Takes back the pending mark and leaves the stored time alone. Reset, by contrast, wipes
    // both.
    info.ClearValid();
    EXPECT_EQ(info.GetTime(&out), 0);
    EXPECT_TRUE(SameTime(out, start));
    // A null time marks a start pending and keeps the stored one.
    info.SetTime(nullptr);
    EXPECT_EQ(info.GetTime(&out), 1);
    EXPECT_TRUE(SameTime(out, start));
}

TEST(StartInfoTest, NamedCountsAddUpToSixteenEntries)
{
    CHostStartInfo info;
    info.AddNamedCount("wolf", 2);
    // A repeated name adds to its entry, 2 + 2 = 4, and takes no new slot.
    info.AddNamedCount("wolf", 2);
    info.AddNamedCount("Wolf", 1); // case counts
    EXPECT_EQ(info.GetNamedCountCount(), 2);
    EXPECT_STREQ(info.GetNamedCountName(0), "wolf");
    EXPECT_EQ(info.GetNamedCountValue(0), 4);
    EXPECT_STREQ(info.GetNamedCountName(1), "Wolf");

    // Entries 0 and 1 are taken, so name "p2" lands at index 2 with value 2, and so on up to "p15"
    // at index 15, which fills the sixteenth slot.
    for (int i = 2; i < 16; ++i)
        info.AddNamedCount(("p" + std::to_string(i)).c_str(), i);
    EXPECT_EQ(info.GetNamedCountCount(), 16);
    // Full: neither a 17th name nor a name already there changes anything.
    info.AddNamedCount("bear", 1);
    info.AddNamedCount("wolf", 10);
    EXPECT_EQ(info.GetNamedCountCount(), 16);
    EXPECT_EQ(info.GetNamedCountValue(0), 4);
    EXPECT_STREQ(info.GetNamedCountName(15), "p15");
    EXPECT_EQ(info.GetNamedCountValue(15), 15);

    // The list is full here, so 16 is the first index past the end. An index outside the list
    // gives a null name and a zero value.
    struct Case
    {
        int32_t index;
    } outside[] = {{-1}, {16}, {17}, {INT32_MIN}};
    for (const Case& c : outside)
    {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(info.GetNamedCountName(c.index), nullptr);
        EXPECT_EQ(info.GetNamedCountValue(c.index), 0);
    }
}

TEST(StartInfoTest, NamesAreCutToTheirFields)
{
    CHostStartInfo info;
    // The area name keeps up to 259 characters and a counted name up to 127. A length of 128 is
    // therefore whole as an area but one short as a counted name, and 260 is the first length that
    // cuts both.
    struct Case
    {
        std::size_t length;
        std::size_t area;
        std::size_t person;
    } cases[] = {{127, 127, 127}, {128, 128, 127}, {259, 259, 127}, {260, 259, 127}, {5000, 259, 127}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        std::string name(c.length, 'n');
        // Empties the list of the round before, so that the new name is entry 0 and the count is
        // 1.
        info.Reset();
        info.SetAreaName(name.c_str());
        info.AddNamedCount(name.c_str(), 1);
        EXPECT_EQ(std::string(info.GetAreaName()), name.substr(0, c.area));
        ASSERT_EQ(info.GetNamedCountCount(), 1);
        EXPECT_EQ(std::string(info.GetNamedCountName(0)), name.substr(0, c.person));
    }
}

// Reset returns the hostile flag, area name, named counts and start time to their first values.
// What is set through SetTransitionTarget and SetRandomArea outlives it.
TEST(StartInfoTest, ResetKeepsTheTransitionAndTheRandomArea)
{
    CHostStartInfo info;
    const int32_t target[2] = {12, -3};
    info.SetTransitionTarget(target);
    info.SetRandomArea(1);
    info.SetHostile(0);
    info.SetAreaName("forest");
    info.AddNamedCount("wolf", 3);
    SGameTime start = Time(1, 2);
    info.SetTime(&start);

    info.Reset();
    EXPECT_EQ(info.IsHostile(), 1);
    EXPECT_EQ(info.IsRandomArea(), 1);
    EXPECT_STREQ(info.GetAreaName(), "");
    EXPECT_EQ(info.GetNamedCountCount(), 0);
    // Preset to the old start, so the zero time read below shows that Reset wiped the stored time
    // as well as the pending mark.
    SGameTime out = start;
    EXPECT_EQ(info.GetTime(&out), 0);
    EXPECT_TRUE(SameTime(out, SGameTime{}));
    int32_t got[2] = {0, 0};
    info.GetTransitionTarget(got);
    EXPECT_EQ(got[0], 12);
    EXPECT_EQ(got[1], -3);
}
