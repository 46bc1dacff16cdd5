#include "platform/media/ScreenRecorder.h"

#include "MovieProbe.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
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
    RecordingSettings settings = smallRecording(160, 100);
    // Enough buffers that nothing is dropped however slowly the worker gets scheduled.
    settings.frameQueueCapacity = 80;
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

} // namespace
