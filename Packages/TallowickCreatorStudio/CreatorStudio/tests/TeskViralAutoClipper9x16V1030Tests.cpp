/*
 * Tests for the vertical clip exporter. They cover the frame-count rule, single frames drawn by
 * drawClipFrame and checked pixel by pixel against alpha blends worked out here, and whole exports
 * read back through the probe helpers. Other cases cover concurrent exports, failing exports,
 * exports killed at random moments, and the receipt's JSON form. The ClipExport fixture points the
 * XDG variables into a temporary folder, so the default clips folder is created there. The export
 * tests then compare decoded frames with frames drawn locally by drawnFrame.
 */
#include "TallowickCreatorStudio/CreatorStudio/TeskViralAutoClipper9x16V1030.h"
#include "TallowickCreatorStudio/CreatorStudio/WindowScreenRecorder.h"
#include "platform/core/AtomicFileWriter.h"
#include "platform/json/Json.h"

#include "KilledWriter.h"
#include "MovieProbe.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <future>
#include <random>
#include <set>

namespace {

namespace clipper = TeskViralAutoClipper9x16V1030;
namespace probe = platform::media::testing;
using platform::draw::Canvas;
using platform::image::RGBA8Image;

// Fields in order: game title, highlight headline, stat badge, matching the receipt checks further
// down.
const clipper::ClipTexts sampleTexts{"Brimmoch Tarvel", "Double to 64!", "x4 CUBE"};

// Channels are plain ints, so differences and rounded blends can be compared without unsigned
// wrap-around.
struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// The canvas's opaque premultiplied pixel at (x, y), y counted from the top.
Rgb canvasPixel(const Canvas& canvas, std::uint32_t x, std::uint32_t y)
{
    // The row offset uses bytesPerRow rather than width × 4, so padded rows are read correctly.
    // The row index is widened before the multiply.
    const std::uint8_t* pixel =
        canvas.pixels().data() + std::size_t{y} * canvas.bytesPerRow() + x * 4;
    // The canvas stores each pixel as blue, green, red, alpha, so the first three bytes are read
    // in reverse.
    return Rgb{pixel[2], pixel[1], pixel[0]};
}

// Paints a colour given as fractions of 1 at the given alpha over an opaque 0–255 pixel. For
// example, red 0.02 at alpha 0.86 over red 13 gives 0.02 × 0.86 × 255 + 13 × 0.14 = 6.2, which
// rounds to 6.
Rgb expectedOver(double red, double green, double blue, double alpha, Rgb below)
{
    return Rgb{int(std::lround(red * alpha * 255 + below.red * (1 - alpha))),
               int(std::lround(green * alpha * 255 + below.green * (1 - alpha))),
               int(std::lround(blue * alpha * 255 + below.blue * (1 - alpha)))};
}

// Each channel gets its own expectation, so a failure names the channel that is off.
void expectNear(Rgb actual, Rgb expected, int tolerance)
{
    EXPECT_NEAR(actual.red, expected.red, tolerance);
    EXPECT_NEAR(actual.green, expected.green, tolerance);
    EXPECT_NEAR(actual.blue, expected.blue, tolerance);
}

// Each call draws on a fresh clip-sized canvas. The index and frameCount together place the frame
// within the clip.
Canvas drawnFrame(std::int64_t index, std::int64_t frameCount, const clipper::ClipTexts& texts,
                  const std::optional<RGBA8Image>& picture = std::nullopt)
{
    Canvas canvas(clipper::clipWidth, clipper::clipHeight);
    clipper::drawClipFrame(canvas, index, frameCount, texts, picture);
    return canvas;
}

// Unlike the canvas, the picture is in red, green, blue, alpha order, and every pixel is fully
// opaque.
RGBA8Image solidPicture(std::uint32_t width, std::uint32_t height, Rgb colour)
{
    RGBA8Image picture{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::size_t index = 0; index < picture.pixels.size(); index += 4) {
        picture.pixels[index] = static_cast<std::uint8_t>(colour.red);
        picture.pixels[index + 1] = static_cast<std::uint8_t>(colour.green);
        picture.pixels[index + 2] = static_cast<std::uint8_t>(colour.blue);
        picture.pixels[index + 3] = 255;
    }
    return picture;
}

struct FrameCountCase {
    double durationSeconds;
    std::int64_t fps;
    std::int64_t frames;
};

class ClipFrameCounts : public ::testing::TestWithParam<FrameCountCase> {};

// The expected count is duration × fps truncated, raised to 30 if smaller.
TEST_P(ClipFrameCounts, atLeastThirtyFramesOfTheTruncatedProduct)
{
    EXPECT_EQ(clipper::frameCountFor(GetParam().durationSeconds, GetParam().fps),
              GetParam().frames);
}

// For example, 1.04 × 30 = 31.2 truncates to 31, while 1.01 × 30 = 30.3 gives 30. The half second
// (15 frames), zero and the negative duration are all raised to 30.
INSTANTIATE_TEST_SUITE_P(Durations, ClipFrameCounts,
                         ::testing::Values(FrameCountCase{3.0, 30, 90}, FrameCountCase{0.5, 30, 30},
                                           FrameCountCase{1.01, 30, 30},
                                           FrameCountCase{1.04, 30, 31},
                                           FrameCountCase{0.0, 30, 30},
                                           FrameCountCase{-4.0, 30, 30},
                                           FrameCountCase{2.0, 60, 120}));

TEST(ClipDrawing, progressBarRunsFromEmptyToFullWidth)
{
    // The bar lies 86 to 100 above the bottom edge: rows 1820 to 1833 from the top.
    constexpr std::uint32_t barRow = 1827;
    // The plain background, 0.05/0.08/0.14 scaled to 0–255.
    const Rgb background{int(std::lround(0.05 * 255)), int(std::lround(0.08 * 255)),
                         int(std::lround(0.14 * 255))};
    // Where no bar is drawn, the band behind it is a dark colour at alpha 0.86 over the
    // background.
    const Rgb band = expectedOver(0.02, 0.04, 0.08, 0.86, background);
    const Rgb bar{255, int(std::lround(0.82 * 255)), int(std::lround(0.14 * 255))};

    // At frame 0 the bar is empty, so x 60 still shows the band.
    const Canvas first = drawnFrame(0, 90, sampleTexts);
    expectNear(canvasPixel(first, 60, barRow), band, 2);
    // Frame 89 of 90 is the last, so the bar is full: it covers x 1020 but has stopped by x 1030.
    const Canvas last = drawnFrame(89, 90, sampleTexts);
    expectNear(canvasPixel(last, 60, barRow), bar, 2);
    expectNear(canvasPixel(last, 1020, barRow), bar, 2);
    expectNear(canvasPixel(last, 1030, barRow), band, 2);
    // The rule along the top band's lower edge, 1626 to 1632 above the bottom.
    expectNear(canvasPixel(last, 540, 1920 - 1629), expectedOver(0.18, 0.9, 1, 0.95, background),
               2);
}

TEST(ClipDrawing, standByBallFollowsItsPathWithoutTheShake)
{
    // At t = 0 the ball's box is (420, 1000, 240, 240) above the bottom: its centre is at
    // (540, 1120), 800 rows from the top.
    const Canvas first = drawnFrame(0, 90, sampleTexts);
    // The board's colour, painted opaque, which frames the ball.
    const Rgb board{int(std::lround(0.09 * 255)), int(std::lround(0.16 * 255)),
                    int(std::lround(0.28 * 255))};
    // The ball's centre is its colour at alpha 0.96 over the board.
    expectNear(canvasPixel(first, 540, 800), expectedOver(1, 0.78, 0.14, 0.96, board), 2);
    // The box is 240 wide, a radius of 120, so a point 125 rows above the centre lies just outside
    // the ball and shows the board.
    expectNear(canvasPixel(first, 540, 800 - 125), board, 2);
}

TEST(ClipDrawing, titleIsShownInUpperCaseByUnicodeRules)
{
    // "straße" upper-cases to "STRASSE" (one letter to two), so both titles must give the same
    // pixels.
    const Canvas lower = drawnFrame(10, 90, {"straße ur", "Headline", "Badge"});
    const Canvas upper = drawnFrame(10, 90, {"STRASSE UR", "Headline", "Badge"});
    EXPECT_TRUE(std::equal(lower.pixels().begin(), lower.pixels().end(), upper.pixels().begin()));
    // Changing one letter must change the frame, so the equality above cannot come from the title
    // being ignored.
    const Canvas other = drawnFrame(10, 90, {"STRASSE UX", "Headline", "Badge"});
    EXPECT_FALSE(std::equal(other.pixels().begin(), other.pixels().end(), upper.pixels().begin()));
}

// Headlines of every length stay inside the frame with its right margin kept: long ones are
// drawn smaller, and the longest shortened, never run off the edge.
TEST(ClipDrawing, headlinesAreFittedInsideTheFrame)
{
    // Short, long, Devanagari, accented Latin, and a single word with no space to break at.
    const std::vector<std::string> headlines = {
        "Double to 64!",
        "Triple doubles and a backgammon on the very last roll of the night!",
        "आखिरी चाल पर शानदार जीत, तीन बार डबल और एक गैमन के साथ!",
        "Vitória com gamão triplo no último lance da noite, dobrando até sessenta e quatro e mais",
        "Superkalifragilistischexpialigetischbackgammonsiegesfeierlichkeit",
    };
    const auto isWhite = [](Rgb pixel) {
        return pixel.red > 200 && pixel.green > 200 && pixel.blue > 200;
    };
    // The headline's rows, from above its capitals to below its descenders.
    constexpr std::uint32_t top = 1920 - 1710 - 60;
    constexpr std::uint32_t bottom = 1920 - 1710 + 20;
    for (const std::string& headline : headlines) {
        SCOPED_TRACE(headline);
        const Canvas canvas =
            drawnFrame(0, 30, clipper::ClipTexts{"Ur", headline, "+1"}, std::nullopt);
        std::uint32_t rightmost = 0;
        for (std::uint32_t y = top; y < bottom; ++y) {
            for (std::uint32_t x = 0; x < 1080; ++x) {
                // Any channel above 200 in all three counts as headline white. The rightmost such
                // pixel marks how far the text reaches.
                if (isWhite(canvasPixel(canvas, x, y))) {
                    rightmost = std::max(rightmost, x);
                }
            }
        }
        // Past 164 shows the headline reached beyond the left margin plus 100; below 1016 keeps
        // the 64-pixel right margin.
        EXPECT_GT(rightmost, 64u + 100u) << "the headline is drawn";
        EXPECT_LT(rightmost, 1080u - 64u) << "the headline keeps the right margin";
    }
}

TEST(ClipDrawing, gameplayPictureFillsTheMiddleAndAZeroWidthOneIsHarmless)
{
    // A 160 × 90 picture, much smaller than the area it must fill.
    const RGBA8Image picture = solidPicture(160, 90, Rgb{200, 30, 150});
    const Canvas withPicture = drawnFrame(0, 30, sampleTexts, picture);
    // The centre shows the picture's own colour within 1 step.
    expectNear(canvasPixel(withPicture, 540, 960), Rgb{200, 30, 150}, 1);
    // 1.02 × 1080 wide and 9/16 of that high around the centre: row 960 ± 309.
    expectNear(canvasPixel(withPicture, 540, 960 - 330),
               Rgb{int(std::lround(0.05 * 255)), int(std::lround(0.08 * 255)),
                   int(std::lround(0.14 * 255))},
               2);
    // The width is 0 and there are no pixels, yet the height is 90. Drawing with it must not fail.
    const RGBA8Image empty{0, 90, {}};
    EXPECT_NO_FATAL_FAILURE(drawnFrame(5, 30, sampleTexts, empty));
}

class ClipExport : public ::testing::Test {
protected:
    // Members initialise in declaration order, so the folder exists before its path is handed to
    // the two environment variables.
    TemporaryFolder m_folder;
    // The clips folder lives in the test's own folder, whatever the user's folders are.
    ScopedEnvironment m_configuration{"XDG_CONFIG_HOME", m_folder.path().c_str()};
    // With this set, the default clips folder is expected at Videos/TallowickClips inside the test
    // folder.
    ScopedEnvironment m_videos{"XDG_VIDEOS_DIR", (m_folder.path() / "Videos").c_str()};
};

TEST_F(ClipExport, threeSecondsAtThirtyFramesReadBackFrameForFrame)
{
    // None of these parent folders exist, so the export must create them.
    const auto output = m_folder.path() / "made" / "on" / "demand" / "clip.mp4";
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    // The callback receives (frames written, frame count) after each frame.
    const TeskViralClipReceiptV1030 receipt = clipper::exportVerticalViralClip(
        sampleTexts.gameTitle, sampleTexts.highlightHeadline, sampleTexts.statBadge, std::nullopt,
        output, 3.0, 30, [&progress](std::int64_t written, std::int64_t frameCount) {
            progress.emplace_back(written, frameCount);
        });
    // 3 s × 30 fps gives 90 reports, from (1, 90) to (90, 90).
    ASSERT_EQ(progress.size(), 90u) << "one report a frame";
    EXPECT_EQ(progress.front(), std::make_pair(std::int64_t{1}, std::int64_t{90}));
    EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{90}, std::int64_t{90}));

    EXPECT_EQ(receipt.outputPath, output.string());
    EXPECT_EQ(receipt.width, 1080);
    EXPECT_EQ(receipt.height, 1920);
    EXPECT_EQ(receipt.frameCount, 90);
    EXPECT_DOUBLE_EQ(receipt.durationSeconds, 3.0);
    EXPECT_EQ(receipt.fileSizeBytes, static_cast<std::int64_t>(std::filesystem::file_size(output)));
    EXPECT_EQ(receipt.gameTitle, "Brimmoch Tarvel");
    EXPECT_EQ(receipt.highlightHeadline, "Double to 64!");
    // Encoding to JSON and decoding back must give an equal receipt.
    EXPECT_EQ(TeskViralClipReceiptV1030::fromJSON(receipt.toJSON()), receipt);

    const auto movie = probe::probeMovie(output);
    ASSERT_TRUE(movie);
    // Exactly one stream, so the export writes no audio.
    ASSERT_EQ(movie->streams.size(), 1u);
    const probe::ProbedStream& video = movie->streams[0];
    EXPECT_EQ(video.codecName, "h264");
    EXPECT_EQ(video.width, 1080);
    EXPECT_EQ(video.height, 1920);
    EXPECT_EQ(video.frameCount, 90);
    EXPECT_EQ(video.averageFrameRate, "30/1");
    const auto times = probe::videoFrameTimes(output);
    ASSERT_EQ(times.size(), 90u);
    for (std::size_t index = 0; index < times.size(); ++index) {
        // Each frame's time is its index over 30, within a microsecond.
        EXPECT_NEAR(times[index], double(index) / 30.0, 1e-6) << index;
    }

    // The frame at the punch, decoded by FFmpeg, against the same frame drawn here.
    constexpr int checkedFrame = 31;
    const auto decoded = probe::decodeVideoFrameRGB(output, checkedFrame);
    ASSERT_EQ(decoded.size(), std::size_t{1080} * 1920 * 3);
    const Canvas drawn = drawnFrame(checkedFrame, 90, sampleTexts);
    double difference = 0.0;
    for (std::uint32_t y = 0; y < 1920; ++y) {
        for (std::uint32_t x = 0; x < 1080; ++x) {
            const Rgb expected = canvasPixel(drawn, x, y);
            const std::uint8_t* actual = decoded.data() + (std::size_t{y} * 1080 + x) * 3;
            // The decoded bytes are promoted to int before the subtraction, so std::abs sees
            // signed differences.
            difference += std::abs(actual[0] - expected.red) +
                          std::abs(actual[1] - expected.green) +
                          std::abs(actual[2] - expected.blue);
        }
    }
    // The mean absolute error per channel must stay below 2.5 steps, which allows for loss in
    // H.264 encoding.
    EXPECT_LT(difference / (1080.0 * 1920.0 * 3.0), 2.5);
}

TEST_F(ClipExport, shortClipWithAPictureReplacesAnExistingFile)
{
    const auto output = m_folder.path() / "existing.mp4";
    // A text file stands where the movie goes; the export must replace it.
    std::ofstream(output) << "not a movie";
    const TeskViralClipReceiptV1030 receipt = clipper::exportVerticalViralClip(
        "Ur", "Rosette!", "+1", solidPicture(320, 180, Rgb{30, 160, 90}), output, 0.5, 30);
    // 0.5 s × 30 is 15 frames, raised to the minimum of 30.
    EXPECT_EQ(receipt.frameCount, 30);
    // The receipt's duration is 1.0, not the 0.5 asked for, so it follows the 30 frames at 30 fps.
    EXPECT_DOUBLE_EQ(receipt.durationSeconds, 1.0);
    const auto movie = probe::probeMovie(output);
    ASSERT_TRUE(movie);
    ASSERT_NE(movie->firstStream("video"), nullptr);
    EXPECT_EQ(movie->firstStream("video")->frameCount, 30);
    EXPECT_EQ(movie->firstStream("audio"), nullptr);
    const auto decoded = probe::decodeVideoFrameRGB(output, 0);
    ASSERT_EQ(decoded.size(), std::size_t{1080} * 1920 * 3);
    const std::uint8_t* centre = decoded.data() + (std::size_t{960} * 1080 + 540) * 3;
    // The tolerance of 6 is looser than for the drawn frames because this colour has passed
    // through the encoder.
    expectNear(Rgb{centre[0], centre[1], centre[2]}, Rgb{30, 160, 90}, 6);
}

// Exports started together each get a name of their own in the clips folder, and nothing of
// their work in progress is left there.
TEST_F(ClipExport, simultaneousExportsGetDistinctNamesInTheClipsFolder)
{
    // The slash and the space both become underscores in the file name checked below.
    const std::string title = "Brimmoch Tarvel/Ur";
    auto exportOne = [&] {
        // No output path is given, so each export chooses its own name in the clips folder.
        // Duration 0 still yields 30 frames.
        return clipper::exportVerticalViralClip(title, "Headline", "Badge", std::nullopt,
                                                std::nullopt, 0.0, 30);
    };
    auto first = std::async(std::launch::async, exportOne);
    auto second = std::async(std::launch::async, exportOne);
    const TeskViralClipReceiptV1030 receipts[] = {first.get(), second.get()};

    const auto folder = m_folder.path() / "Videos" / "TallowickClips";
    EXPECT_EQ(clipper::defaultClipsDirectory(), folder);
    std::set<std::string> names;
    for (const auto& receipt : receipts) {
        const std::filesystem::path path(receipt.outputPath);
        EXPECT_EQ(path.parent_path(), folder);
        EXPECT_TRUE(path.filename().string().starts_with("Brimmoch_Tarvel_Ur_Highlight_"));
        // The receipt keeps the title as given, slash and all.
        EXPECT_EQ(receipt.gameTitle, title);
        const auto movie = probe::probeMovie(path);
        ASSERT_TRUE(movie);
        EXPECT_EQ(movie->firstStream("video")->frameCount, 30);
        names.insert(path.filename().string());
    }
    EXPECT_EQ(names.size(), 2u);
    std::size_t filesInFolder = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++filesInFolder;
    }
    // Only the two clips remain, so neither export left a temporary file behind.
    EXPECT_EQ(filesInFolder, 2u);
}

TEST_F(ClipExport, failureLeavesNothingBehind)
{
    // A folder where the movie should go cannot be replaced by it.
    const auto output = m_folder.path() / "taken";
    // A directory with something inside occupies the output path.
    std::filesystem::create_directories(output / "inside");
    EXPECT_THROW(
        clipper::exportVerticalViralClip("Ur", "Headline", "Badge", std::nullopt, output, 0.0, 30),
        std::filesystem::filesystem_error);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(m_folder.path())) {
        ++entries;
    }
    // Only "taken" itself.
    EXPECT_EQ(entries, 1u);
    // Zero frames per second is rejected with invalid_argument, unlike a zero duration, which is
    // raised to 30 frames.
    EXPECT_THROW(clipper::exportVerticalViralClip("Ur", "Headline", "Badge", std::nullopt,
                                                  m_folder.path() / "x.mp4", 1.0, 0),
                 std::invalid_argument);
}

// A clip as the exports of these tests write it: one second at 30 frames a second, read back
// whole by FFmpeg.
bool isWholeClip(const std::filesystem::path& file)
{
    const auto movie = probe::probeMovie(file);
    // probeMovie yields nothing for an unreadable file, and that counts as not whole.
    const probe::ProbedStream* video = movie ? movie->firstStream("video") : nullptr;
    return video != nullptr && video->codecName == "h264" && video->width == 1080 &&
           video->frameCount == 30;
}

// The hidden names in the folder; every other file must be a whole clip, checked once.
std::vector<std::string> checkFolder(const std::filesystem::path& folder,
                                     std::set<std::string>& wholeClips)
{
    // Names starting with a dot are handed back for the caller to judge. Visible names are probed
    // only the first time they appear, since probing every run would be slow.
    std::vector<std::string> hidden;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".")) {
            hidden.push_back(name);
        } else if (!wholeClips.contains(name)) {
            // A visible name is checked when first seen. The same name replaced later is not
            // checked again.
            EXPECT_TRUE(isWholeClip(entry.path())) << name << " is not a whole clip";
            wholeClips.insert(name);
        }
    }
    return hidden;
}

// Exports killed at random moments, half of them replacing a clip asked for by name and half
// taking names of their own in the clips folder: every file under a visible name is a whole
// clip, the clip asked for is the earlier good one or a whole newer one, the next export by
// name removes the temporaries its killed ones left, and the next start's clean-up of the clips
// folder the others.
TEST_F(ClipExport, killedExportsLeaveOnlyWholeClipsUnderVisibleNames)
{
    const auto asked = m_folder.path() / "asked" / "clip.mp4";
    const auto exportTo = [](const std::optional<std::filesystem::path>& output,
                             const std::string& headline) {
        clipper::exportVerticalViralClip("Ur", headline, "+1", std::nullopt, output, 1.0, 30);
    };
    exportTo(asked, "Earlier");
    // The asked-for clip must either keep these bytes or become a whole newer clip.
    std::vector<std::uint8_t> goodBytes = platform::readFile(asked);
    // One whole export's time in a child, so that the kills fall all over an export and some
    // after it.
    const auto exportTime = timeOfAWholeRun([&] { exportTo(std::nullopt, "Timed"); });
    // A non-positive time means the timed child never finished.
    ASSERT_GT(exportTime.count(), 0) << "an export in a child did not finish";
    const std::filesystem::path clips = clipper::defaultClipsDirectory();

    // A fixed seed repeats the same kill delays on every run. The trace names the seed in any
    // failure.
    constexpr unsigned seed = 4501;
    SCOPED_TRACE("seed " + std::to_string(seed));
    KillDelays delays(exportTime, seed);
    std::set<std::string> wholeClips;
    int killed = 0;
    for (int run = 0; run < 50; ++run) {
        // Even runs replace the asked-for clip; odd ones take a new name in the clips folder.
        const bool byName = run % 2 == 0;
        KilledWriter writer([&] {
            exportTo(byName ? std::optional(asked) : std::nullopt, "Run " + std::to_string(run));
        });
        ASSERT_TRUE(writer.waitUntilStarted(std::chrono::seconds(60)));
        const KilledWriter::End end = writer.killAfter(delays.next());
        // Every run must end either killed or finished; a failed run stops the test.
        ASSERT_NE(end, KilledWriter::End::failed) << "run " << run;
        // Each run's end is passed to the delay source.
        delays.learn(end, writer);
        killed += end == KilledWriter::End::killed ? 1 : 0;

        const std::vector<std::uint8_t> bytes = platform::readFile(asked);
        // A change is only allowed if it is a whole clip. That clip then becomes the good bytes
        // for later runs.
        if (bytes != goodBytes) {
            ASSERT_TRUE(isWholeClip(asked)) << "run " << run << " left a broken clip";
            goodBytes = bytes;
        }
        for (const std::string& name : checkFolder(clips, wholeClips)) {
            // Any hidden file left by a killed export must be a temporary, with ".tmp-" in its
            // name.
            EXPECT_TRUE(name.find(".tmp-") != std::string::npos) << name;
        }
    }
    RecordProperty("killedMidExport", killed);
    RecordProperty("exportMicroseconds", std::to_string(exportTime.count()));
    // At least 10 of the 50 runs were killed mid-export, and at least one finished.
    EXPECT_GE(killed, 10) << "the kills should mostly fall inside an export";
    EXPECT_LT(killed, 50) << "no export was let finish";

    // Two clean exports, one into the clips folder and one by name, must clear what the killed
    // runs left.
    exportTo(std::nullopt, "After");
    exportTo(asked, "After");
    // saveKilledRecordings is expected to return nothing for the clips folder.
    EXPECT_TRUE(WindowScreenRecorder::saveKilledRecordings(clips).empty());
    EXPECT_TRUE(checkFolder(clips, wholeClips).empty());
    std::set<std::string> askedFolder;
    EXPECT_TRUE(checkFolder(asked.parent_path(), askedFolder).empty());
    // The asked-for folder ends with only the clip itself.
    EXPECT_EQ(askedFolder, std::set<std::string>{"clip.mp4"});
}

TEST(ClipReceipt, decodingRequiresEveryField)
{
    // Fields in declaration order: path, width, height, frame count, duration, file size, title,
    // headline.
    const TeskViralClipReceiptV1030 receipt{"/tmp/a.mp4", 1080, 1920, 90, 3.0, 1234, "Ur", "Hi"};
    platform::json::Value value = receipt.toJSON();
    EXPECT_EQ(
        platform::json::encodeCompact(value),
        R"({"outputPath":"\/tmp\/a.mp4","width":1080,"height":1920,"frameCount":90,)"
        R"("durationSeconds":3,"fileSizeBytes":1234,"gameTitle":"Ur","highlightHeadline":"Hi"})");
    // With one field removed, decoding must throw rather than fill a default.
    value.erase("fileSizeBytes");
    EXPECT_THROW(TeskViralClipReceiptV1030::fromJSON(value), platform::json::DecodingError);
}

} // namespace
