/*
 * Checks that ClipFileNames::clipName turns a game title, an infix and a time in seconds into one
 * file name ending in ".mp4". It also checks that a long name still leaves room for its temporary
 * and its numbered forms when AtomicFileInProgress publishes it.
 */
#include "TallowickCreatorStudio/CreatorStudio/ClipFileNames.h"

#include "platform/core/AtomicFileWriter.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TitleCase {
    std::string title;
    std::string expectedName;
};

class ClipNames : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ClipNames, titleBecomesOneValidFileName)
{
    EXPECT_EQ(ClipFileNames::clipName(GetParam().title, "_Highlight_", 1767139200),
              GetParam().expectedName);
}

// Spaces, slashes and NUL bytes each become one underscore, so "../up" cannot leave the folder.
// Runs of spaces are not merged, and an empty title leaves only the infix and the time.
INSTANTIATE_TEST_SUITE_P(
    Titles, ClipNames,
    ::testing::Values(TitleCase{"Brimmoch Tarvel", "Brimmoch_Tarvel_Highlight_1767139200.mp4"},
                      TitleCase{"  two  spaces", "__two__spaces_Highlight_1767139200.mp4"},
                      TitleCase{"Ur/Kalah", "Ur_Kalah_Highlight_1767139200.mp4"},
                      TitleCase{"../up", ".._up_Highlight_1767139200.mp4"},
                      TitleCase{std::string("nul\0byte", 8), "nul_byte_Highlight_1767139200.mp4"},
                      // Other characters stay as they are.
                      TitleCase{"Señor:Ur", "Señor:Ur_Highlight_1767139200.mp4"},
                      TitleCase{"", "_Highlight_1767139200.mp4"}));

TEST(ClipFileNames, longTitleIsCutAtACharacterBoundaryToFitAFileName)
{
    // 200 two-byte characters: 400 bytes.
    std::string title;
    for (int index = 0; index < 200; ++index) {
        title += "é";
    }
    const std::string name = ClipFileNames::clipName(title, "_CreatorRec_", 1767139200);
    // The check keeps eight bytes free below the 255-byte name limit, on top of the name itself.
    EXPECT_LE(name.size() + 8, 255u);
    EXPECT_TRUE(name.ends_with("_CreatorRec_1767139200.mp4"));
    const std::string kept =
        name.substr(0, name.size() - std::string("_CreatorRec_1767139200.mp4").size());
    // Each "é" is two bytes, so an even kept length shows that the cut fell between characters.
    EXPECT_EQ(kept.size() % 2, 0u);
    EXPECT_EQ(kept, title.substr(0, kept.size()));

    // The name, its temporary and its numbered forms all fit the file system.
    TemporaryFolder folder;
    // The first publish takes the plain name and the second finds it taken and adds "-2". Both
    // must fit the file system.
    for (const char* expected : {"", "-2"}) {
        platform::AtomicFileInProgress movie(folder.path() / name);
        const std::filesystem::path published =
            movie.publishUnderFreeName(folder.path() / name, ClipFileNames::largestNumber);
        EXPECT_TRUE(published.filename().string().ends_with(std::string("_1767139200") + expected +
                                                            ".mp4"));
    }
}

} // namespace
