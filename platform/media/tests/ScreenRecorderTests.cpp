#include "platform/media/ScreenRecorder.h"

#include "platform/core/AtomicFileWriter.h"

#include "KilledWriter.h"
#include "MovieProbe.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <numbers>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::ManualClock;
using platform::media::FrameOutcome;
using platform::media::FramePixels;
using platform::media::PixelLayout;
using platform::media::RecordingSettings;
using platform::media::ScreenRecorder;
namespace probe = platform::media::testing;

RecordingSettings smallRecording(std::uint32_t width, std::uint32_t height)
{
    RecordingSettings settings;
    settings.video.width = width;
    settings.video.height = height;
    settings.video.averageBitRate = 1'000'000;
    return settings;
}

// With enough buffers that nothing is dropped however slowly the worker gets scheduled.
RecordingSettings unhurriedRecording()
{
    RecordingSettings settings = smallRecording(160, 100);
    settings.frameQueueCapacity = 80;
    return settings;
}

std::vector<std::uint8_t> greyPicture(std::uint32_t width, std::uint32_t height, std::uint8_t level)
{
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, level);
    for (std::size_t alpha = 3; alpha < pixels.size(); alpha += 4) {
        pixels[alpha] = 255;
    }
    return pixels;
}

FramePixels recordedFramePixels(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                std::uint32_t height)
{
    return FramePixels{.bytes = pixels,
                       .width = width,
                       .height = height,
                       .bytesPerRow = width * 4,
                       .layout = PixelLayout::rgba};
}

// A window drawing at 120 frames a second with the game mix arriving in 441-frame blocks, on a
// hand-driven clock: the movie keeps one frame per 1/30 s, lasts as long as the recording, and
// its sound track as long as its picture.
TEST(ScreenRecorder, keepsOneFramePerMoviePeriodAndSoundForTheWholeRecording)
{
    TemporaryFolder folder;
    const auto file = folder.path() / "recording.mp4";
    ManualClock clock;
    const RecordingSettings settings = unhurriedRecording();
    const auto picture = greyPicture(160, 100, 90);

    ScreenRecorder recorder(file, settings, clock);
    int queued = 0;
    int notNeeded = 0;
    std::size_t soundFrames = 0;
    for (int tick = 0; tick < 240; ++tick) {
        const FrameOutcome outcome = recorder.appendFrame(recordedFramePixels(picture, 160, 100));
        queued += outcome == FrameOutcome::queued ? 1 : 0;
        notNeeded += outcome == FrameOutcome::notNeeded ? 1 : 0;
        if (tick % 12 == 0) {
            // 0.1 s of sound every twelfth tick.
            const auto tone = probe::sineWave(440.0, 44100.0, soundFrames, 4410, 0.3f);
            recorder.appendGameAudio(tone, tone);
            soundFrames += tone.size();
        }
        clock.advance(std::chrono::microseconds(8333));
    }
    const auto summary = recorder.finish();

    EXPECT_EQ(queued, 60);
    EXPECT_EQ(notNeeded, 180);
    EXPECT_EQ(summary.framesEncoded, 60);
    EXPECT_EQ(summary.framesDropped, 0);
    EXPECT_NEAR(summary.durationSeconds, 2.0, 1e-3);

    const auto movie = probe::probeMovie(file);
    ASSERT_TRUE(movie);
    const probe::ProbedStream* video = movie->firstStream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "h264");
    EXPECT_EQ(video->width, 160);
    EXPECT_EQ(video->height, 100);
    EXPECT_EQ(video->frameCount, 60);
    EXPECT_NEAR(video->durationSeconds, 2.0, 1.0 / 30.0);
    const probe::ProbedStream* sound = movie->firstStream("audio");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->codecName, "aac");
    EXPECT_EQ(sound->channelCount, 2);
    EXPECT_NEAR(sound->durationSeconds, 2.0, 0.05);
    EXPECT_NEAR(movie->durationSeconds, 2.0, 0.05);
}

// The caller hands frames in faster than a 1080p encoder can take them with one buffer: the
// surplus is dropped, and every frame the recorder reports as queued is in the movie.
TEST(ScreenRecorder, dropsFramesWhileTheEncoderIsBehind)
{
    TemporaryFolder folder;
    const auto file = folder.path() / "behind.mp4";
    ManualClock clock;
    RecordingSettings settings = smallRecording(1920, 1080);
    settings.recordsGameAudio = false;
    settings.frameQueueCapacity = 1;
    const auto picture = greyPicture(1920, 1080, 140);

    ScreenRecorder recorder(file, settings, clock);
    int queued = 0;
    int dropped = 0;
    for (int frame = 0; frame < 150; ++frame) {
        const FrameOutcome outcome = recorder.appendFrame(recordedFramePixels(picture, 1920, 1080));
        queued += outcome == FrameOutcome::queued ? 1 : 0;
        dropped += outcome == FrameOutcome::dropped ? 1 : 0;
        clock.advance(34ms);
    }
    const auto summary = recorder.finish();
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(queued + dropped, 150);
    EXPECT_EQ(summary.framesDropped, dropped);
    EXPECT_EQ(summary.framesEncoded, queued);

    const auto movie = probe::probeMovie(file);
    ASSERT_TRUE(movie);
    const probe::ProbedStream* video = movie->firstStream("video");
    ASSERT_NE(video, nullptr);
    // The last frame is repeated once to last until the end of the recording.
    EXPECT_GE(video->frameCount, queued);
    EXPECT_LE(video->frameCount, queued + 1);
    EXPECT_EQ(movie->firstStream("audio"), nullptr);
    EXPECT_NEAR(movie->durationSeconds, 150 * 0.034, 1.0 / 30.0);
}

struct MicrophoneCase {
    const char* name;
    bool recordsGameAudio;
};

class ScreenRecorderMicrophone : public ::testing::TestWithParam<MicrophoneCase> {};

// The microphone is heard in the movie, over silent game sound and on its own.
TEST_P(ScreenRecorderMicrophone, microphoneIsMixedIn)
{
    TemporaryFolder folder;
    const auto file = folder.path() / "microphone.mp4";
    ManualClock clock;
    RecordingSettings settings = smallRecording(64, 64);
    settings.recordsGameAudio = GetParam().recordsGameAudio;
    settings.recordsMicrophone = true;
    const auto picture = greyPicture(64, 64, 30);
    const std::vector<float> silence(441, 0.0f);

    ScreenRecorder recorder(file, settings, clock);
    for (int block = 0; block < 150; ++block) {
        if (block % 3 == 0) {
            recorder.appendFrame(recordedFramePixels(picture, 64, 64));
        }
        if (settings.recordsGameAudio) {
            recorder.appendGameAudio(silence, silence);
        }
        recorder.appendMicrophoneAudio(
            probe::sineWave(700.0, 44100.0, std::size_t(block) * 441, 441, 0.5f));
        clock.advance(10ms);
    }
    recorder.finish();

    const auto samples = probe::decodeAudioMono(file, 44100);
    ASSERT_GT(samples.size(), 44100u);
    EXPECT_GT(probe::rootMeanSquare(std::span(samples).subspan(4410, 44100)), 0.2);
}

INSTANTIATE_TEST_SUITE_P(Sources, ScreenRecorderMicrophone,
                         ::testing::Values(MicrophoneCase{"overGameSound", true},
                                           MicrophoneCase{"alone", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenRecorder, endsWhereEndWasCalledAndRefusesLaterOrMalformedFrames)
{
    TemporaryFolder folder;
    ManualClock clock;
    const auto picture = greyPicture(64, 64, 30);
    ScreenRecorder recorder(folder.path() / "ended.mp4", smallRecording(64, 64), clock);
    FramePixels malformed = recordedFramePixels(picture, 64, 64);
    malformed.bytesPerRow = 100;
    EXPECT_EQ(recorder.appendFrame(malformed), FrameOutcome::refused);
    EXPECT_EQ(recorder.appendFrame(recordedFramePixels(picture, 64, 64)), FrameOutcome::queued);
    clock.advance(1s);
    recorder.end();
    EXPECT_EQ(recorder.appendFrame(recordedFramePixels(picture, 64, 64)), FrameOutcome::refused);
    // The movie ends where end() was called, however long the finishing takes to come.
    clock.advance(5s);
    const auto first = recorder.finish();
    EXPECT_NEAR(first.durationSeconds, 1.0, 1e-9);
    // A second finish changes nothing.
    EXPECT_EQ(recorder.finish().framesEncoded, first.framesEncoded);
    const auto movie = probe::probeMovie(folder.path() / "ended.mp4");
    ASSERT_TRUE(movie);
    EXPECT_NEAR(movie->durationSeconds, 1.0, 0.05);
}

namespace fragments {

// What a window and its game mix hand a recorder in real time: a frame every 1/30 s and the
// sound of each frame period, until the process is killed.
[[noreturn]] void recordUntilKilled(const std::filesystem::path& file)
{
    ScreenRecorder recorder(file, smallRecording(160, 100));
    const auto picture = greyPicture(160, 100, 150);
    std::size_t soundFrames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0;; ++frame) {
        recorder.appendFrame(recordedFramePixels(picture, 160, 100));
        const auto tone = probe::sineWave(440.0, 44100.0, soundFrames, 1470, 0.3f);
        recorder.appendGameAudio(tone, tone);
        soundFrames += tone.size();
        std::this_thread::sleep_until(start + std::chrono::microseconds(33'333) * (frame + 1));
    }
}

// Top-level box types of an MPEG-4 file, in file order.
std::vector<std::string> topLevelBoxes(const std::filesystem::path& file)
{
    const std::vector<std::uint8_t> bytes = platform::readFile(file);
    std::vector<std::string> boxes;
    std::size_t offset = 0;
    while (offset + 8 <= bytes.size()) {
        std::uint64_t size = 0;
        for (std::size_t index = 0; index < 4; ++index) {
            size = size << 8 | bytes[offset + index];
        }
        boxes.emplace_back(reinterpret_cast<const char*>(bytes.data() + offset + 4), 4);
        if (size < 8) {
            break;
        }
        offset += size;
    }
    return boxes;
}

// Whether the file holds a fragment's index and the whole of the media after it: a box starts
// where that media ends.
bool holdsAWholeFragment(const std::filesystem::path& file)
{
    if (!std::filesystem::exists(file)) {
        return false;
    }
    const std::vector<std::string> boxes = topLevelBoxes(file);
    const auto media =
        std::find(std::find(boxes.begin(), boxes.end(), "moof"), boxes.end(), "mdat");
    return media != boxes.end() && media + 1 != boxes.end();
}

} // namespace fragments

// A recorder killed once its first fragment is out leaves a movie that a reader we did not write
// plays, picture and sound, up to within a few seconds of the kill, once remuxed.
TEST(FragmentedRecording, aKilledRecordingRemuxesIntoAMovieOfAllButItsLastSeconds)
{
    TemporaryFolder folder;
    for (const auto delay : {2000ms, 3500ms}) {
        SCOPED_TRACE(std::to_string(delay.count()) + " ms");
        const auto killed = folder.path() / ("killed-" + std::to_string(delay.count()) + ".mp4");
        const auto movie = folder.path() / ("movie-" + std::to_string(delay.count()) + ".mp4");
        KilledWriter writer([&] { fragments::recordUntilKilled(killed); });
        ASSERT_TRUE(writer.waitUntilStarted(60s));
        const auto started = std::chrono::steady_clock::now();
        // A loaded machine may take longer than the delay to get the first fragment out; the
        // kill comes once it is, and no sooner than the delay after the start.
        const auto patience = started + 60s;
        while (!fragments::holdsAWholeFragment(killed) &&
               std::chrono::steady_clock::now() < patience) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(fragments::holdsAWholeFragment(killed)) << "no fragment came out";
        ASSERT_EQ(writer.killAfter(delay), KilledWriter::End::killed);
        const double killedAfter =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        platform::media::remuxIntoPlainMovie(killed, movie);
        const auto probed = probe::probeMovie(movie);
        ASSERT_TRUE(probed);
        ASSERT_NE(probed->firstStream("video"), nullptr);
        ASSERT_NE(probed->firstStream("audio"), nullptr);
        EXPECT_GT(probed->firstStream("video")->frameCount, 0);
        EXPECT_GE(probed->durationSeconds, killedAfter - 3.0);
        EXPECT_LE(probed->durationSeconds, killedAfter + 0.2);
        const auto boxes = fragments::topLevelBoxes(movie);
        EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 0) << "not fragmented";
    }
}

// A recording that ends normally is remuxed whole: every frame, with the index in front.
TEST(FragmentedRecording, aFinishedRecordingRemuxesWholeWithItsIndexInFront)
{
    const auto picture = greyPicture(160, 100, 60);
    TemporaryFolder folder;
    const auto file = folder.path() / "fragmented.mp4";
    {
        ManualClock clock;
        ScreenRecorder recorder(file, unhurriedRecording(), clock);
        for (int frame = 0; frame < 75; ++frame) {
            recorder.appendFrame(recordedFramePixels(picture, 160, 100));
            const auto tone =
                probe::sineWave(440.0, 44100.0, std::size_t(frame) * 1470, 1470, 0.3f);
            recorder.appendGameAudio(tone, tone);
            clock.advance(std::chrono::microseconds(33'334));
        }
        recorder.finish();
    }
    const auto fragmentedBoxes = fragments::topLevelBoxes(file);
    EXPECT_GE(std::count(fragmentedBoxes.begin(), fragmentedBoxes.end(), "moof"), 2);

    const auto plain = folder.path() / "plain.mp4";
    platform::media::remuxIntoPlainMovie(file, plain);
    const auto boxes = fragments::topLevelBoxes(plain);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    EXPECT_LT(moov, mdat) << "the index comes before the samples";
    const auto before = probe::probeMovie(file);
    const auto after = probe::probeMovie(plain);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->firstStream("video")->frameCount, before->firstStream("video")->frameCount);
    EXPECT_EQ(after->firstStream("video")->frameCount, 75);
    EXPECT_NEAR(after->durationSeconds, 2.5, 0.05);
    EXPECT_EQ(after->firstStream("audio")->frameCount, before->firstStream("audio")->frameCount);
}

TEST(FragmentedRecording, remuxRefusesAFileWithoutAWholeSample)
{
    TemporaryFolder folder;
    const auto garbage = folder.path() / "garbage.mp4";
    platform::writeFileAtomically(garbage, std::string_view("\0\0\0\x10moovgarbage", 16));
    EXPECT_THROW(platform::media::remuxIntoPlainMovie(garbage, folder.path() / "out.mp4"),
                 platform::media::MediaError);
    EXPECT_THROW(
        platform::media::remuxIntoPlainMovie(folder.path() / "none.mp4", folder.path() / "out.mp4"),
        platform::media::MediaError);
}

} // namespace
