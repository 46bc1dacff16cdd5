/*
 * Checks that firstCharacters and firstCharactersWellFormed agree on well-formed text and differ
 * on ill-formed text, and that boundaries and end offsets are counted in UTF-16 units and end at
 * the length.
 */
#include "platform/text/UserPerceivedCharacters.h"

#include <gtest/gtest.h>

namespace {

// `count` characters are kept, and `expected` holds the resulting prefix bytes.
struct CutCase {
    std::string text;
    std::size_t count;
    std::string expected;
};

} // namespace

TEST(UserPerceivedCharacters, CutsWholeCharactersOnly)
{
    // "e" with a combining acute accent, and a family emoji joined by zero-width joiners.
    const std::string accented = "e\xCC\x81";
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                               "\xF0\x9F\x91\xA7";
    // A zero count keeps nothing, and a count past the end keeps everything. The accent stays with
    // its "e", and the whole family counts as one character.
    const std::vector<CutCase> cases = {
        {"", 3, ""},
        {"abc", 0, ""},
        {"abc", 2, "ab"},
        {"abc", 3, "abc"},
        {accented + "x", 1, accented},
        {family + accented, 1, family},
        {family + accented, 2, family + accented},
    };
    for (const CutCase& cut : cases) {
        SCOPED_TRACE(cut.text + " / " + std::to_string(cut.count));
        EXPECT_EQ(platform::text::firstCharacters(cut.text, cut.count), cut.expected);
        EXPECT_EQ(platform::text::firstCharactersWellFormed(cut.text, cut.count), cut.expected);
    }
}

TEST(UserPerceivedCharacters, IllFormedTextIsKeptWholeOrReplaced)
{
    const std::string illFormed = "a\xFF"
                                  "b";
    // Short enough: firstCharacters hands the text back untouched.
    EXPECT_EQ(platform::text::firstCharacters(illFormed, 5), illFormed);
    // Cutting inside the text re-encodes the prefix, and the ill-formed byte becomes the three
    // bytes of U+FFFD.
    EXPECT_EQ(platform::text::firstCharacters(illFormed, 2), "a\xEF\xBF\xBD");
    // Re-encoding happens even when the count covers the whole text, so the output is well-formed.
    EXPECT_EQ(platform::text::firstCharactersWellFormed(illFormed, 5), "a\xEF\xBF\xBD"
                                                                       "b");
    EXPECT_EQ(platform::text::firstCharactersWellFormed(illFormed, 2), "a\xEF\xBF\xBD");
}

TEST(UserPerceivedCharacters, BoundariesEndWithTheLength)
{
    const icu::UnicodeString text = platform::text::fromUTF8("e\xCC\x81"
                                                             "a\xF0\x9F\x98\x80");
    // The accented "e" spans 2 units, "a" one, and the last character two, giving {0, 2, 3, 5}.
    // Empty text still yields {0}.
    EXPECT_EQ(platform::text::characterBoundaries(text), (std::vector<std::int32_t>{0, 2, 3, 5}));
    EXPECT_EQ(platform::text::characterBoundaries(icu::UnicodeString()),
              std::vector<std::int32_t>{0});
    // Two characters end at 3, and a count past the end gives the length, 5.
    EXPECT_EQ(platform::text::endOfCharacters(text, 2), 3);
    EXPECT_EQ(platform::text::endOfCharacters(text, 9), 5);
    EXPECT_EQ(platform::text::toUTF8(text), "e\xCC\x81"
                                            "a\xF0\x9F\x98\x80");
}
