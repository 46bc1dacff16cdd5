// The listing-media command line, and one run of it against the real game on the GPU with a
// short trailer: every file it writes read back, and the receipt it prints judged again.

#include "ListingMediaCommand.h"

#include "app/BrimmochTarvelWorld.h"
#include "asset-io/listing/SubmissionPack.h"
#include "platform/core/AtomicFileWriter.h"
#include "platform/gpu/Device.h"
#include "platform/image/PNGCodec.h"
#include "platform/json/Json.h"

#include "TemporaryFolder.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

// Runs the parser into string streams so tests print nothing, and returns the options only when
// the reading says to run.
std::optional<ListingMediaOptions> parse(std::vector<std::string_view> arguments,
                                         std::string* errorText = nullptr)
{
    std::ostringstream output;
    std::ostringstream errors;
    auto read = parseListingMediaArguments(arguments, output, errors);
    // The error text is copied even on success, so a caller passing errorText sees an empty string
    // for accepted command lines.
    if (errorText) {
        *errorText = errors.str();
    }
    if (read.reading != commandline::Reading::run) {
        return std::nullopt;
    }
    return read.options;
}

} // namespace

TEST(ListingMediaArguments, TakesTheFolderAndATrailerLength)
{
    const auto options = parse({"--out", "/tmp/pack", "--trailer-frames", "30"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->output, "/tmp/pack");
    EXPECT_EQ(options->trailerFrames, 30);
    // Without --trailer-frames the trailer keeps its default of 900 frames.
    EXPECT_EQ(parse({"--out", "x"})->trailerFrames, 900);

    struct Case {
        std::vector<std::string_view> arguments;
        const char* reason;
    };
    // Each refused command line with a fragment of the one line it must produce; "12x" gets the
    // same range message as the numbers outside 1 to 900.
    const Case refused[] = {
        {{}, "--out is missing"},
        {{"--out"}, "--out: 1 required FOLDER missing"},
        {{"--out", "x", "--trailer-frames", "0"}, "takes 1 to 900"},
        {{"--out", "x", "--trailer-frames", "901"}, "takes 1 to 900"},
        {{"--out", "x", "--trailer-frames", "12x"}, "takes 1 to 900"},
        {{"--out", "x", "--width", "5"}, "not expected: 5 --width"},
    };
    for (const Case& testCase : refused) {
        std::string errors;
        EXPECT_FALSE(parse(testCase.arguments, &errors));
        // Matching a fragment rather than the whole line leaves the wording around it free to
        // change.
        EXPECT_NE(errors.find(testCase.reason), std::string::npos) << errors;
    }
    std::ostringstream output;
    std::ostringstream errors;
    // An unknown option fails in parsing, before any GPU device is looked for, so this check runs
    // on any machine.
    EXPECT_EQ(runListingMedia(std::vector<std::string_view>{"--bogus"}, output, errors), 2);
}

// Each act of the game's trailer shows the game its caption names: backgammon's dice, Ur and
// Kalah, with the showcase first, and the receipt's check sees a picture of another game.
// What a killed run left in each folder a run writes in goes at the next run's start; the
// media of earlier runs and the files of others stay.
TEST(ListingMediaRun, TheNextRunStartsByRemovingWhatKilledRunsLeft)
{
    TemporaryFolder folder;
    // Names in the form a killed atomic write leaves: hidden, with a ".tmp-" suffix of 16
    // hexadecimal digits, one in each kind of folder a run writes into, the output folder itself
    // included.
    const std::vector<std::filesystem::path> leftovers = {
        folder.path() / "Trailer" / ".AppPreview_1080p60.mp4.tmp-0123456789abcdef",
        folder.path() / "Screenshots" / ".iPad_13in_01_Showcase_2752x2064.png.tmp-00112233aabbccdd",
        folder.path() / ".ASC_Metadata_4Lang.json.tmp-fedcba9876543210",
        folder.path() / "Assets.xcassets" / "AppIcon.appiconset" /
            ".AppIcon.png.tmp-aaaaaaaa00000000",
    };
    // A finished trailer of an earlier run and a file the run never writes, both of which must
    // survive.
    const std::vector<std::filesystem::path> kept = {
        folder.path() / "Trailer" / "AppPreview_1080p60.mp4",
        folder.path() / "notes.txt",
    };
    for (const auto& file : leftovers) {
        // The leftovers loop creates the trailer folder before the kept files are written, so the
        // kept trailer needs no create_directories of its own.
        std::filesystem::create_directories(file.parent_path());
        platform::writeFileAtomically(file, std::string_view("half a file"));
    }
    for (const auto& file : kept) {
        platform::writeFileAtomically(file, std::string_view("whole"));
    }
    // Called directly, with no GPU, since the removal does not depend on rendering.
    removeLeftoversOfKilledRuns(folder.path());
    for (const auto& file : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    }
    for (const auto& file : kept) {
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
}

TEST(ListingMediaTrailer, EachActShowsTheGameItsCaptionNames)
{
    BrimmochTarvelWorld world(0, 1);
    const std::vector<TrailerActCaption> captions = world.trailerActCaptions();
    // One caption for each promo position the trailer plays.
    ASSERT_EQ(captions.size(), VollarySubmissionMediaForge::trailerActPromoPositions.size());
    const std::vector<VollaryModePreset> modes = world.modePresets();
    // Aligned with the acts: the first, the showcase, names no game, and the rest name backgammon,
    // Ur and Kalah by their pill titles.
    const std::vector<std::optional<std::string>> namedGames = {std::nullopt, "Backgammon",
                                                                "Royal Ur", "Mancala"};
    for (std::size_t act = 0; act < captions.size(); ++act) {
        SCOPED_TRACE(captions[act].headline);
        // A caption names a mode exactly when this table expects a game for its act.
        ASSERT_EQ(captions[act].namedModeIndex.has_value(), namedGames[act].has_value());
        // The world is put into the act's promo position before its active mode is checked.
        world.configureForPromoScenario(VollarySubmissionMediaForge::trailerActPromoPositions[act]);
        if (namedGames[act]) {
            EXPECT_EQ(modes[static_cast<std::size_t>(*captions[act].namedModeIndex)].pillShortTitle,
                      *namedGames[act]);
            EXPECT_EQ(world.activeModeIndex(), *captions[act].namedModeIndex);
        }
    }
    // Run after the loop, with the world left at the last act's position.
    EXPECT_TRUE(VollarySubmissionMediaForge::trailerActsShowTheirGames(world));

    // The Kalah act played from position 7, backgammon against the computer, is told apart.
    world.configureForPromoScenario(7);
    EXPECT_NE(world.activeModeIndex(), *captions[3].namedModeIndex);
}

TEST(ListingMediaRun, WritesTheGamesPackOnTheGPU)
{
    std::string whyUnavailable;
    // The device is made here only to learn whether one exists, and the run makes its own.
    if (platform::gpu::Device::makeSystemDefault({}, &whyUnavailable) == nullptr) {
        GTEST_SKIP() << "no GPU device: " << whyUnavailable;
    }
    const TemporaryFolder folder;
    const std::string out = folder.path().string();
    std::ostringstream output;
    std::ostringstream errors;
    // Six trailer frames keep the run short while still taking every step of the real road.
    const int status = runListingMedia(
        std::vector<std::string_view>{"--out", out, "--trailer-frames", "6"}, output, errors);
    // Empty because errors is a string stream, so no progress line is drawn, and because neither
    // the icon nor anything else failed.
    EXPECT_EQ(errors.str(), "");

    const VollarySubmissionPackReceipt receipt =
        VollarySubmissionPackReceipt::fromJSON(platform::json::decode(output.str()));
    // Six frames are far below the store's length, so the run reports a failed pack.
    EXPECT_EQ(receipt.passed, receipt.meetsListingLimits());
    EXPECT_FALSE(receipt.passed);
    // Status 1 follows from the failed receipt, even though every file was written.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(receipt.screenshotsCount, 8);
    EXPECT_TRUE(receipt.allOpaqueZeroAlpha);
    EXPECT_EQ(receipt.trailerWidth, 1920);
    EXPECT_EQ(receipt.trailerHeight, 1080);
    EXPECT_EQ(receipt.trailerFPS, 60.0);
    EXPECT_TRUE(receipt.trailerHasAudio);
    EXPECT_TRUE(receipt.trailerActsShowTheirGames);
    // Six frames at 60 frames per second last 0.1 s.
    EXPECT_NEAR(receipt.trailerDurationSec, 0.1, 0.05);

    const auto icon =
        platform::image::readPNG(folder.path() / "Assets.xcassets/AppIcon.appiconset/AppIcon.png");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 1024u);
    // Each screenshot is read back and must have the size of its table row.
    for (const auto& row : VollarySubmissionMediaForge::screenshotTable) {
        const auto shot = platform::image::readPNG(folder.path() / "Screenshots" / row.fileName);
        ASSERT_TRUE(shot) << row.fileName;
        EXPECT_EQ(shot->width, row.width);
        EXPECT_EQ(shot->height, row.height);
    }
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "ASC_Metadata_4Lang.json"));
}
