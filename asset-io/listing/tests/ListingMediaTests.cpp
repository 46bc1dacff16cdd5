// The listing pack and icon set as their files come out, each read back by a reader this tree
// did not write: the PNGs by libpng (and their colour type by ffprobe), the movie by ffprobe,
// the metadata by the JSON decoder; and the receipt's verdict against its limits.

#include "asset-io/listing/SubmissionPack.h"

#include "ListingTestSupport.h"
#include "MovieProbe.h"
#include "TemporaryFolder.h"
#include "TestWorld.h"
#include "platform/core/RegularFileReader.h"
#include "platform/image/PNGCodec.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>

using namespace VollarySubmissionMediaForge;
using listing_test::FakeFrames;
using platform::media::testing::probeMovie;

namespace {

// Reads up to 1 MiB of text. An unreadable file becomes a marker string, so the comparison fails
// with a readable message instead of stopping the test.
std::string fileText(const std::filesystem::path& file)
{
    return platform::readRegularFileText(file, 1 << 20).value_or("<unreadable>");
}

// What ffprobe says of a PNG's pixels: "rgb24" has no alpha channel, "rgba" has one.
std::string probedPixelFormat(const std::filesystem::path& png)
{
    const auto probed = probeMovie(png);
    // Returns an empty string when the probe fails or finds no stream, so callers' comparisons
    // simply fail instead of dereferencing nothing.
    return probed && !probed->streams.empty() ? probed->streams.front().pixelFormat : "";
}

VollarySubmissionPackReceipt conformingReceipt()
{
    // The values are in field order: 8 screenshots, opaque, photoreal, 1920 by 1080, 15.02 s, 60
    // fps, audio, 20,000,000 bytes, acts show their games, passed. Each figure clears its limit.
    return {8, true, true, 1920, 1080, 15.02, 60.0, true, 20'000'000, true, true};
}

// Each test gets its own temporary folder and its own world.
class ListingPack : public ::testing::Test {
protected:
    TemporaryFolder m_folder;
    TestWorld m_world;
};

} // namespace

TEST(ListingReceipt, PassesOnlyWithinEveryLimit)
{
    struct Case {
        const char* what;
        void (*change)(VollarySubmissionPackReceipt&);
        bool passes;
    };
    // Each case changes one field of the conforming receipt. The pairs at 14.5 s and 1,200,000
    // bytes pin both sides of the inclusive duration bound and of the strict size bound.
    const Case cases[] = {
        {"conforming", [](VollarySubmissionPackReceipt&) {}, true},
        {"14.5 s exactly", [](VollarySubmissionPackReceipt& r) { r.trailerDurationSec = 14.5; },
         true},
        {"14.49 s", [](VollarySubmissionPackReceipt& r) { r.trailerDurationSec = 14.49; }, false},
        {"57.9 fps", [](VollarySubmissionPackReceipt& r) { r.trailerFPS = 57.9; }, false},
        {"1,200,000 bytes", [](VollarySubmissionPackReceipt& r) { r.trailerSizeBytes = 1'200'000; },
         false},
        {"1,200,001 bytes", [](VollarySubmissionPackReceipt& r) { r.trailerSizeBytes = 1'200'001; },
         true},
        {"no audio", [](VollarySubmissionPackReceipt& r) { r.trailerHasAudio = false; }, false},
        {"an act showing another game",
         [](VollarySubmissionPackReceipt& r) { r.trailerActsShowTheirGames = false; }, false},
        {"7 screenshots", [](VollarySubmissionPackReceipt& r) { r.screenshotsCount = 7; }, false},
        {"a screenshot with alpha",
         [](VollarySubmissionPackReceipt& r) { r.allOpaqueZeroAlpha = false; }, false},
        {"a screenshot not photoreal",
         [](VollarySubmissionPackReceipt& r) { r.allPhotorealPassed = false; }, false},
        {"1280 wide", [](VollarySubmissionPackReceipt& r) { r.trailerWidth = 1280; }, false},
        {"1088 high", [](VollarySubmissionPackReceipt& r) { r.trailerHeight = 1088; }, false},
    };
    for (const Case& testCase : cases) {
        // A fresh conforming receipt for each case keeps one case's change from carrying into the
        // next.
        VollarySubmissionPackReceipt receipt = conformingReceipt();
        testCase.change(receipt);
        EXPECT_EQ(receipt.meetsListingLimits(), testCase.passes) << testCase.what;
    }
}

TEST(ListingReceipt, RoundTripsThroughJSONWithEveryKeyRequired)
{
    const VollarySubmissionPackReceipt receipt = conformingReceipt();
    const platform::json::Value value = receipt.toJSON();
    // The round trip goes through pretty-printed text, so both encoding and decoding are
    // exercised, not just the in-memory value.
    EXPECT_EQ(VollarySubmissionPackReceipt::fromJSON(
                  platform::json::decode(platform::json::encodePretty(value))),
              receipt);
    platform::json::Value missing = value;
    // Removing any one key must make fromJSON throw rather than default the field.
    missing.erase("trailerFPS");
    EXPECT_THROW(VollarySubmissionPackReceipt::fromJSON(missing), platform::json::DecodingError);
}

TEST(ListingOpaquePNG, TranslucentPixelsLandOnTheDarkBackgroundInAnRGBFile)
{
    const TemporaryFolder folder;
    // Opaque, half-covered and fully transparent pixels.
    const platform::image::RGBA8Image image{
        3, 1, {200, 100, 50, 255, 200, 100, 50, 128, 9, 9, 9, 0}};
    const std::filesystem::path file = folder.path() / "flat.png";
    ASSERT_TRUE(saveOpaquePNG(image, file));

    // The header is read separately to check the colour type and the absence of a tRNS chunk,
    // which the decoded RGBA pixels would not show.
    const auto header = platform::image::readPNGHeaderOfFile(file);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->bitDepth, 8);
    EXPECT_EQ(header->colorType, platform::image::PNGColorType::rgb);
    EXPECT_EQ(header->transparency, platform::image::PNGTransparencyChunk::absent);
    // The background is 0.04, 0.06, 0.08 of full scale: 10.2, 15.3 and 20.4.
    EXPECT_EQ(platform::image::readPNG(file)->pixels,
              (std::vector<std::uint8_t>{200, 100, 50, 255, 105, 58, 35, 255, 10, 15, 20, 255}));

    // The parent folder does not exist, so the write fails and the function returns false.
    EXPECT_FALSE(saveOpaquePNG(image, folder.path() / "no-such-folder" / "flat.png"));
    // A default-constructed image fails isValid, so nothing is written.
    EXPECT_FALSE(saveOpaquePNG(platform::image::RGBA8Image{}, folder.path() / "empty.png"));
}

TEST_F(ListingPack, IconSetIsOpaqueSeenFromNearerAndLeavesTheDistanceAsItWas)
{
    struct Case {
        float distance;
        float iconDistance;
    };
    // Each case pairs a starting orbit distance with the distance the world is expected to hold
    // while the icon renders.
    for (const Case testCase : {Case{30, 21.6f}, Case{10, 12}}) {
        m_world.setOrbitDistance(testCase.distance);
        float distanceSeen = 0;
        FakeFrames frames;
        const OffscreenRender render = frames.render();
        // Wrapping the render records the world's orbit distance at the moment the icon frame is
        // requested.
        const OffscreenRender watching = [&](std::int64_t width, std::int64_t height) {
            distanceSeen = m_world.orbitDistance();
            return render(width, height);
        };
        const std::filesystem::path catalogue = m_folder.path() / "Assets.xcassets";
        EXPECT_EQ(generateAppIconSet(m_world, watching, catalogue), IconWritten::yes);
        EXPECT_FLOAT_EQ(distanceSeen, testCase.iconDistance);
        // After generation, the world must be back at its starting distance.
        EXPECT_EQ(m_world.orbitDistance(), testCase.distance);

        const std::filesystem::path icon = catalogue / "AppIcon.appiconset" / "AppIcon.png";
        const auto decoded = platform::image::readPNG(icon);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, 1024u);
        EXPECT_EQ(decoded->height, 1024u);
        // ffprobe's reading, independent of this tree's PNG reader, must show no alpha channel.
        EXPECT_EQ(probedPixelFormat(icon), "rgb24");
        // The exact text is compared, so key order, spacing and both image entries are pinned.
        EXPECT_EQ(fileText(catalogue / "AppIcon.appiconset" / "Contents.json"),
                  "{\n"
                  "  \"images\" : [\n"
                  "    { \"filename\" : \"AppIcon.png\", \"idiom\" : \"universal\", \"platform\" "
                  ": \"ios\", \"size\" : \"1024x1024\" },\n"
                  "    { \"filename\" : \"AppIcon.png\", \"idiom\" : \"mac\", \"scale\" : \"2x\", "
                  "\"size\" : \"512x512\" }\n"
                  "  ],\n"
                  "  \"info\" : { \"author\" : \"xcode\", \"version\" : 1 }\n"
                  "}");
        EXPECT_EQ(fileText(catalogue / "Contents.json"),
                  "{ \"info\" : { \"author\" : \"xcode\", \"version\" : 1 } }");
    }
}

TEST_F(ListingPack, IconThatCannotBeRenderedIsReportedAndTheTextsAreStillWritten)
{
    FakeFrames frames;
    // Only 1024 by 1024 frames fail, which is the icon's size.
    frames.failFrameOfSize(1024, 1024);
    m_world.setOrbitDistance(25);
    EXPECT_EQ(generateAppIconSet(m_world, frames.render(), m_folder.path()), IconWritten::no);
    // The distance is restored even though the render failed.
    EXPECT_EQ(m_world.orbitDistance(), 25);
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "AppIcon.appiconset" / "AppIcon.png"));
    // Contents.json is written whether or not the image was.
    EXPECT_TRUE(std::filesystem::exists(m_folder.path() / "AppIcon.appiconset" / "Contents.json"));
}

TEST_F(ListingPack, WritesEveryFileOfThePackAndJudgesWhatItMeasured)
{
    // Grain only where the encoder needs it: zlib spends most of this test on grainy
    // screenshots, and what is read back of them is their size and pixel format.
    FakeFrames screenshotFrames(FakeFrames::Texture::flat);
    FakeFrames movieFrames;
    const OffscreenRender screenshotRender = screenshotFrames.render();
    const OffscreenRender movieRender = movieFrames.render();
    // 1920 by 1080 requests go to the grainy movie frames; every other size goes to the flat ones.
    const OffscreenRender render = [&](std::int64_t width, std::int64_t height) {
        return width == 1920 && height == 1080 ? movieRender(width, height)
                                               : screenshotRender(width, height);
    };
    // 12 frames at 60 fps make a 0.2 s trailer, which is why the audio duration is near 0.2 and
    // the receipt fails.
    const TrailerSettings shortTrailer{.frameCount = 12};
    const VollarySubmissionPackReceipt receipt =
        generateCompleteASCSubmissionPack(m_world, render, m_folder.path(), shortTrailer);

    // The metadata: the world's records, in its order, parsed back.
    const auto metadataText = platform::readRegularFileText(
        m_folder.path() / "ASC_Metadata_4Lang.json", std::uint64_t{1} << 20);
    ASSERT_TRUE(metadataText);
    const platform::json::Value metadata = platform::json::decode(*metadataText);
    const std::vector<VollaryLocalizedASCMetadata> catalog = m_world.ascMetadataCatalog();
    // The metadata file is an array with one entry per catalogue record, compared in order.
    ASSERT_EQ(metadata.size(), catalog.size());
    for (std::size_t index = 0; index < catalog.size(); ++index) {
        EXPECT_EQ(VollaryLocalizedASCMetadata::fromJSON(metadata[index]), catalog[index]);
    }

    // Every screenshot at its row's size, without an alpha channel.
    for (const ScreenshotRow& row : screenshotTable) {
        SCOPED_TRACE(row.fileName);
        const std::filesystem::path file = m_folder.path() / "Screenshots" / row.fileName;
        const auto decoded = platform::image::readPNG(file);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width, row.width);
        EXPECT_EQ(decoded->height, row.height);
        EXPECT_EQ(probedPixelFormat(file), "rgb24");
        // pngDeclaresAlpha returns an optional, so comparing with false requires that the file was
        // read and that no alpha was found.
        EXPECT_EQ(pngDeclaresAlpha(file), false);
        const auto header = platform::image::readPNGHeaderOfFile(file);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->bitDepth, 8);
        EXPECT_EQ(header->colorType, platform::image::PNGColorType::rgb);
    }
    EXPECT_EQ(receipt.screenshotsCount, 8);
    EXPECT_TRUE(receipt.allOpaqueZeroAlpha);

    // The movie as ffprobe reads it, and the receipt's figures from the same file.
    const std::filesystem::path movie = m_folder.path() / "Trailer" / "AppPreview_1080p60.mp4";
    const auto probed = probeMovie(movie);
    ASSERT_TRUE(probed);
    const auto* video = probed->firstStream("video");
    const auto* audio = probed->firstStream("audio");
    ASSERT_TRUE(video);
    ASSERT_TRUE(audio);
    EXPECT_EQ(video->codecName, "h264");
    EXPECT_EQ(video->profile, "High");
    EXPECT_EQ(video->width, 1920);
    EXPECT_EQ(video->height, 1080);
    EXPECT_EQ(video->frameCount, 12);
    EXPECT_EQ(video->averageFrameRate, "60/1");
    EXPECT_EQ(audio->codecName, "aac");
    EXPECT_EQ(audio->channelCount, 2);
    EXPECT_EQ(audio->sampleRate, 44100);
    EXPECT_NEAR(audio->durationSeconds, 0.2, 0.05);

    EXPECT_EQ(receipt.trailerWidth, 1920);
    EXPECT_EQ(receipt.trailerHeight, 1080);
    EXPECT_EQ(receipt.trailerFPS, 60.0);
    EXPECT_TRUE(receipt.trailerHasAudio);
    // The test world's captions name no game.
    EXPECT_TRUE(receipt.trailerActsShowTheirGames);
    // The receipt's duration must match what ffprobe reports for the file to within 0.03 s.
    EXPECT_NEAR(receipt.trailerDurationSec, probed->durationSeconds, 0.03);
    // The size is the file's byte count on disk.
    EXPECT_EQ(receipt.trailerSizeBytes,
              static_cast<std::int64_t>(std::filesystem::file_size(movie)));
    // The stored verdict must agree with the one recomputed from the figures.
    EXPECT_EQ(receipt.passed, receipt.meetsListingLimits());
    // A fifth of a second is far below the store's length.
    EXPECT_FALSE(receipt.passed);
    // One render per screenshot row and one per movie frame.
    EXPECT_EQ(screenshotFrames.requests().size(), 8u);
    EXPECT_EQ(movieFrames.requests().size(), 12u);
}

TEST_F(ListingPack, ARowThatCannotBeRenderedIsLeftOutAndCounted)
{
    // Flat frames: what is judged here is which files are written, not how they compress.
    FakeFrames frames(FakeFrames::Texture::flat);
    // Every 2880 by 1800 request returns an empty frame.
    frames.failFrameOfSize(2880, 1800);
    const VollarySubmissionPackReceipt receipt = generateCompleteASCSubmissionPack(
        m_world, frames.render(), m_folder.path(), {.frameCount = 2, .width = 64, .height = 36});
    // Only written screenshots are counted, and 6 are expected here.
    EXPECT_EQ(receipt.screenshotsCount, 6);
    // Rows that are left out do not affect the opacity flag of the rows that were written.
    EXPECT_TRUE(receipt.allOpaqueZeroAlpha);
    // The failed row's file is absent, not written empty.
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / "Screenshots" /
                                         "Mac_Retina_01_Vollary_2880x1800.png"));
    EXPECT_FALSE(receipt.passed);
}
