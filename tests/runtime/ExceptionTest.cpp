/*
 * Checks that exception messages and temporarily formatted text are both cut to 1023 characters,
 * and how long a formatted result lasts.
 */
#include "runtime/Exception.h"
#include "runtime/FormatTemp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ExceptionTest, MessageIsCutAt1023AndNullGivesBaseException)
{
    std::string longText(2000, 'x');
    CException cut(longText.c_str());
    EXPECT_EQ(std::strlen(cut.GetMessage()), 1023u);
    EXPECT_STREQ(CException(nullptr).GetMessage(), "Base exception");
    CException copy(cut);
    EXPECT_STREQ(copy.GetMessage(), cut.GetMessage());
}

TEST(FormatTempTest, TwoBuffersInTurnAndCutAt1023)
{
    const char* first = FormatTemp("%d", 1);
    const char* second = FormatTemp("%d", 2);
    // A result is valid until the second call after it: from here on, first reads 3 and no longer
    // 1.
    const char* third = FormatTemp("%d", 3);
    EXPECT_EQ(first, third); // the third call reuses the first buffer
    EXPECT_STREQ(second, "2");
    EXPECT_STREQ(third, "3");
    std::string longText(2000, 'y');
    EXPECT_EQ(std::strlen(FormatTemp("%s", longText.c_str())), 1023u);
}
