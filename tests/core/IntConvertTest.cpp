/*
 * Checks text-to-integer conversion in both its forms: tryStrToInt reports failure by its result,
 * strToInt by throwing ConvertError, and one table holds the two to the same verdict.
 */
#include "core/IntConvert.h"

#include <gtest/gtest.h>

TEST(IntConvert, ConvertsLikeTheOperatorExpects)
{
    // A leading blank is accepted and a trailing one refused; "$" starts hexadecimal, so "$A2" is
    // 10 * 16 + 2 = 162, and "$FFFFFFFF" fills all 32 bits and reads as -1.
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"0", true, 0},          {"60", true, 60},          {" 45", true, 45},       {"-5", true, -5},
        {"+7", true, 7},         {"$A2", true, 162},        {"$FFFFFFFF", true, -1}, {"2147483647", true, 2147483647},
        {"-2147483648", true, std::numeric_limits<int>::min()},
        {"2147483648", false, 0}, {"", false, 0},           {"abc", false, 0},       {"12 ", false, 0},
        {"1.5", false, 0},       {"-", false, 0},           {"$", false, 0},
    };
    for (const Case& c : cases) {
        // No case expects 12345, so a success that left v unwritten would show.
        int v = 12345;
        EXPECT_EQ(tryStrToInt(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(v, c.value) << c.text;
        else
            EXPECT_THROW(strToInt(QString::fromLatin1(c.text)), ConvertError) << c.text;
    }
    try {
        strToInt(QStringLiteral("x1"));
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
    }
    EXPECT_EQ(strToInt64(QStringLiteral("8589934592")), 8589934592LL);
}
