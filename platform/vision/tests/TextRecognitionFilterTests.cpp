// The recogniser's line filter: a line counts as text when it holds a letter or digit of any
// script, judged per code point, so that marks read off textured wood or gems are dropped
// while accented, Devanagari and numeric lines stay.

#include "platform/vision/TextRecognition.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(TextRecognitionFilter, KeepsLettersAndDigitsOfEveryScriptAndDropsMarksAlone)
{
    struct Case {
        std::string_view text;
        bool kept;
    };
    const Case cases[] = {
        {"Roll", true},
        {"7", true},
        {"\xC3\xA9", true},                 // é
        {"\xE0\xA4\x9A\xE0\xA4\xB2", true}, // Devanagari "chal"
        {"\xE2\x80\x94", false},            // em dash
        {"\xC2\xAE", false},                // registered sign
        {"\xC2\xA9 \xE2\x80\x9C", false},   // copyright sign and an opening quote
        {"\xE2\x80\xA6 -- !?", false},      // ellipsis and punctuation
        {"\xE2\x85\xA1", false},            // Roman numeral two: a number, not a digit
        {"\xFF\xFE", false},                // ill-formed bytes
        {"", false},
        {"\xE2\x80\x94 9", true},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(platform::vision::holdsLetterOrDigit(testCase.text), testCase.kept)
            << testCase.text;
    }
}

} // namespace
