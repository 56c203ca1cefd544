/*
 * Checks conversion between Windows-1251 and UTF-8 in both directions, including input that has no
 * counterpart in the code page.
 */
#include "runtime/Cp1251.h"

#include <gtest/gtest.h>

TEST(Cp1251Test, RussianLiteralsAreWindows1251BytesAndConvertBothWays)
{
    const char* literal = "Привет, Ёж №1";
    // Encoded as UTF-8, the literal would begin with 0xD0 instead.
    EXPECT_EQ(static_cast<unsigned char>(literal[0]), 0xCF); // П
    EXPECT_EQ(Cp1251ToUtf8(literal), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\x81\xD0\xB6 \xE2\x84\x96"
                                     "1");
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(literal).c_str()), literal);
    EXPECT_EQ(Utf8ToCp1251("\xE4\xB8\xAD"), "?"); // outside the code page
    EXPECT_EQ(Utf8ToCp1251("\xD0"), "?");         // cut sequence
}
