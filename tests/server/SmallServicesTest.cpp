// Object ids, rounding, the random helpers, the fixed-record formatter and the
// person log file.
#include "platform/SystemInfo.h"
#include "server/core/IdAllocator.h"
#include "server/core/LogFile.h"
#include "server/core/ServerGlobals.h"
#include "server/core/ServerHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

TEST(IdAllocatorTest, GivesIdsInTurnAndAFreedOneOnlyAfterWrapping)
{
    CIdAllocator ids;
    for (int32_t want = 0; want < 6; ++want)
        EXPECT_EQ(ids.Alloc(), want);
    // Id 0 is free again, but the search goes on from where it stopped, so the next id is 6. A
    // freed id is thus not handed to a new object straight away.
    ids.Free(0);
    EXPECT_EQ(ids.Alloc(), 6);
    for (int32_t want = 7; want < 256; ++want)
        ASSERT_EQ(ids.Alloc(), want);
    EXPECT_EQ(ids.Alloc(), 0); // after the search wrapped past 255
    // All 256 in use: no id, and nothing changes.
    EXPECT_EQ(ids.Alloc(), -1);
    // Ids outside 0 to 255 are ignored. If they freed anything, the next Alloc would not give -1.
    ids.Free(300);
    ids.Free(-1);
    EXPECT_EQ(ids.Alloc(), -1);
    ids.Free(17);
    EXPECT_EQ(ids.Alloc(), 17);
    // Every id is free after this, and the answer 0 shows that the search position goes back to
    // the start as well.
    ids.Reset();
    EXPECT_EQ(ids.Alloc(), 0);
}

TEST(ServerHelpersTest, RoundingGoesAwayFromZeroAtHalves)
{
    // The negative halves are the telling cases: adding 0.5 and rounding down would give -2 for
    // -2.5 and 0 for -0.5.
    struct Case
    {
        float x;
        int32_t want;
    } cases[] = {{2.5f, 3}, {-2.5f, -3}, {0.49f, 0}, {-0.5f, -1}, {0.0f, 0}, {1.49f, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundToInt(c.x), c.want) << c.x;
}

TEST(ServerHelpersTest, RandomHelpersOverGivenDraws)
{
    // Bounds that need no draw give the lower bound and take nothing.
    EXPECT_FALSE(RandomRangeDraws(5, 5));
    EXPECT_FALSE(RandomRangeDraws(7, 3));
    EXPECT_EQ(RandomRange(5, 5), 5);
    EXPECT_EQ(RandomRange(7, 3), 7);
    // Kept: for (0, 1) half the draws already give 1.
    struct Case
    {
        int32_t lo, hi, draw, want;
    } ranges[] = {{0, 1, 0, 0},
                  {0, 1, 16383, 0},
                  {0, 1, 16384, 1},
                  {0, 1, 32767, 1},
                  {10, 20, 32767, 20},
                  {-3, 3, 0, -3},
                  // Bounds a script gives may lie wider apart than an int reaches.
                  {INT32_MIN, INT32_MAX, 0, INT32_MIN},
                  {INT32_MIN, INT32_MAX, 32767, INT32_MAX}};
    // The expected values fit the span scaled by draw / 32767 and rounded. For (0, 1), 16383 lies
    // just under one half and gives 0, 16384 just over it and gives 1. The top draw reaches the
    // upper bound itself.
    for (const Case& c : ranges)
        EXPECT_EQ(RandomRangeOf(c.lo, c.hi, c.draw), c.want) << c.lo << ".." << c.hi << " draw " << c.draw;

    EXPECT_FALSE(RandomChanceDraws(0.0f));
    EXPECT_FALSE(RandomChanceDraws(1.5f));
    EXPECT_EQ(RandomChance(0.0f), 0);
    EXPECT_EQ(RandomChance(1.5f), 1);
    EXPECT_TRUE(RandomChanceDraws(1.0f));
    EXPECT_EQ(RandomChanceOf(1.0f, 32766), 1);
    EXPECT_EQ(RandomChanceOf(1.0f, 32767), 0); // kept: 1.0 fails on the top draw
    // Half of 32767 is 16383.5, so the chance 0.5 holds for draws up to 16383 and fails from 16384
    // on.
    EXPECT_EQ(RandomChanceOf(0.5f, 16383), 1);
    EXPECT_EQ(RandomChanceOf(0.5f, 16384), 0);

    EXPECT_FLOAT_EQ(RandomFloatOf(1.0f, 3.0f, 32767), 3.0f);
    EXPECT_FLOAT_EQ(RandomFloatOf(1.0f, 3.0f, 0), 1.0f);
    EXPECT_FLOAT_EQ(RandomFloat(4.0f, 4.0f), 4.0f);
}

TEST(ServerHelpersTest, FormatText260KeepsTheLengthWordAndCutsAt259)
{
    SText260 text;
    // A marker value: the formatter fills only the text, so the word must still read 42
    // afterwards.
    text.m_length = 42;
    EXPECT_EQ(FormatText260(&text, "%d %s", 7, "hits"), 6);
    EXPECT_STREQ(text.m_text, "7 hits");
    EXPECT_EQ(text.m_length, 42u);
    std::string longText(400, 'x');
    // The result is the length before the cut, as with snprintf, so a caller can tell that text
    // was lost: 400 against the 259 characters that fit beside the terminator.
    EXPECT_EQ(FormatText260(&text, "%s", longText.c_str()), 400);
    EXPECT_EQ(std::strlen(text.m_text), 259u);
}

// CLogFile puts its file in the working directory, so every test runs inside a temporary folder.
// The process id in the folder's name keeps test processes running side by side apart.
class LogFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() / ("logfile-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
    }
    void TearDown() override
    {
        // The working directory has to be restored first, or the process would be left standing in
        // a folder that is being deleted.
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_folder);
    }
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path m_folder;
    std::filesystem::path m_previous;
};

TEST_F(LogFileTest, ARawLineIsWrittenExactlyAsFormatted)
{
    {
        // The inner scope matters: the destructor writes the closing "LOG END" part, so the file
        // is complete only after the brace.
        CLogFile log("person.log", 1);
        EXPECT_EQ(log.Path(), (m_folder / "person.log").string());
        log.Printf("a %d%%\tb", 5);
        log.Printf("%s", "100% done\n");
    }
    const std::string text = Read(m_folder / "person.log");
    const std::string separator(99, '-');
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(text.rfind(separator + "\nINFORMATION    \t\t\t\t\t\tLOG START:  ", 0), 0u) << text;
    // "a 5%\tb" and "100% done" share a line because a raw log adds no line break of its own.
    EXPECT_NE(text.find("\n" + separator + "\na 5%\tb100% done\n" + separator + "\nLOG END:  "),
              std::string::npos)
        << text;
}

TEST_F(LogFileTest, ATimedLogOpensWithTheMachinesDescription)
{
    {
        CLogFile log("timed.log", 0);
        log.Printf("hello");
    }
    const std::string text = Read(m_folder / "timed.log");
    // Asked for at run time, so the comparison holds on whichever Linux machine runs the test.
    const plat::SSystemInfo info = plat::GetSystemInfo();
    EXPECT_NE(text.find("System information:\n   OS: \t\t\t\tLinux\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   Computer name: \t\t\"" + info.hostName + "\"\n"), std::string::npos);
    EXPECT_NE(text.find("   Processor(s) type: \t\t" + std::to_string(info.processorType) + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("HH:MM:SS.MSC M\tINFORMATION    \t\t\t\tLOG START:  "), std::string::npos);
    // "12:34:56.789 \thello\n"
    const size_t at = text.find(" \thello\n");
    ASSERT_NE(at, std::string::npos);
    // The time takes 12 characters before the match, which keeps the two indexes below inside the
    // text. In "12:34:56.789" the point is 4 characters from the end and the last colon 7.
    ASSERT_GE(at, 12u);
    EXPECT_EQ(text[at - 4], '.');
    EXPECT_EQ(text[at - 7], ':');
}

TEST_F(LogFileTest, ANameThatIsNotOnePlainComponentWritesNothing)
{
    // The colon and the backslash are refused on Linux too, where both are ordinary characters in
    // a file name. A refused log has an empty path, and Printf on it does nothing.
    for (const char* name : {"../escape.log", "sub/x.log", "C:x.log", "..", "", "a\\b.log"})
    {
        CLogFile log(name, 1);
        log.Printf("line");
        EXPECT_TRUE(log.Path().empty()) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_folder));
    // Looks one level up, because the empty folder alone would not reveal a file written through
    // "../".
    EXPECT_FALSE(std::filesystem::exists(m_folder.parent_path() / "escape.log"));
}

TEST(ServerHelpersTest, AMissingSingletonStopsInitWithTheHostsText)
{
    int kept = 3;
    EXPECT_EQ(RequireSingleton(&kept, "the rules"), &kept);
    try
    {
        RequireSingleton(static_cast<int*>(nullptr), "the path finder");
        FAIL() << "no exception";
    }
    catch (const CException& e)
    {
        EXPECT_STREQ(e.GetMessage(), "Out of memory: can't create the path finder");
    }
}
