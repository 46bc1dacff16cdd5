/*
 * Checks the RealismQAText helpers that format numbers and match words in report texts:
 * fixed-decimal rounding, shortest float text, whole-word matching and upper-casing.
 */
#include "RealismQAText.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

// Exact binary halves round away from zero. 59.96 and 9.96 show a carry into a new integer digit,
// and -0.0001 rounded to two places prints "0.00" with no minus sign.
TEST(RealismQATextTest, FixedDecimalsRoundHalvesAwayFromZero)
{
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Exact binary ties (44.25, 0.125, -2.5) go away from zero, unlike printf.
    const Case cases[] = {
        {44.25, 1, "44.3"},  {0.125, 2, "0.13"}, {-2.5, 0, "-3"},         {59.96, 1, "60.0"},
        {0.49, 1, "0.5"},    {9.96, 1, "10.0"},  {0.0, 4, "0.0000"},      {-0.0001, 2, "0.00"},
        {1.402, 3, "1.402"}, {30.0, 2, "30.00"}, {0.075 * 100, 1, "7.5"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(RealismQAText::fixed(testCase.value, testCase.decimals), testCase.text)
            << testCase.value;
    }
    // NaN prints as "nan" whatever its sign bit, while infinity keeps its sign.
    EXPECT_EQ(RealismQAText::fixed(std::numeric_limits<double>::quiet_NaN(), 2), "nan");
    EXPECT_EQ(RealismQAText::fixed(-std::numeric_limits<double>::quiet_NaN(), 2), "nan");
    EXPECT_EQ(RealismQAText::fixed(-std::numeric_limits<double>::infinity(), 2), "-inf");
}

TEST(RealismQATextTest, ShortestFloatKeepsOneDecimal)
{
    EXPECT_EQ(RealismQAText::shortestFloat(-0.25F), "-0.25");
    // A whole value still gets one decimal ("-3.0"). -0.1F is not exact in binary, yet it prints
    // as "-0.1" rather than as a longer expansion.
    EXPECT_EQ(RealismQAText::shortestFloat(-3.0F), "-3.0");
    EXPECT_EQ(RealismQAText::shortestFloat(-0.1F), "-0.1");
    // Infinity gets no decimal added.
    EXPECT_EQ(RealismQAText::shortestFloat(std::numeric_limits<float>::infinity()), "inf");
}

TEST(RealismQATextTest, WordsSplitAtEveryNonAlphanumericCharacter)
{
    EXPECT_TRUE(RealismQAText::containsWord("VALUE: NAN", "NAN"));
    EXPECT_TRUE(RealismQAText::containsWord("NAN-1", "NAN"));
    EXPECT_TRUE(RealismQAText::containsWord("NAN", "NAN"));
    // "BANANA" and "NANO" hold NAN only inside a word, so they do not match; punctuation, spaces
    // and digits all count as word breaks.
    EXPECT_FALSE(RealismQAText::containsWord("BANANA", "NAN"));
    EXPECT_FALSE(RealismQAText::containsWord("NANO", "NAN"));
    // Accented and Devanagari letters are letters, so they do not split a word.
    EXPECT_FALSE(RealismQAText::containsWord("NANÉ", "NAN"));
    // ß becomes "SS", so the upper-cased text can be longer than the input.
    EXPECT_EQ(RealismQAText::upperCased("todos straße"), "TODOS STRASSE");
}

} // namespace
