/*
 * Checks the text of a crash time, the bug report name built from it, and the move of Logfile.log
 * to that name. The fixture makes a fresh temporary folder current, because the move works with
 * names relative to the current folder. The time is passed in rather than read from a clock, so
 * two moves can fall in the same second.
 */
#include "TestSupport.h"
#include "host/CrashPath.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

using testing_support::CTempDir;

namespace
{
plat::SLocalTime At(int year, int month, int day, int weekday, int hour, int minute, int second)
{
    plat::SLocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.weekday = weekday;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

// Runs the body with the current folder set to a fresh temporary one.
class InTempFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
        m_previous = buffer;
        ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
    }
    // Leaves the folder before m_dir is destroyed, which happens after TearDown().
    void TearDown() override { ASSERT_EQ(chdir(m_previous.c_str()), 0); }

    CTempDir m_dir;
    std::string m_previous;
};
} // namespace

TEST(CrashTimeTest, TwentyFourCharactersThenLineEnd)
{
    char text[32];
    FormatCrashTime(At(2026, 12, 17, 4, 10, 41, 15), text);
    EXPECT_STREQ(text, "Thu Dec 17 10:41:15 2026\n");
    // A one-digit day is padded with a blank, which keeps the text at 24 characters.
    FormatCrashTime(At(2027, 1, 5, 2, 0, 0, 9), text);
    EXPECT_STREQ(text, "Tue Jan  5 00:00:09 2027\n");

    char name[64];
    FormatBugReportName(At(2026, 12, 17, 4, 10, 41, 15), name);
    EXPECT_STREQ(name, "bugreport/Thu Dec 17 10.41.15 2026.txt");
}

TEST_F(InTempFolder, LogMovesOnceAndASecondCrashInTheSameSecondLeavesIt)
{
    plat::SLocalTime now = At(2026, 12, 17, 4, 10, 41, 15);
    m_dir.Write("Logfile.log", "first run");
    EXPECT_TRUE(MoveLogToBugReport(now));
    EXPECT_EQ(m_dir.Read("bugreport/Thu Dec 17 10.41.15 2026.txt"), "first run");
    EXPECT_FALSE(m_dir.Exists("Logfile.log"));

    m_dir.Write("Logfile.log", "second run");
    // The name is already taken, so the move fails and both files keep their contents.
    EXPECT_FALSE(MoveLogToBugReport(now));
    EXPECT_EQ(m_dir.Read("Logfile.log"), "second run");
    EXPECT_EQ(m_dir.Read("bugreport/Thu Dec 17 10.41.15 2026.txt"), "first run");
}

TEST_F(InTempFolder, NoLogFileLeavesNoReportFolderBehind)
{
    EXPECT_FALSE(MoveLogToBugReport(At(2026, 12, 17, 4, 10, 41, 15)));
    EXPECT_FALSE(m_dir.Exists("bugreport"));
}
