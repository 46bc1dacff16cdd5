// The trailer's caption cards and act schedule as they show in the written movie, the card's
// own pixels, and the failures the writer reports or absorbs.

#include "asset-io/listing/TrailerError.h"
#include "asset-io/listing/TrailerWriter.h"

#include "KilledWriter.h"
#include "ListingTestSupport.h"
#include "MovieProbe.h"
#include "TemporaryFolder.h"
#include "TestWorld.h"
#include "platform/core/AtomicFileWriter.h"

#include <chrono>
#include <cmath>
#include <random>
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

// A trailer of these tests' length, read back whole by FFmpeg with its sound.
bool isWholeTrailer(const std::filesystem::path& file, std::int64_t frameCount)
{
    const auto movie = platform::media::testing::probeMovie(file);
    const auto* video = movie ? movie->firstStream("video") : nullptr;
    return video != nullptr && video->frameCount == frameCount &&
           movie->firstStream("audio") != nullptr;
}

// Runs killed at random moments, as a listing run stopped mid-way is: the trailer's name holds
// the earlier good movie or a whole newer one, never part of one, and the next run removes
// what the killed ones left beside it.
TEST(TrailerMovie, KilledRunsLeaveTheEarlierTrailerOrAWholeNewOne)
{
    constexpr std::int64_t frameCount = 60;
    const TemporaryFolder folder;
    const std::filesystem::path trailer = folder.path() / "AppPreview_1080p60.mp4";
    const auto writeTrailer = [&](FakeFrames::Texture texture) {
        TestWorld world;
        FakeFrames frames(texture);
        return render1080p60StereoTrailer(world, frames.render(), trailer,
                                          {.frameCount = frameCount, .width = 320, .height = 180});
    };
    ASSERT_EQ(writeTrailer(FakeFrames::Texture::flat).w, 320);
    std::vector<std::uint8_t> goodBytes = platform::readFile(trailer);
    const auto runTime = timeOfAWholeRun([&] { writeTrailer(FakeFrames::Texture::noise); });
    ASSERT_GT(runTime.count(), 0) << "a run in a child did not finish";
    goodBytes = platform::readFile(trailer);

    constexpr unsigned seed = 1145;
    SCOPED_TRACE("seed " + std::to_string(seed));
    KillDelays delays(runTime, seed);
    int killed = 0;
    for (int run = 0; run < 50; ++run) {
        KilledWriter writer([&] { writeTrailer(FakeFrames::Texture::noise); });
        ASSERT_TRUE(writer.waitUntilStarted(std::chrono::seconds(60)));
        const KilledWriter::End end = writer.killAfter(delays.next());
        ASSERT_NE(end, KilledWriter::End::failed) << "run " << run;
        delays.learn(end, writer);
        killed += end == KilledWriter::End::killed ? 1 : 0;

        const std::vector<std::uint8_t> bytes = platform::readFile(trailer);
        if (bytes != goodBytes) {
            ASSERT_TRUE(isWholeTrailer(trailer, frameCount)) << "run " << run;
            goodBytes = bytes;
        }
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(entry.path() == trailer || name.starts_with(".AppPreview_1080p60.mp4.tmp-"))
                << name;
        }
    }
    RecordProperty("killedMidRun", killed);
    RecordProperty("runMicroseconds", std::to_string(runTime.count()));
    EXPECT_GE(killed, 10) << "the kills should mostly fall inside a run";
    EXPECT_LT(killed, 50) << "no run was let finish";

    writeTrailer(FakeFrames::Texture::flat);
    EXPECT_TRUE(isWholeTrailer(trailer, frameCount));
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        left.push_back(entry.path());
    }
    EXPECT_EQ(left, std::vector<std::filesystem::path>{trailer});
}

// A run that fails keeps the earlier trailer as it was, and nothing of its own.
TEST(TrailerMovie, ARunThatFailsKeepsTheEarlierTrailer)
{
    const TemporaryFolder folder;
    const std::filesystem::path trailer = folder.path() / "AppPreview_1080p60.mp4";
    platform::writeFileAtomically(trailer, std::string_view("the earlier trailer"));
    TestWorld world;
    FakeFrames frames(FakeFrames::Texture::flat);
    // An odd size, which the encoder's 4:2:0 frames refuse.
    EXPECT_THROW(render1080p60StereoTrailer(world, frames.render(), trailer,
                                            {.frameCount = 4, .width = 63, .height = 35}),
                 TrailerError);
    const std::vector<std::uint8_t> bytes = platform::readFile(trailer);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the earlier trailer");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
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
