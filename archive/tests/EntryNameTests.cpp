#include "CanonicalEquivalence.h"
#include "archive/TWPakArchiveLayout.h"

#include <gtest/gtest.h>

namespace {

TeskTWPakManifestV1085 manifestOf(std::vector<std::string> names)
{
    TeskTWPakManifestV1085 manifest{"TWAK", 1165, "LZFSE", {}};
    for (std::string& name : names) {
        manifest.entries.push_back({std::move(name), 1, 1, 0, ""});
    }
    return manifest;
}

// The index of the entry found, or -1.
int foundIndex(const TeskTWPakManifestV1085& manifest, std::string_view named)
{
    const TeskTWPakEntryV1085* entry = twpak::findEntry(manifest, named);
    return entry ? static_cast<int>(entry - manifest.entries.data()) : -1;
}

} // namespace

TEST(EntryNames, FindTheFirstEntryByNameOrStem)
{
    const TeskTWPakManifestV1085 manifest =
        manifestOf({"board.twmesh", "plain", "Tile.twmesh", "caf\u00e9.twmesh", "x.twmesh.twmesh"});
    struct Case {
        std::string_view requested;
        int expected;
    };
    const std::vector<Case> cases = {
        {"board", 0},
        {"board.twmesh", 0},
        {"plain", 1},
        // An entry stored without the ending is found only by its exact name.
        {"plain.twmesh", -1},
        {"Tile", 2},
        {"tile", -1},
        {"TILE.twmesh", -1},
        {"caf\u00e9", 3},
        {"cafe\u0301", 3},
        {"cafe\u0301.twmesh", 3},
        // A name that already ends with the extension is not extended again.
        {"x.twmesh", -1},
        {"x.twmesh.twmesh", 4},
        {"", -1},
        {"board.twmes", -1},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(foundIndex(manifest, testCase.requested), testCase.expected)
            << testCase.requested;
    }
}

TEST(EntryNames, FirstMatchWinsWhicheverNameMatches)
{
    EXPECT_EQ(foundIndex(manifestOf({"a", "a.twmesh"}), "a"), 0);
    EXPECT_EQ(foundIndex(manifestOf({"a.twmesh", "a"}), "a"), 0);
    EXPECT_EQ(foundIndex(manifestOf({"b", "a.twmesh", "a.twmesh"}), "a.twmesh"), 1);
}

TEST(EntryNames, CanonicalEquivalenceIsNotCompatibilityOrCaseFolding)
{
    struct Case {
        std::string_view first;
        std::string_view second;
        bool equivalent;
    };
    const std::vector<Case> cases = {
        {"\u00e9", "e\u0301", true},
        // The angstrom sign decomposes canonically to the letter A with ring.
        {"\u212b", "\u00c5", true},
        {"\u1e69", "s\u0323\u0307", true},
        {"\ufb01", "fi", false},
        {"\u00e9", "\u00c9", false},
        {"e", "e\u0301", false},
        // Ill-formed UTF-8 matches itself only, never through a replacement character.
        {"\xff", "\xff", true},
        {"\xff", "\xfe", false},
        {"\xff", "\ufffd", false},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(twpak::namesAreCanonicallyEquivalent(testCase.first, testCase.second),
                  testCase.equivalent)
            << testCase.first << " / " << testCase.second;
    }
}
