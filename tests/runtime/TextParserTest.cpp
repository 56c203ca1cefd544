// CTextParser over texts in memory and over real files.
#include "runtime/TextParser.h"
#include "CountingManager.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using testing_support::CTempDir;

namespace
{
// Drives CTextParser through tokens, numbers, quoted strings, searches and marks, over texts in
// memory and a file on disk. This helper folds a read into one string: the token on success, or
// the result code in angle brackets, so "<-2>" stands for the end of the text. Its buffer is
// larger than the 1023 characters a token can hold, so a cut seen in a test is made by the parser
// and not by the copy. Across the tests -2 means nothing is left and -3 means the next item has
// the wrong form. Each test sets up a CManagerScope before its parser.
std::string NextToken(CTextParser& parser, int* rc = nullptr)
{
    char buffer[1100];
    int result = parser.GetToken(buffer, sizeof(buffer));
    if (rc != nullptr)
        *rc = result;
    return result == 0 ? buffer : "<" + std::to_string(result) + ">";
}
} // namespace

TEST(TextParserTest, TokensCommentsAndLines)
{
    CManagerScope manager;
    CTextParser parser;
    ASSERT_EQ(parser.OpenMemory("a  b\n// a comment line\n e"), 0);
    EXPECT_EQ(NextToken(parser), "a");
    EXPECT_EQ(NextToken(parser), "b");
    EXPECT_EQ(NextToken(parser), "e");
    // Two line ends precede "e", the one after "b" and the one closing the comment, so the count
    // from 1 gives 3.
    EXPECT_EQ(parser.GetLine(), 3);
    EXPECT_EQ(NextToken(parser), "<-2>");
    EXPECT_EQ(parser.Close(), 0);
    EXPECT_EQ(manager->Live(), 0u); // the cursor went back

    // A comment to the end of the input, and one that ends the text right after.
    ASSERT_EQ(parser.OpenMemory("x //tail"), 0);
    EXPECT_EQ(NextToken(parser), "x");
    EXPECT_EQ(NextToken(parser), "<-2>");
    ASSERT_EQ(parser.OpenMemory("//only\n"), 0);
    EXPECT_EQ(NextToken(parser), "<-2>");
    // Bytes above 127 belong to tokens.
    ASSERT_EQ(parser.OpenMemory("\xcf\xf0\xe8 z"), 0);
    EXPECT_EQ(NextToken(parser), "\xcf\xf0\xe8");

    // Of 1100 characters the first token takes indexes 0 to 1022, the X at 1023 is dropped, and
    // 1100 - 1024 = 76 remain for the second.
    std::string run(1100, 'r');
    run[1023] = 'X';
    ASSERT_EQ(parser.OpenMemory(run.c_str()), 0);
    EXPECT_EQ(NextToken(parser), std::string(1023, 'r'));
    EXPECT_EQ(NextToken(parser), std::string(76, 'r')); // the 1024th character is lost

    EXPECT_EQ(parser.OpenMemory(nullptr), -1);
    CTextParser closed;
    int ignored = 0;
    // Without an open text the typed reads answer -3, while a plain token read answers -2 as at
    // the end of a text.
    EXPECT_EQ(closed.GetInt(&ignored), -3);
    EXPECT_EQ(NextToken(closed), "<-2>");
    char buffer[8];
    EXPECT_EQ(closed.GetString(buffer, sizeof(buffer)), -3);
    EXPECT_EQ(closed.Close(), -1);
}

TEST(TextParserTest, IntegersAndDoublesAreValidated)
{
    CManagerScope manager;
    // Only eight hex digits count, so 0x0000000A5 stops at 0000000A, which is 10. A later minus
    // ends the number, a leading zero does not mean octal, and 0xffffffff wraps to -1.
    const std::pair<const char*, int> good[] = {
        {"0X1F", 31}, {"-17", -17}, {"0x0000000A5", 10}, {"12-3", 12},
        {"-", 0},     {"010", 10},  {"0x", 0},           {"0xffffffff", -1},
    };
    for (const auto& [text, value] : good)
    {
        CTextParser parser;
        ASSERT_EQ(parser.OpenMemory(text), 0);
        int32_t out = 12345;
        EXPECT_EQ(parser.GetInt(&out), 0) << text;
        EXPECT_EQ(out, value) << text;
    }
    // A refused number leaves both the output variable and the reading position untouched, so the
    // caller can read the same text again as a token.
    for (const char* bad : {"12a", "0x1G", "1.5", "+3"})
    {
        CTextParser parser;
        ASSERT_EQ(parser.OpenMemory(bad), 0);
        int32_t out = 7;
        EXPECT_EQ(parser.GetInt(&out), -3) << bad;
        EXPECT_EQ(out, 7);
        EXPECT_EQ(NextToken(parser), bad); // the position was restored
    }
    CTextParser parser;
    // GetDouble refuses an exponent but takes a leading plus, which GetInt refuses.
    ASSERT_EQ(parser.OpenMemory("1.5e3 +2.25"), 0);
    double value = 0;
    EXPECT_EQ(parser.GetDouble(&value), -3);
    EXPECT_EQ(NextToken(parser), "1.5e3");
    EXPECT_EQ(parser.GetDouble(&value), 0);
    EXPECT_DOUBLE_EQ(value, 2.25);
    EXPECT_EQ(parser.GetDouble(&value), -2);
}

TEST(TextParserTest, StringsSearchesAndCopies)
{
    CManagerScope manager;
    CTextParser parser;
    char buffer[64];
    ASSERT_EQ(parser.OpenMemory("// comment\n\"two\nlines\" word \"//quoted comment\" rest\n\"last\""), 0);
    EXPECT_EQ(parser.GetString(buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "two\nlines");
    EXPECT_EQ(parser.GetLine(), 3);
    // An unquoted word is refused and stays in the input for the next read.
    EXPECT_EQ(parser.GetString(buffer, sizeof(buffer)), -3);
    EXPECT_EQ(NextToken(parser), "word");
    // A quoted "//" is a comment: the rest of its line goes with it.
    EXPECT_EQ(parser.GetString(buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "last");

    ASSERT_EQ(parser.OpenMemory("key \"value\" other"), 0);
    EXPECT_EQ(parser.GetStringAfter(buffer, sizeof(buffer), "key"), 0);
    EXPECT_STREQ(buffer, "value");

    // The failed searches below print their messages to standard output, so it is captured until
    // both have run.
    testing::internal::CaptureStdout();
    ASSERT_EQ(parser.OpenMemory("a b"), 0);
    EXPECT_EQ(parser.FindToken("end"), -2);
    EXPECT_STREQ(parser.GetTokenText(), "_NOT_FOUND_");
    EXPECT_EQ(parser.GetLine(), 1);
    // The failed search for "end" has not used up the text: "b" is still found.
    EXPECT_EQ(parser.FindToken("b"), 0);
    // After a failed read GetValidString hands out the "not found" token, cut.
    char small[5];
    // Five bytes hold four characters and the terminator.
    EXPECT_EQ(parser.GetValidString(small, sizeof(small)), -2);
    EXPECT_STREQ(small, "_NOT");
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Expected token 'end' not found."), std::string::npos) << printed;
    EXPECT_NE(printed.find("Valid string not found."), std::string::npos) << printed;

    // A string is cut at 1023 characters; the rest and its quote stay in the input.
    std::string longString = "\"" + std::string(1030, 's') + "\"";
    ASSERT_EQ(parser.OpenMemory(longString.c_str()), 0);
    char big[1100];
    EXPECT_EQ(parser.GetString(big, sizeof(big)), 0);
    EXPECT_EQ(std::string(big).size(), 1023u);

    ASSERT_EQ(parser.OpenMemory("abcdef"), 0);
    ASSERT_EQ(parser.ReadNextToken(), 0);
    char six[6];
    char seven[7];
    // The size includes the terminator: six bytes keep five characters, and seven hold the whole
    // token.
    parser.CopyToken(six, sizeof(six));
    parser.CopyToken(seven, sizeof(seven));
    EXPECT_STREQ(six, "abcde");
    EXPECT_STREQ(seven, "abcdef");
}

TEST(TextParserTest, FilesAreReadAsTextWithMarks)
{
    CManagerScope manager;
    CTempDir dir;
    dir.Write("Scripts/Cmds.TXT", "first \"multi\r\nline\"\r\nsecond\r\nthird");
    CTextParser parser;
    EXPECT_EQ(parser.OpenFile(dir.File("nothing.txt").c_str()), -1);
    // The path differs from the written one in case and in its separator, and the file must still
    // be found.
    ASSERT_EQ(parser.OpenFile((dir.File("scripts") + "\\cmds.txt").c_str()), 0);
    EXPECT_EQ(NextToken(parser), "first");
    char buffer[32];
    EXPECT_EQ(parser.GetString(buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "multi\nline");
    EXPECT_EQ(parser.Mark(), 0);
    EXPECT_EQ(NextToken(parser), "second");
    EXPECT_EQ(parser.GetLine(), 4); // the line end after it is consumed
    EXPECT_EQ(parser.RestoreMark(), 0);
    EXPECT_EQ(parser.GetLine(), 2);
    EXPECT_EQ(NextToken(parser), "second");
    EXPECT_EQ(NextToken(parser), "third");
    EXPECT_EQ(parser.AtTextEnd(), 1);
    // Rewind also works once the end of the text has been reached.
    EXPECT_EQ(parser.Rewind(), 0);
    EXPECT_EQ(NextToken(parser), "first");
}
