#include "TallowickCreatorStudio/CreatorStudio/WindowScreenRecorder.h"

#include "platform/audio/AudioPlayerNode.h"

#include "KilledWriter.h"
#include "MovieProbe.h"
#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <future>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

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
        [engine] { return std::vector{engine}; },
        WindowScreenRecorder::Options{.settings = {},
                                      .workingFolder = [this] { return m_folder.path(); },
                                      .frameSource = {}});
    ASSERT_TRUE(recorder.isAvailable());
    // A frame drawn before the start sets the movie's size.
    EXPECT_EQ(recorder.appendWindowFrame(framePixels()), media::FrameOutcome::refused);

    recorder.setMicrophoneEnabled(true);
    std::optional<std::string> startError = "not called";
    // The recording's clock starts once its movie is open, somewhere inside the call; a loaded
    // machine may stop this thread for a while on either side of that moment, so the length of
    // the recording is known only between the inner and the outer moments taken around the
    // calls.
    const auto startCalled = std::chrono::steady_clock::now();
    recorder.startRecording([&](const std::optional<std::string>& error) { startError = error; });
    const auto started = std::chrono::steady_clock::now();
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
    const auto stopCalled = std::chrono::steady_clock::now();
    recorder.stopRecording(output, [&](const std::optional<std::string>& error,
                                       const std::filesystem::path&) { saved.set_value(error); });
    const auto stopped = std::chrono::steady_clock::now();
    const double recordedAtLeast = std::chrono::duration<double>(stopCalled - started).count();
    const double recordedAtMost = std::chrono::duration<double>(stopped - startCalled).count();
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
    EXPECT_GE(video->durationSeconds, recordedAtLeast - 1.0 / 30.0);
    EXPECT_LE(video->durationSeconds, recordedAtMost + 1.0 / 30.0);
    const probe::ProbedStream* sound = movie->firstStream("audio");
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->codecName, "aac");
    EXPECT_EQ(sound->channelCount, 2);
    EXPECT_GE(sound->durationSeconds, recordedAtLeast - 0.1);
    EXPECT_LE(sound->durationSeconds, recordedAtMost + 0.1);

    // The microphone's tone, heard through the game's silent mix.
    const auto samples = probe::decodeAudioMono(output, 44100);
    ASSERT_GT(samples.size(), 44100u);
    EXPECT_GT(probe::rootMeanSquare(std::span(samples).subspan(22050, 44100)), 0.1);

    // Only the finished movie is left beside the disk driver's files.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".TallowickRecording"))
            << entry.path();
    }
    std::optional<std::string> idleStop;
    recorder.stopRecording(output, [&](const std::optional<std::string>& error,
                                       const std::filesystem::path&) { idleStop = error; });
    EXPECT_EQ(idleStop, "No recording is running");
}

TEST_F(WindowRecording, withoutAnEngineTheMovieHasNoSound)
{
    WindowScreenRecorder recorder(
        nullptr, WindowScreenRecorder::Options{.settings = {},
                                               .workingFolder = [this] { return m_folder.path(); },
                                               .frameSource = {}});
    std::optional<std::string> startError = "not called";
    recorder.startRecording([&](const std::optional<std::string>& error) { startError = error; });
    ASSERT_EQ(startError, std::nullopt);
    EXPECT_EQ(recorder.appendWindowFrame(framePixels()), media::FrameOutcome::queued);
    const auto output = m_folder.path() / "silent.mp4";
    std::promise<std::optional<std::string>> saved;
    recorder.stopRecording(output, [&](const std::optional<std::string>& error,
                                       const std::filesystem::path&) { saved.set_value(error); });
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

// The renderer's tap as the recorder sees it: frames in the swapchain's blue, green, red,
// alpha order, handed over from a thread of its own about 60 times a second while a sink is set.
// The left half of the window is orange, the right half teal.
class FakeWindowTap final : public WindowScreenRecorder::FrameSource {
public:
    static constexpr std::uint32_t width = 240;
    static constexpr std::uint32_t height = 136;

    FakeWindowTap()
        : m_pixels(std::size_t{width} * height * 4)
    {
        for (std::size_t pixel = 0; pixel < std::size_t{width} * height; ++pixel) {
            const bool left = pixel % width < width / 2;
            const std::array<std::uint8_t, 4> bgra =
                left ? std::array<std::uint8_t, 4>{20, 140, 250, 255}
                     : std::array<std::uint8_t, 4>{170, 160, 10, 255};
            std::copy(bgra.begin(), bgra.end(), m_pixels.begin() + pixel * 4);
        }
    }

    Size frameSize() const override { return {width, height}; }

    void setSink(Sink sink) override
    {
        const std::lock_guard lock(m_mutex);
        m_sink = std::move(sink);
        m_hasSink = static_cast<bool>(m_sink);
    }

    bool hasSink() const { return m_hasSink; }

    // False when fewer than count frames went to a sink within the patience.
    bool waitForFramesHandedOver(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_handedOverChanged.wait_for(lock, 60s, [&] { return m_handedOver >= count; });
    }

private:
    void run(const std::stop_token& stopToken)
    {
        while (!stopToken.stop_requested()) {
            {
                const std::lock_guard lock(m_mutex);
                if (m_sink) {
                    m_sink(media::FramePixels{.bytes = m_pixels,
                                              .width = width,
                                              .height = height,
                                              .bytesPerRow = width * 4,
                                              .layout = media::PixelLayout::bgra});
                    ++m_handedOver;
                    m_handedOverChanged.notify_all();
                }
            }
            std::this_thread::sleep_for(16ms);
        }
    }

    std::vector<std::uint8_t> m_pixels;
    // Held while the sink runs, so that replacing it waits for a frame being handed over.
    std::mutex m_mutex;
    std::condition_variable m_handedOverChanged;
    Sink m_sink;
    std::atomic<bool> m_hasSink = false;
    int m_handedOver = 0;
    std::jthread m_thread{[this](const std::stop_token& stopToken) {
        run(stopToken);
    }};
};

// The recording is fed by the tap from its start to its stop only, at the window's size, and
// the movie shows the window's picture in its own colours.
TEST_F(WindowRecording, recordsTheTappedWindowFramesWhileRecording)
{
    const auto tap = std::make_shared<FakeWindowTap>();
    WindowScreenRecorder recorder(
        nullptr, WindowScreenRecorder::Options{.settings = {},
                                               .workingFolder = [this] { return m_folder.path(); },
                                               .frameSource = tap});
    EXPECT_FALSE(tap->hasSink()) << "nothing is copied while nothing is recorded";
    std::optional<std::string> startError = "not called";
    recorder.startRecording([&](const std::optional<std::string>& error) { startError = error; });
    ASSERT_EQ(startError, std::nullopt);
    EXPECT_TRUE(tap->hasSink());
    ASSERT_TRUE(tap->waitForFramesHandedOver(12));
    const auto output = m_folder.path() / "tapped.mp4";
    std::promise<std::optional<std::string>> saved;
    recorder.stopRecording(output, [&](const std::optional<std::string>& error,
                                       const std::filesystem::path&) { saved.set_value(error); });
    EXPECT_FALSE(tap->hasSink());
    auto result = saved.get_future();
    ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
    ASSERT_EQ(result.get(), std::nullopt);

    const auto movie = probe::probeMovie(output);
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->streams.size(), 1u);
    const probe::ProbedStream* video = movie->firstStream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "h264");
    EXPECT_EQ(video->width, static_cast<int>(FakeWindowTap::width));
    EXPECT_EQ(video->height, static_cast<int>(FakeWindowTap::height));
    EXPECT_GT(video->frameCount, 1);
    const std::vector<std::uint8_t> rgb = probe::decodeVideoFrameRGB(output, 1);
    ASSERT_EQ(rgb.size(), std::size_t{FakeWindowTap::width} * FakeWindowTap::height * 3);
    const auto colorAt = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t offset = (std::size_t{y} * FakeWindowTap::width + x) * 3;
        return std::array<int, 3>{rgb[offset], rgb[offset + 1], rgb[offset + 2]};
    };
    const std::vector<std::pair<std::array<int, 3>, std::array<int, 3>>> probes = {
        {colorAt(60, 68), {250, 140, 20}},
        {colorAt(180, 68), {10, 160, 170}},
    };
    for (const auto& [found, drawn] : probes) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(found[channel], drawn[channel], 12) << "channel " << channel;
        }
    }
}

// Stops the recording into `output` and waits for the movie to be saved: the saver's error,
// or "not saved" when it did not finish in time.
std::optional<std::string> stopAndSave(WindowScreenRecorder& recorder,
                                       const std::filesystem::path& output)
{
    std::promise<std::optional<std::string>> saved;
    recorder.stopRecording(output, [&](const std::optional<std::string>& error,
                                       const std::filesystem::path&) { saved.set_value(error); });
    auto result = saved.get_future();
    if (result.wait_for(60s) != std::future_status::ready) {
        return "not saved";
    }
    return result.get();
}

// An engine playing one steady tone on a loop, as the cue synthesiser and the music play
// theirs on engines of their own. SDL's dummy driver opens one output only, so a second engine
// is pulled here at the pace of the clock, as its device would pull it.
class ToneEngine {
public:
    enum class Output { sdlDevice, pacedHere };
    static constexpr float amplitude = 0.3f;

    ToneEngine(double frequency, Output output)
        : m_output(output)
    {
        const auto format = platform::audio::AudioFormat::standard(44100.0, 1);
        const auto buffer = platform::audio::AudioPCMBuffer::make(*format, 44100);
        buffer->setFrameLength(44100);
        // A whole number of periods in a second, so that the loop has no seam.
        const std::vector<float> tone = probe::sineWave(frequency, 44100.0, 0, 44100, amplitude);
        std::copy(tone.begin(), tone.end(), buffer->floatChannelData(0).begin());
        m_tone = buffer;
        m_engine->attach(m_player);
        m_engine->connect(m_player, m_engine->mainMixerNode(), *format);
    }

    const std::shared_ptr<platform::audio::AudioEngine>& engine() const { return m_engine; }

    bool play()
    {
        if (m_output == Output::pacedHere && !m_engine->enableManualRenderingMode(blockFrames)) {
            return false;
        }
        if (!m_engine->start()) {
            return false;
        }
        m_player->scheduleBuffer(m_tone, platform::audio::AudioPlayerNodeBufferOptions::loops);
        m_player->play();
        if (m_output == Output::pacedHere) {
            m_pace = std::jthread([this](const std::stop_token& stopToken) { pace(stopToken); });
        }
        return m_player->isPlaying();
    }

private:
    static constexpr std::uint32_t blockFrames = 512;

    void pace(const std::stop_token& stopToken)
    {
        const auto buffer = platform::audio::AudioPCMBuffer::make(
            platform::audio::AudioEngine::mixFormat(), blockFrames);
        const auto started = std::chrono::steady_clock::now();
        std::int64_t rendered = 0;
        while (!stopToken.stop_requested()) {
            const double due =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() *
                44100.0;
            while (double(rendered + blockFrames) <= due &&
                   m_engine->renderOffline(blockFrames, *buffer)) {
                rendered += blockFrames;
            }
            std::this_thread::sleep_for(5ms);
        }
    }

    const Output m_output;
    std::shared_ptr<platform::audio::AudioEngine> m_engine =
        std::make_shared<platform::audio::AudioEngine>();
    std::shared_ptr<platform::audio::AudioPlayerNode> m_player =
        std::make_shared<platform::audio::AudioPlayerNode>();
    std::shared_ptr<const platform::audio::AudioPCMBuffer> m_tone;
    // Stopped before the engine goes.
    std::jthread m_pace;
};

// The amplitude (1 for full scale) of the tone at `frequency` in the decoded samples from
// `from` to `to` seconds: one bin of a discrete Fourier transform.
double toneLevel(std::span<const std::int16_t> samples, double frequency, double from, double to)
{
    const auto first = static_cast<std::size_t>(from * 44100.0);
    const auto end = std::min(samples.size(), static_cast<std::size_t>(to * 44100.0));
    if (end <= first) {
        return 0.0;
    }
    const double step = 2.0 * std::numbers::pi * frequency / 44100.0;
    double real = 0.0;
    double imaginary = 0.0;
    for (std::size_t index = first; index < end; ++index) {
        const double sample = samples[index] / 32768.0;
        real += sample * std::cos(step * double(index));
        imaginary -= sample * std::sin(step * double(index));
    }
    return 2.0 * std::hypot(real, imaginary) / double(end - first);
}

class GameSoundRecording : public ::testing::Test {
protected:
    // One small frame, so that the movie has a picture beside its sound.
    static void appendGrayFrame(WindowScreenRecorder& recorder)
    {
        const std::vector<std::uint8_t> gray(std::size_t{64} * 64 * 4, 90);
        recorder.appendWindowFrame(media::FramePixels{.bytes = gray,
                                                      .width = 64,
                                                      .height = 64,
                                                      .bytesPerRow = 64 * 4,
                                                      .layout = media::PixelLayout::rgba});
    }

    TemporaryFolder m_folder;
    ScopedEnvironment m_driver{"SDL_AUDIODRIVER", "dummy"};
};

// A machine without a sound device: the mix is made all the same, and the recording carries it.
// The tone's level is 0.21 of full scale (-13.5 dBFS); silence, which such a recording held
// before, measures about -90 dBFS; the floor is 0.1 (-20 dBFS).
TEST_F(GameSoundRecording, aRecordingWithoutASoundDeviceCarriesTheGamesSound)
{
    const ScopedEnvironment noDevice("SDL_AUDIODRIVER", "no-such-driver");
    ToneEngine cues(440.0, ToneEngine::Output::sdlDevice);
    ASSERT_TRUE(cues.play());
    WindowScreenRecorder recorder(
        [&] { return std::vector{cues.engine()}; },
        WindowScreenRecorder::Options{.settings = {},
                                      .workingFolder = [this] { return m_folder.path(); },
                                      .frameSource = {}});
    std::optional<std::string> startError = "not called";
    recorder.startRecording([&](const std::optional<std::string>& error) { startError = error; });
    ASSERT_EQ(startError, std::nullopt);
    appendGrayFrame(recorder);
    // The length of the recording, not a wait for anything.
    std::this_thread::sleep_for(1500ms);
    const auto output = m_folder.path() / "no-device.mp4";
    ASSERT_EQ(stopAndSave(recorder, output), std::nullopt);

    const auto samples = probe::decodeAudioMono(output, 44100);
    ASSERT_GT(samples.size(), std::size_t{44100});
    const double level = probe::rootMeanSquare(std::span(samples).subspan(22050, 22050));
    RecordProperty("rootMeanSquare", std::to_string(level));
    EXPECT_GT(level, 0.1);
}

// The game's sound is the sum of every engine's mix, the cue synthesiser's and the music's,
// each heard from when it plays: the music's engine is made after the recorder and starts
// playing during the recording.
TEST_F(GameSoundRecording, recordsEveryEnginesMixFromWhenItPlays)
{
    constexpr double cueTone = 440.0;
    constexpr double musicTone = 1250.0;
    constexpr double neitherTone = 800.0;
    ToneEngine cues(cueTone, ToneEngine::Output::sdlDevice);
    ASSERT_TRUE(cues.play());
    std::shared_ptr<ToneEngine> music;
    WindowScreenRecorder recorder(
        [&] {
            std::vector engines{cues.engine()};
            if (music) {
                engines.push_back(music->engine());
            }
            return engines;
        },
        WindowScreenRecorder::Options{.settings = {},
                                      .workingFolder = [this] { return m_folder.path(); },
                                      .frameSource = {}});
    music = std::make_shared<ToneEngine>(musicTone, ToneEngine::Output::pacedHere);

    std::optional<std::string> startError = "not called";
    recorder.startRecording([&](const std::optional<std::string>& error) { startError = error; });
    ASSERT_EQ(startError, std::nullopt);
    // The movie's time starts once its file is open, which the first recording of a process
    // may take a while to reach (it loads the encoders then).
    const auto started = std::chrono::steady_clock::now();
    appendGrayFrame(recorder);
    std::this_thread::sleep_until(started + 1s);
    const double musicStart =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(music->play());
    std::this_thread::sleep_for(1200ms);
    const auto output = m_folder.path() / "mixed.mp4";
    ASSERT_EQ(stopAndSave(recorder, output), std::nullopt);

    const auto movie = probe::probeMovie(output);
    ASSERT_TRUE(movie);
    ASSERT_NE(movie->firstStream("audio"), nullptr);
    EXPECT_EQ(movie->firstStream("audio")->codecName, "aac");
    const auto samples = probe::decodeAudioMono(output, 44100);
    struct Heard {
        const char* moment;
        double from;
        double to;
        bool cues;
        bool music;
    };
    const Heard moments[] = {
        {"before the music", 0.2, musicStart - 0.1, true, false},
        {"with the music", musicStart + 0.3, musicStart + 1.0, true, true},
    };
    for (const Heard& heard : moments) {
        SCOPED_TRACE(heard.moment);
        const std::pair<double, bool> tones[] = {
            {cueTone, heard.cues}, {musicTone, heard.music}, {neitherTone, false}};
        for (const auto& [frequency, played] : tones) {
            const double level = toneLevel(samples, frequency, heard.from, heard.to);
            if (played) {
                EXPECT_GT(level, ToneEngine::amplitude / 3) << frequency << " Hz";
            } else {
                EXPECT_LT(level, 0.03) << frequency << " Hz";
            }
        }
    }
}

// A recording session as the application runs one, killed at a moment of the test's choosing:
// the window's frames at 30 a second and a game mix, until the process dies.
[[noreturn]] void recordUntilKilled(const std::filesystem::path& folder)
{
    ToneEngine game(440.0, ToneEngine::Output::pacedHere);
    if (!game.play()) {
        throw std::runtime_error("the game's engine does not play");
    }
    WindowScreenRecorder recorder(
        [&game] { return std::vector{game.engine()}; },
        WindowScreenRecorder::Options{
            .settings = {}, .workingFolder = [folder] { return folder; }, .frameSource = {}});
    const std::vector<std::uint8_t> pixels(std::size_t{windowWidth} * windowHeight * 4, 90);
    const media::FramePixels frame{.bytes = pixels,
                                   .width = windowWidth,
                                   .height = windowHeight,
                                   .bytesPerRow = windowWidth * 4,
                                   .layout = media::PixelLayout::rgba};
    recorder.appendWindowFrame(frame);
    std::optional<std::string> startError = "not called";
    recorder.startRecording([&](const std::optional<std::string>& error) { startError = error; });
    if (startError) {
        throw std::runtime_error(*startError);
    }
    const auto start = std::chrono::steady_clock::now();
    for (int index = 1;; ++index) {
        recorder.appendWindowFrame(frame);
        std::this_thread::sleep_until(start + 33'333us * index);
    }
}

struct SavedTake {
    std::uintmax_t bytes = 0;
    double seconds = 0.0;
};

// Sessions killed at random moments while recording, each followed by the next start's
// clean-up: every kill leaves a movie, picture and sound, that a reader we did not write plays
// to within 3 s of the moment of the kill, the movies saved before stay as they were, and no
// temporary is left.
void killRecordingsAtRandom(int kills)
{
    TemporaryFolder folder;
    constexpr unsigned seed = 5401;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delays(2000, 6000);
    std::map<std::filesystem::path, SavedTake> saved;
    double largestLoss = 0.0;
    for (int kill = 0; kill < kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        KilledWriter session([&] { recordUntilKilled(folder.path()); });
        ASSERT_TRUE(session.waitUntilStarted(60s));
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(session.killAfter(std::chrono::milliseconds(delays(random))),
                  KilledWriter::End::killed);
        const double recordedAtMost =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        const std::vector<std::filesystem::path> movies =
            WindowScreenRecorder::saveKilledRecordings(folder.path());
        ASSERT_EQ(movies.size(), 1u);
        const auto movie = probe::probeMovie(movies.front());
        ASSERT_TRUE(movie);
        ASSERT_NE(movie->firstStream("video"), nullptr);
        ASSERT_NE(movie->firstStream("audio"), nullptr);
        EXPECT_EQ(movie->firstStream("video")->width, static_cast<int>(windowWidth));
        EXPECT_GE(movie->durationSeconds, recordedAtMost - 3.0);
        EXPECT_LE(movie->durationSeconds, recordedAtMost);
        largestLoss = std::max(largestLoss, recordedAtMost - movie->durationSeconds);
        EXPECT_FALSE(saved.contains(movies.front())) << "an earlier movie was replaced";

        for (const auto& [file, take] : saved) {
            const auto again = probe::probeMovie(file);
            ASSERT_TRUE(again) << file;
            EXPECT_EQ(std::filesystem::file_size(file), take.bytes) << file;
            EXPECT_EQ(again->durationSeconds, take.seconds) << file;
        }
        saved[movies.front()] = {std::filesystem::file_size(movies.front()),
                                 movie->durationSeconds};
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            EXPECT_TRUE(saved.contains(entry.path())) << entry.path() << " is left over";
        }
    }
    ::testing::Test::RecordProperty("largestLossSeconds", std::to_string(largestLoss));
}

TEST(KilledRecordings, theNextStartSavesEachKilledTake)
{
    killRecordingsAtRandom(3);
}

// The long run of the same, too long for CI: scripts/kill-recordings runs it.
TEST(KilledRecordings, DISABLED_fortyKilledTakes)
{
    killRecordingsAtRandom(40);
}

} // namespace
