// Splitting console lines into arguments, and the lazy readings of an argument.
#include "runtime/ArgList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Split(const char* line)
{
    CArgList args;
    args.Parse(line);
    std::vector<std::string> out;
    for (int i = 0; i < args.m_count; ++i)
        out.emplace_back(args.m_args[i].GetString());
    return out;
}
} // namespace

TEST(ArgListTest, ParseSplitsOnSeparatorsAndGroups)
{
    struct Case
    {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"p,,q r", {"p", "q", "r"}},
        {"x(y z)w", {"x", "y z", "w"}},
        {"say (hello, world)", {"say", "hello, world"}},
        {"(abc", {"abc"}},
        {"((a b))", {"(a b)"}},
        {"a () b", {"a", "", "b"}},
        {"f(a(b)c)d", {"f", "a(b)c", "d"}},
        {"a)b", {"a)b"}},                  // a lone ')' is text
        {"\t a\nb , c ", {"a", "b", "c"}}, // tab, line feed, blank and comma
        {"v\r", {"v\r"}},                  // carriage return is text
        {"", {}},
        {" ,\t\n", {}},
        {"connection_error (Server quit.)", {"connection_error", "Server quit."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.line), c.args) << '"' << c.line << '"';
}

TEST(ArgListTest, ParseKeepsSixteenArgumentsAndCutsLongOnes)
{
    std::string line;
    for (int i = 0; i < 20; ++i)
        line += "w" + std::to_string(i) + " ";
    std::vector<std::string> args = Split(line.c_str());
    ASSERT_EQ(args.size(), 16u);
    EXPECT_EQ(args[15], "w15");

    // An argument of 300 characters keeps 259; the next argument is still found.
    std::string longWord(300, 'k');
    args = Split((longWord + " next").c_str());
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0], std::string(259, 'k'));
    EXPECT_EQ(args[1], "next");
    args = Split(("(" + longWord + ")").c_str());
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0].size(), 259u);

    // A caller's capacity above 16 still never reaches past the slots.
    CArgList list;
    list.m_max = 40;
    list.Parse(line.c_str());
    EXPECT_EQ(list.m_count, 16);

    // Parse appends and does nothing for a null line.
    CArgList twice;
    twice.Parse("a b");
    twice.Parse(nullptr);
    twice.Parse("c");
    EXPECT_EQ(twice.m_count, 3);
}

TEST(ArgListTest, VariantReadingsAreLazyAndKept)
{
    CVariant fresh;
    EXPECT_STREQ(fresh.GetString(), "0");
    EXPECT_EQ(fresh.GetInt(), 0);
    EXPECT_EQ(fresh.GetFloat(), 0.0f);

    struct Case
    {
        const char* text;
        int32_t integer;
        float real;
    } cases[] = {
        {"12abc", 12, 12.0f},
        {"  -7", -7, -7.0f},
        {"1.9", 1, 1.9f},
        {"1e3", 1, 1000.0f},
        {"0x10", 0, 0.0f},
        {"inf", 0, 0.0f},
        {"nan", 0, 0.0f},
        {"+.5", 0, 0.5f},
        {"abc", 0, 0.0f},
        {"", 0, 0.0f},
        {"99999999999", 2147483647, 1e11f},
        {"-99999999999", -2147483647 - 1, -1e11f},
        {"1e999", 1, HUGE_VALF},
        {"1e-999", 1, 0.0f},
    };
    for (const Case& c : cases)
    {
        CVariant v(c.text);
        EXPECT_EQ(v.GetInt(), c.integer) << c.text;
        EXPECT_EQ(v.GetFloat(), c.real) << c.text;
        EXPECT_STREQ(v.GetString(), c.text);
    }

    // A float variant prints with six decimals and truncates toward zero.
    CVariant number;
    number.m_type = CVariant::TYPE_FLOAT;
    number.m_fValue = -2.5f;
    number.m_stale = 0x7FFF;
    EXPECT_STREQ(number.GetString(), "-2.500000");
    EXPECT_EQ(number.GetInt(), -2);
    number.m_fValue = 1e20f; // already read: the kept forms stay
    EXPECT_EQ(number.GetInt(), -2);
    number.m_stale = CVariant::STALE_INT;
    EXPECT_EQ(number.GetInt(), 2147483647); // clamped, not undefined

    CVariant unknown;
    unknown.m_type = 1;
    EXPECT_STREQ(unknown.GetString(), "unknown");
    EXPECT_EQ(unknown.GetFloat(), 0.0f);
}

TEST(ArgListTest, SlotReadersStayInsideTheList)
{
    CArgList args;
    args.Parse("one 2");
    EXPECT_STREQ(args.GetString(0), "one");
    EXPECT_EQ(args.GetInt(1), 2);
    EXPECT_STREQ(args.GetString(5), "0"); // a slot no argument filled
    EXPECT_STREQ(args.GetString(16), "");
    EXPECT_EQ(args.GetInt(-1), 0);
}
