// The trailer's caption cards and act schedule as they show in the written movie, the card's
// own pixels, and the failures the writer reports or absorbs.

#include "asset-io/listing/TrailerError.h"
#include "asset-io/listing/TrailerWriter.h"

#include "ListingTestSupport.h"
#include "MovieProbe.h"
#include "TemporaryFolder.h"
#include "TestWorld.h"
#include "platform/core/AtomicFileWriter.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace VollarySubmissionMediaForge;
using listing_test::FakeFrames;

namespace {

// Mean absolute difference of the rows [top, bottom) of two decoded RGB frames.
double rowDifference(const std::vector<std::uint8_t>& first,
                     const std::vector<std::uint8_t>& second, int width, int top, int bottom)
{
    double total = 0;
    const std::size_t begin = static_cast<std::size_t>(top) * width * 3;
    const std::size_t end = static_cast<std::size_t>(bottom) * width * 3;
    for (std::size_t index = begin; index < end; ++index) {
        total += std::abs(static_cast<int>(first[index]) - static_cast<int>(second[index]));
    }
    return total / static_cast<double>(end - begin);
}

// Premultiplied blue, green, red, alpha of one canvas pixel.
std::array<int, 4> pixelAt(const platform::draw::Canvas& canvas, int x, int y)
{
    const auto pixels = canvas.pixels();
    const std::size_t offset = static_cast<std::size_t>(y) * canvas.bytesPerRow() + x * 4;
    return {pixels[offset], pixels[offset + 1], pixels[offset + 2], pixels[offset + 3]};
}

} // namespace

TEST(CaptionCard, PanelSitsAtTheBottomCentreOnATransparentCanvas)
{
    const auto card = makeCaptionOverlay(1920, 1080, "HEADLINE", "subline");
    ASSERT_TRUE(card);
    EXPECT_EQ(card->width(), 1920u);
    EXPECT_EQ(pixelAt(*card, 100, 100)[3], 0);
    EXPECT_EQ(pixelAt(*card, 239 - 3, 1000)[3], 0);
    EXPECT_EQ(pixelAt(*card, 1000, 1080 - 38 + 3)[3], 0);
    // Inside the panel, away from the text: the fill at 0.8 alpha, premultiplied.
    const std::array<int, 4> fill = pixelAt(*card, 300, 1080 - 40 - 4);
    EXPECT_NEAR(fill[3], 204, 1);
    EXPECT_NEAR(fill[0], 14, 1);
    EXPECT_NEAR(fill[2], 6, 1);
    // On the outline, left edge at x = 240: the gold stroke.
    const std::array<int, 4> outline = pixelAt(*card, 240, 1080 - 38 - 48);
    EXPECT_GT(outline[2], 150);
    EXPECT_GT(outline[3], 200);
    // The corner is rounded: the panel's bounding corner stays clear.
    EXPECT_LT(pixelAt(*card, 241, 1080 - 134 + 1)[3], 40);

    EXPECT_FALSE(makeCaptionOverlay(0, 1080, "a", "b"));
}

TEST(TrailerMovie, ActsShowTheirCaptionsAndMissingPairsTheFallback)
{
    // Eight frames put the acts at frames 0, 2, 4 and 6; the test world lists two caption
    // pairs, so the third and fourth acts show the same fallback card.
    const TemporaryFolder folder;
    TestWorld world;
    FakeFrames frames(FakeFrames::Texture::flat);
    const std::filesystem::path movie = folder.path() / "acts.mp4";
    const TrailerMeasurement measured = render1080p60StereoTrailer(
        world, frames.render(), movie, {.frameCount = 8, .width = 960, .height = 540});
    EXPECT_EQ(measured.w, 960);
    EXPECT_EQ(measured.h, 540);
    EXPECT_TRUE(measured.audio);
    EXPECT_EQ(measured.fps, 60.0);

    std::vector<std::vector<std::uint8_t>> decoded;
    for (const int frame : {0, 2, 4, 6}) {
        decoded.push_back(platform::media::testing::decodeVideoFrameRGB(movie, frame));
        ASSERT_EQ(decoded.back().size(), 960u * 540 * 3);
    }
    // The card's text rows: 540 - 134 to 540 - 38.
    const int top = 540 - 134;
    const int bottom = 540 - 38;
    EXPECT_GT(rowDifference(decoded[0], decoded[1], 960, top, bottom), 2.0);
    EXPECT_GT(rowDifference(decoded[1], decoded[2], 960, top, bottom), 2.0);
    EXPECT_LT(rowDifference(decoded[2], decoded[3], 960, top, bottom), 1.0);
    // Above the card every act shows the same flat frame.
    EXPECT_LT(rowDifference(decoded[0], decoded[2], 960, 0, top - 10), 1.0);
}

// The encoder's settings as ffprobe reads them from the file: an average video bit rate of
// 13.5 Mbit/s and a key frame at least every 60 frames. A little over two seconds of changing
// frames, small, since neither figure depends on the picture's size.
TEST(TrailerMovie, BitRateAndKeyFrameIntervalAsFFprobeReadsThem)
{
    constexpr std::int64_t frameCount = 240;
    constexpr std::int64_t largestKeyFrameGap = 60;
    const TemporaryFolder folder;
    TestWorld world;
    FakeFrames frames(FakeFrames::Texture::noise);
    const std::filesystem::path movie = folder.path() / "rate.mp4";
    render1080p60StereoTrailer(world, frames.render(), movie,
                               {.frameCount = frameCount, .width = 320, .height = 180});

    const auto probed = platform::media::testing::probeMovie(movie);
    ASSERT_TRUE(probed);
    const auto* video = probed->firstStream("video");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frameCount, frameCount);
    EXPECT_NEAR(static_cast<double>(video->bitRate), 13'500'000.0, 13'500'000.0 * 0.15);
    RecordProperty("videoBitRate", std::to_string(video->bitRate));

    const std::vector<std::int64_t> keyFrames =
        platform::media::testing::videoKeyFrameIndices(movie);
    ASSERT_FALSE(keyFrames.empty());
    EXPECT_EQ(keyFrames.front(), 0);
    std::int64_t previous = 0;
    for (const std::int64_t keyFrame : keyFrames) {
        EXPECT_LE(keyFrame - previous, largestKeyFrameGap) << testing::PrintToString(keyFrames);
        previous = keyFrame;
    }
    RecordProperty("keyFrames", testing::PrintToString(keyFrames));
    EXPECT_LE(frameCount - previous, largestKeyFrameGap) << testing::PrintToString(keyFrames);
}

TEST(TrailerMovie, DrivesTheWorldThroughTheActsAndTheOrbit)
{
    const TemporaryFolder folder;
    TestWorld world;
    world.setOrbitYaw(1.0f);
    FakeFrames frames(FakeFrames::Texture::flat);
    render1080p60StereoTrailer(world, frames.render(), folder.path() / "orbit.mp4",
                               {.frameCount = 8, .width = 64, .height = 36});
    float expectedYaw = 1.0f;
    for (int frame = 0; frame < 8; ++frame) {
        expectedYaw += 0.0032f;
    }
    EXPECT_EQ(world.orbitYaw(), expectedYaw);
    EXPECT_EQ(frames.requests().size(), 8u);
}

TEST(TrailerMovie, MissingFramesShortenTheMovieAndAnUnwritableFileIsAnError)
{
    const TemporaryFolder folder;
    TestWorld world;
    FakeFrames frames(FakeFrames::Texture::flat);
    frames.failFrameOfSize(64, 36);
    const TrailerMeasurement empty =
        render1080p60StereoTrailer(world, frames.render(), folder.path() / "empty.mp4",
                                   {.frameCount = 4, .width = 64, .height = 36});
    EXPECT_EQ(empty.fps, 0);
    EXPECT_EQ(empty.w, 0);

    try {
        render1080p60StereoTrailer(world, frames.render(), folder.path() / "no" / "such" / "x.mp4",
                                   {.frameCount = 2, .width = 64, .height = 36});
        ADD_FAILURE() << "no error for a movie that cannot be created";
    } catch (const TrailerError& error) {
        EXPECT_EQ(error.code(), TrailerError::Code::cannotStartWriting);
        EXPECT_STREQ(TrailerError::domain, "VollaryTrailer");
    }
}

TEST(MovieMeasurement, ReadsNothingButTheSizeFromAFileThatIsNoMovie)
{
    const TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "not-a-movie.mp4";
    platform::writeFileAtomically(file, std::string_view("\0\0\0\x10moovgarbage", 16));
    const TrailerMeasurement measured = measureMovie(file);
    EXPECT_EQ(measured, (TrailerMeasurement{0, 0, 0, 0, false, 16}));
    EXPECT_EQ(measureMovie(folder.path() / "missing.mp4"), TrailerMeasurement{});
}
