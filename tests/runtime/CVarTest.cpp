// A console variable keeps its text, float and integer together; the readers
// follow the old C library's decimal and hexadecimal rules, not glibc's.
#include "runtime/CVar.h"
#include "CountingManager.h"
#include "runtime/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// One variable serves every row, so each SetString must replace the text, the integer and the
// float left by the row before; nothing is reset in between.
TEST(CVarTest, SetStringReadsHexOrDecimal)
{
    CManagerScope manager;
    CCVar var("v", "", 0);
    struct Case
    {
        const char* text;
        int32_t integer;
        // In the hexadecimal rows the float follows the clamped integer: 0xFFFFFFFFFF gives
        // 2147483647, whose nearest float is 2147483648. A decimal row clamps the integer alone,
        // so 4294967296 keeps its full size as a float.
        float real;
    } cases[] = {
        {"0x1F", 31, 31.0f},
        {"0XfF", 255, 255.0f},
        {"0x", 0, 0.0f},
        {"0x1G", 0, 0.0f}, // not hexadecimal, and not read as 1
        {"0x80000000", 2147483647, 2147483648.0f},
        {"0xFFFFFFFFFF", 2147483647, 2147483648.0f},
        {"1.9", 1, 1.9f},
        {"1e3", 1, 1000.0f},
        {"-2.5", -2, -2.5f},
        {"letters", 0, 0.0f},
        {"0x1p3", 0, 0.0f}, // no hexadecimal floats
        {"infinity", 0, 0.0f},
        {"  42 rest", 42, 42.0f},
        {"4294967296", 2147483647, 4294967296.0f},
    };
    for (const Case& c : cases)
    {
        var.SetString(c.text);
        EXPECT_STREQ(var.m_value, c.text);
        // The integer is read from the text, not cut from the float: in 1e3 its digits stop at the
        // e and give 1, while the float reads the exponent and gives 1000.
        EXPECT_EQ(var.m_nValue, c.integer) << c.text;
        EXPECT_EQ(var.m_fValue, c.real) << c.text;
    }
    EXPECT_TRUE(IsHexString("0x0"));
    EXPECT_FALSE(IsHexString("0x"));
    EXPECT_FALSE(IsHexString("x12"));
    // One trailing blank is enough to fail, since everything after the prefix must be a
    // hexadecimal digit.
    EXPECT_FALSE(IsHexString("0x12 "));
    EXPECT_FALSE(IsHexString(nullptr));

    // The record holds 131 characters; the readings are of what it holds.
    std::string longText(200, '7');
    var.SetString(longText.c_str());
    EXPECT_EQ(std::string(var.m_value), std::string(131, '7'));
    EXPECT_EQ(var.m_nValue, 2147483647);
    // A null text counts as an empty one and replaces the 131 sevens instead of leaving them in
    // place.
    var.SetString(nullptr);
    EXPECT_STREQ(var.m_value, "");
}

TEST(CVarTest, SetIntAndSetFloatPrintAndConvert)
{
    CManagerScope manager;
    CCVar var("v", 0, CVAR_HIDDEN);
    EXPECT_STREQ(var.m_name, "v");
    EXPECT_EQ(var.m_flags, static_cast<uint32_t>(CVAR_HIDDEN));
    var.SetInt(-5);
    EXPECT_STREQ(var.m_value, "-5");
    EXPECT_EQ(var.m_fValue, -5.0f);

    struct Case
    {
        float value;
        // Six significant digits without trailing zeros; the exponent form begins at 1e+06 and
        // again below 0.0001.
        const char* text;
        // The fraction is cut toward zero, so -2.9 gives -2 and not -3. Infinity goes to the
        // nearer limit, and NaN, which has none, gives 0.
        int32_t integer;
    } cases[] = {
        {2.5f, "2.5", 2},
        {-2.5f, "-2.5", -2},
        {2.9f, "2.9", 2},
        {-2.9f, "-2.9", -2},
        {1.2f, "1.2", 1},
        {3000.0f, "3000", 3000},
        {1000000.0f, "1e+06", 1000000},
        {0.65f, "0.65", 0},
        {0.0001f, "0.0001", 0},
        {0.00001f, "1e-05", 0},
        // Outside the 32-bit range the integer is clamped instead of undefined.
        {1e10f, "1e+10", 2147483647},
        {-1e10f, "-1e+10", -2147483647 - 1},
        {std::numeric_limits<float>::infinity(), "inf", 2147483647},
        {std::numeric_limits<float>::quiet_NaN(), "nan", 0},
    };
    for (const Case& c : cases)
    {
        var.SetFloat(c.value);
        EXPECT_STREQ(var.m_value, c.text) << c.value;
        EXPECT_EQ(var.m_nValue, c.integer) << c.value;
    }

    CCVar real("r", 0.65f, 0);
    EXPECT_STREQ(real.m_value, "0.65");
    EXPECT_EQ(real.m_fValue, 0.65f);
    CCVar text("t", "Noname", CVAR_CONSTANT);
    EXPECT_STREQ(text.m_value, "Noname");
    text.FreeName();
    EXPECT_EQ(text.m_name, nullptr);
    // The name field is null by now, yet GetName still hands out a string that can be printed or
    // compared.
    EXPECT_STREQ(text.GetName(), "");
}

TEST(NumberTextTest, ReadersAndWritersAtTheEdges)
{
    EXPECT_EQ(ReadDecimalInt("2147483647"), 2147483647);
    // The lowest integer is written as a difference because 2147483648 does not fit an int.
    EXPECT_EQ(ReadDecimalInt("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(ReadDecimalInt("-2147483649"), -2147483647 - 1);
    EXPECT_EQ(ReadDecimalInt("+12"), 12);
    // A digit must follow the sign directly; the blank ends the number before it has begun.
    EXPECT_EQ(ReadDecimalInt("- 1"), 0);
    EXPECT_EQ(ReadDecimalInt(nullptr), 0);
    EXPECT_EQ(ReadDecimalDouble("1."), 1.0);
    EXPECT_EQ(ReadDecimalDouble("."), 0.0);
    EXPECT_EQ(ReadDecimalDouble("2e"), 2.0); // an exponent needs digits
    EXPECT_EQ(ReadDecimalDouble("2e+x"), 2.0);
    EXPECT_EQ(ReadDecimalDouble("-1e400"), -HUGE_VAL);
    // A zero mantissa stays zero under any exponent, so this must not turn into infinity.
    EXPECT_EQ(ReadDecimalDouble("0.0000e999"), 0.0);
    EXPECT_EQ(ReadHexInt("0x7fffffff"), 2147483647);
    EXPECT_EQ(DoubleToFloat(1e300), std::numeric_limits<float>::infinity());
    EXPECT_EQ(TruncateToInt32(-2147483648.5), -2147483647 - 1);

    char small[4];
    FormatGeneral(small, sizeof(small), 123456.0);
    EXPECT_STREQ(small, "123"); // cut to the buffer, terminated
    char wide[64];
    FormatFixed6(wide, sizeof(wide), 0.1);
    EXPECT_STREQ(wide, "0.100000");
}
