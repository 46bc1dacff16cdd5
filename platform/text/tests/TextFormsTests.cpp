#include "platform/text/TextForms.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace text = platform::text;

TEST(TextForms, CanonicalCompositionComposesAndRefusesIllFormedText)
{
    struct Case {
        std::string text;
        std::optional<std::string> composed;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain", "plain"},
        {"e\u0301", "\u00e9"},
        {"\u212b", "\u00c5"},
        // Compatibility forms stay as they are.
        {"\ufb01", "\ufb01"},
        {"\xff", std::nullopt},
        {"a\xc3", std::nullopt},
    };
    for (const Case& given : cases) {
        EXPECT_EQ(text::canonicalComposition(given.text), given.composed) << given.text;
    }
}

TEST(TextForms, TrimsLowersAndSplitsWholeCharacters)
{
    EXPECT_EQ(text::trimmedWhiteSpace(" \t\u00a0\u3000a b\u2003\n"), "a b");
    EXPECT_EQ(text::trimmedWhiteSpace("\u00a0"), "");
    EXPECT_EQ(text::trimmedWhiteSpace(" \xff "), "\ufffd");
    EXPECT_EQ(text::lowercase("\u00c9COLE \u0130"), "\u00e9cole i\u0307");
    EXPECT_EQ(text::uppercase("stra\u00dfe \u0131 \u00e9\xff"), "STRASSE I \u00c9\ufffd");

    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    EXPECT_EQ(text::characters("e\u0301x" + family),
              (std::vector<std::string>{"e\u0301", "x", family}));
    EXPECT_EQ(text::characters("a\xff"), (std::vector<std::string>{"a", "\ufffd"}));
    EXPECT_TRUE(text::characters("").empty());
}

TEST(TextForms, TellsLettersAndNumbersByTheirFirstCodePoint)
{
    struct Case {
        std::string character;
        bool isLetterOrNumber;
    };
    const std::vector<Case> cases = {
        {"a", true},      {"\u00e9", true}, {"e\u0301", true},       {"7", true},
        {"\u0663", true}, {"\u2167", true}, {"1\ufe0f\u20e3", true}, {"_", false},
        {"-", false},     {" ", false},     {"\U0001F600", false},   {"", false},
    };
    for (const Case& given : cases) {
        EXPECT_EQ(text::startsWithLetterOrNumber(given.character), given.isLetterOrNumber)
            << given.character;
    }
}
