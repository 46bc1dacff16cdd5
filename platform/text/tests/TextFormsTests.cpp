/*
 * Table-driven checks for TextForms: normalization, trimming, case mapping, character splitting,
 * letter and number tests, byte-budget cuts and strict code point reading. Each table case streams
 * its input into the failure message.
 */
#include "platform/text/TextForms.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace text = platform::text;

TEST(TextForms, CanonicalCompositionComposesAndRefusesIllFormedText)
{
    // `composed` is none where the text must be refused.
    struct Case {
        std::string text;
        std::optional<std::string> composed;
    };
    // U+0301 composes onto "e", and U+212B maps canonically to U+00C5. Both entries with raw bytes
    // are ill-formed and refused.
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
    // Tab, no-break space, ideographic space, em space and newline are all trimmed at the ends,
    // while the inner space stays.
    EXPECT_EQ(text::trimmedWhiteSpace(" \t\u00a0\u3000a b\u2003\n"), "a b");
    EXPECT_EQ(text::trimmedWhiteSpace("\u00a0"), "");
    // The ill-formed byte becomes U+FFFD, which is not trimmed.
    EXPECT_EQ(text::trimmedWhiteSpace(" \xff "), "\ufffd");
    // Root-locale lowering turns U+0130 into "i" plus U+0307, not a dotless form.
    EXPECT_EQ(text::lowercase("\u00c9COLE \u0130"), "\u00e9cole i\u0307");
    EXPECT_EQ(text::decodedCodePoints("a\xff\u00e9\U0001F600"), U"a\ufffd\u00e9\U0001F600");
    // U+00DF expands to "SS", dotless U+0131 uppercases to "I", and the ill-formed byte becomes
    // U+FFFD.
    EXPECT_EQ(text::uppercase("stra\u00dfe \u0131 \u00e9\xff"), "STRASSE I \u00c9\ufffd");

    // Three people joined by zero-width joiners make one character.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    EXPECT_EQ(text::characters("e\u0301x" + family),
              (std::vector<std::string>{"e\u0301", "x", family}));
    // A lone ill-formed byte becomes a character of its own, U+FFFD.
    EXPECT_EQ(text::characters("a\xff"), (std::vector<std::string>{"a", "\ufffd"}));
    EXPECT_TRUE(text::characters("").empty());
}

TEST(TextForms, TellsLettersAndNumbersByTheirFirstCodePoint)
{
    struct Case {
        std::string character;
        bool isLetterOrNumber;
    };
    // The keycap sequence passes on its leading digit. U+0663 and U+2167 pass as numbers;
    // underscore, hyphen, space, the emoji and empty text fail.
    const std::vector<Case> cases = {
        {"a", true},      {"\u00e9", true}, {"e\u0301", true},       {"7", true},
        {"\u0663", true}, {"\u2167", true}, {"1\ufe0f\u20e3", true}, {"_", false},
        {"-", false},     {" ", false},     {"\U0001F600", false},   {"", false},
    };
    for (const Case& given : cases) {
        EXPECT_EQ(text::startsWithLetterOrNumber(given.character), given.isLetterOrNumber)
            << given.character;
    }
    // Letters and decimal digits only: a Roman numeral is a number but no digit.
    for (const char32_t kept : {U'a', U'\u0905', U'7', U'\u0967'}) {
        EXPECT_TRUE(text::isLetterOrDigit(kept)) << static_cast<std::uint32_t>(kept);
    }
    for (const char32_t dropped : {U'\u2167', U'\u00b7', U'\u2026', U'-', U'\ufffd'}) {
        EXPECT_FALSE(text::isLetterOrDigit(dropped)) << static_cast<std::uint32_t>(dropped);
    }
}

TEST(TextForms, CutsWithinAByteBudgetBetweenWholeCharacters)
{
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    struct Case {
        std::string text;
        std::size_t maximumBytes;
        std::string kept;
    };
    // A budget that splits U+00E9 keeps only "a". A budget of 2 splits the accented "e", so
    // nothing is kept. family.size() after "a" leaves room for "a" alone, and one more byte takes
    // the whole family. Ill-formed bytes count one character each, and a zero budget keeps
    // nothing.
    const std::vector<Case> cases = {
        {"abc", 5, "abc"},
        {"abcdef", 3, "abc"},
        {"a\u00e9", 2, "a"},
        {"e\u0301x", 2, ""},
        {"e\u0301x", 3, "e\u0301"},
        {"a" + family, family.size(), "a"},
        {"a" + family + "b", family.size() + 1, "a" + family},
        {"\xff\xff"
         "ab",
         3,
         "\xff\xff"
         "a"},
        {"\u00e9", 0, ""},
    };
    for (const Case& given : cases) {
        EXPECT_EQ(text::wholeCharactersWithin(given.text, given.maximumBytes), given.kept)
            << given.text << " in " << given.maximumBytes;
    }
}

TEST(TextForms, ReadsCodePointsOfWellFormedTextOnly)
{
    EXPECT_EQ(text::codePoints("A\u00e9\U0001F600"),
              (std::u32string{U'A', U'\u00e9', U'\U0001F600'}));
    EXPECT_EQ(text::codePoints(""), std::u32string());
    // Each sequence is ill-formed and refuses the whole text.
    for (const std::string illFormed :
         {"\xC0\x80", "\xED\xA0\x80", "\xE2\x82", "a\xff", "\xF4\x90\x80\x80"}) {
        EXPECT_FALSE(text::codePoints(illFormed)) << illFormed;
    }
}
