#include "TallowickCreatorStudio/CreatorStudio/WindowScreenRecorder.h"

#include "MovieProbe.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <numbers>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace media = platform::media;
namespace probe = platform::media::testing;

constexpr std::uint32_t windowWidth = 320;
constexpr std::uint32_t windowHeight = 200;

// What SDL's disk driver hands the engine as microphone input: 32-bit float mono at the mix
// rate, a steady tone.
void writeMicrophoneInput(const std::filesystem::path& file, double seconds)
{
    const auto count = static_cast<std::size_t>(seconds * 44100.0);
    std::vector<float> samples(count);
    for (std::size_t index = 0; index < count; ++index) {
        samples[index] =
            0.5f *
            static_cast<float>(std::sin(2.0 * std::numbers::pi * 700.0 * double(index) / 44100.0));
    }
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * sizeof(float)));
}

class WindowRecording : public ::testing::Test {
protected:
    WindowRecording() { writeMicrophoneInput(m_folder.path() / "microphone.raw", 10.0); }

    TemporaryFolder m_folder;
    ScopedEnvironment m_driver{"SDL_AUDIODRIVER", "disk"};
    ScopedEnvironment m_output{"SDL_DISKAUDIOFILE", (m_folder.path() / "speakers.raw").c_str()};
    ScopedEnvironment m_input{"SDL_DISKAUDIOFILEIN", (m_folder.path() / "microphone.raw").c_str()};
    std::vector<std::uint8_t> m_frame =
        std::vector<std::uint8_t>(std::size_t{windowWidth} * windowHeight * 4, 120);

    media::FramePixels framePixels() const
    {
        return media::FramePixels{.bytes = m_frame,
                                  .width = windowWidth,
                                  .height = windowHeight,
                                  .bytesPerRow = windowWidth * 4,
                                  .layout = media::PixelLayout::rgba};
    }
};

// The window's frames, the engine's mix and the microphone captured through SDL end up in one
// movie as long as the recording, under the name given at the stop.
TEST_F(WindowRecording, recordsFramesGameMixAndMicrophoneThroughSDL)
{
    auto engine = std::make_shared<platform::audio::AudioEngine>();
    engine->inputNode();
    ASSERT_TRUE(engine->start());
    WindowScreenRecorder recorder(
        engine, WindowScreenRecorder::Options{.settings = {}, .workingFolder = [this] {
                                                  return m_folder.path();
                                              }});
    ASSERT_TRUE(recorder.isAvailable());
    // A frame drawn before the start sets the movie's size.
    EXPECT_EQ(recorder.appendWindowFrame(framePixels()), media::FrameOutcome::refused);

    recorder.setMicrophoneEnabled(true);
    std::optional<std::string> startError = "not called";
    const auto started = std::chrono::steady_clock::now();
    recorder.startRecording([&](const std::optional<std::string>& error) { startError = error; });
    ASSERT_EQ(startError, std::nullopt);
    std::optional<std::string> secondStart;
    recorder.startRecording([&](const std::optional<std::string>& error) { secondStart = error; });
    EXPECT_EQ(secondStart, "A recording is already running");

    // A window drawing at up to 60 frames a second for two seconds; under load it draws fewer.
    int queued = 0;
    while (std::chrono::steady_clock::now() - started < 2s) {
        queued += recorder.appendWindowFrame(framePixels()) == media::FrameOutcome::queued ? 1 : 0;
        std::this_thread::sleep_for(16ms);
    }
    const auto output = m_folder.path() / "Ur_CreatorRec_1767139200.mp4";
    std::promise<std::optional<std::string>> saved;
    const auto stopped = std::chrono::steady_clock::now();
    recorder.stopRecording(
        output, [&](const std::optional<std::string>& error) { saved.set_value(error); });
    const double recordedSeconds = std::chrono::duration<double>(stopped - started).count();
    auto result = saved.get_future();
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    ASSERT_EQ(result.get(), std::nullopt);
    engine->stop();
    EXPECT_GT(queued, 0);

    const auto movie = probe::probeMovie(output);
    ASSERT_TRUE(movie);
    const probe::ProbedStream* video = movie->firstStream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "h264");
    EXPECT_EQ(video->width, static_cast<int>(windowWidth));
    EXPECT_EQ(video->height, static_cast<int>(windowHeight));
    // Every frame handed over is in the movie; the last may be repeated to reach the end.
    EXPECT_GE(video->frameCount, queued);
    EXPECT_LE(video->frameCount, queued + 1);
    // The picture lasts as long as the recording, within one frame period.
    EXPECT_NEAR(video->durationSeconds, recordedSeconds, 1.0 / 30.0);
    const probe::ProbedStream* sound = movie->firstStream("audio");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->codecName, "aac");
    EXPECT_EQ(sound->channelCount, 2);
    EXPECT_NEAR(sound->durationSeconds, recordedSeconds, 0.1);

    // The microphone's tone, heard through the game's silent mix.
    const auto samples = probe::decodeAudioMono(output, 44100);
    ASSERT_GT(samples.size(), 44100u);
    EXPECT_GT(probe::rootMeanSquare(std::span(samples).subspan(22050, 44100)), 0.1);

    // Only the finished movie is left beside the disk driver's files.
    EXPECT_FALSE(std::filesystem::exists(m_folder.path() / ".TallowickRecording.partial.mp4"));
    std::optional<std::string> idleStop;
    recorder.stopRecording(output,
                           [&](const std::optional<std::string>& error) { idleStop = error; });
    EXPECT_EQ(idleStop, "No recording is running");
}

TEST_F(WindowRecording, withoutAnEngineTheMovieHasNoSound)
{
    WindowScreenRecorder recorder(
        nullptr, WindowScreenRecorder::Options{.settings = {}, .workingFolder = [this] {
                                                   return m_folder.path();
                                               }});
    std::optional<std::string> startError = "not called";
    recorder.startRecording([&](const std::optional<std::string>& error) { startError = error; });
    ASSERT_EQ(startError, std::nullopt);
    EXPECT_EQ(recorder.appendWindowFrame(framePixels()), media::FrameOutcome::queued);
    const auto output = m_folder.path() / "silent.mp4";
    std::promise<std::optional<std::string>> saved;
    recorder.stopRecording(
        output, [&](const std::optional<std::string>& error) { saved.set_value(error); });
    auto result = saved.get_future();
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    ASSERT_EQ(result.get(), std::nullopt);
    const auto movie = probe::probeMovie(output);
    ASSERT_TRUE(movie);
    ASSERT_NE(movie->firstStream("video"), nullptr);
    // The default size: no frame had been seen before the start.
    EXPECT_EQ(movie->firstStream("video")->width, 1280);
    EXPECT_EQ(movie->firstStream("audio"), nullptr);
}

} // namespace
