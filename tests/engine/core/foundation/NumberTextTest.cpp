/*
 * Checks the strict number parsers for unsigned, signed and floating-point text. Each takes a text
 * with an inclusive range and answers whether the whole text was a number within it. The tables
 * mix malformed texts with well-formed ones that are out of range, and check that a refusal leaves
 * the output alone.
 */
#include "core/text/NumberText.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(NumberTextTest, WholeNumbersAreDecimalDigitsAndNothingElse)
{
    struct Case {
        const char* text;
        bool taken;
        uint64_t value;
    };
    const Case cases[] = {
        {"0", true, 0},
        {"16", true, 16},
        {"007", true, 7},
        {"4294967295", true, 4294967295u},
        {"0x10", false, 0},
        {"2x", false, 0},
        {"1e3", false, 0},
        {"2.0", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"", false, 0},
        {"abc", false, 0},
        {"4294967296", false, 0},               // above the high end
        {"99999999999999999999999", false, 0},  // past 64 bits
    };
    for (const Case& c : cases) {
        // No case has the value 12345, so a refused text that still wrote to out would show.
        uint64_t out = 12345;
        EXPECT_EQ(ParseWholeNumberText(c.text, 0, 4294967295u, out), c.taken) << '"' << c.text << '"';
        EXPECT_EQ(out, c.taken ? c.value : 12345u) << '"' << c.text << '"';
    }
    uint64_t out = 0;
    // Well formed, but below the low end of 4.
    EXPECT_FALSE(ParseWholeNumberText("3", 4, 10, out));
    EXPECT_FALSE(ParseWholeNumberText(nullptr, 0, 10, out));
}

TEST(NumberTextTest, SignedWholeNumbersTakeOneMinusSign)
{
    int64_t out = 0;
    EXPECT_TRUE(ParseSignedWholeNumberText("-1", -5, 5, out));
    EXPECT_EQ(out, -1);
    // The digits alone, 9223372036854775808, are one past INT64_MAX, so the lowest value is taken
    // only if the sign is accounted for before the range check.
    EXPECT_TRUE(ParseSignedWholeNumberText("-9223372036854775808", INT64_MIN, INT64_MAX, out));
    EXPECT_EQ(out, INT64_MIN);
    // "-6" and "6" are well formed and fail only on the range of -5 to 5; the others fail on their
    // form.
    for (const char* refused : {"--1", "-", "+1", "-0x1", "-6", "6", ""})
        EXPECT_FALSE(ParseSignedWholeNumberText(refused, -5, 5, out)) << '"' << refused << '"';
}

TEST(NumberTextTest, NumbersArePlainDecimalAndFinite)
{
    struct Case {
        const char* text;
        bool taken;
        double value;
    };
    // "1e400" is beyond the largest double, while "2000" is an ordinary number refused only by the
    // limit of 1000.
    const Case cases[] = {
        {"2.5", true, 2.5},   {"-1.5", true, -1.5}, {".5", true, 0.5},   {"5.", true, 5.0}, {"2e-3", true, 0.002},
        {"1E2", true, 100.0}, {"0x10", false, 0},   {"0x1p3", false, 0}, {"inf", false, 0}, {"nan", false, 0},
        {"1e400", false, 0},  {"5x", false, 0},     {" 5", false, 0},    {"", false, 0},    {".", false, 0},
        {"-", false, 0},      {"1e", false, 0},     {"+5", false, 0},    {"1e+", false, 0}, {"2000", false, 0},
    };
    for (const Case& c : cases) {
        double out = -7.0;
        EXPECT_EQ(ParseFiniteNumberText(c.text, -1000.0, 1000.0, out), c.taken) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(out, c.taken ? c.value : -7.0) << '"' << c.text << '"';
    }
}
