/*
 * Runs AudioEngine against real SDL audio drivers. The drivers are the environment's dummy driver,
 * a driver name that opens no device, and ALSA with its error output captured. Each test listens
 * through a tap into a TapRecorder and waits, with a timeout, for enough frames, because the
 * device pulls the mix on its own thread. The last test checks that an engine can still be
 * destroyed after SDL_Quit.
 */
#include "platform/audio/AudioEngine.h"

#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <mutex>
#include <string>
#include <vector>

using namespace platform::audio;

namespace {

// Collects what a tap delivers on the audio thread until enough frames have arrived.
class TapRecorder {
public:
    AudioNodeTapBlock block()
    {
        // Runs on the audio thread; copies channel 0 up to frameLength, records the block's length
        // and time, and wakes the waiting test.
        return [this](const std::shared_ptr<AudioPCMBuffer>& buffer, std::int64_t sampleTime) {
            std::lock_guard lock(m_mutex);
            const auto samples = buffer->floatChannelData(0).first(buffer->frameLength());
            m_samples.insert(m_samples.end(), samples.begin(), samples.end());
            m_blockLengths.push_back(buffer->frameLength());
            m_sampleTimes.push_back(sampleTime);
            m_changed.notify_all();
        };
    }

    bool waitForFrames(std::size_t frames)
    {
        std::unique_lock lock(m_mutex);
        // Returns false after 60 seconds, so a device that never pulls fails the test instead of
        // hanging it.
        return m_changed.wait_for(lock, std::chrono::seconds(60),
                                  [&] { return m_samples.size() >= frames; });
    }

    std::vector<float> samples()
    {
        std::lock_guard lock(m_mutex);
        // Returned as copies made under the lock, so the audio thread cannot change them while the
        // test reads.
        return m_samples;
    }
    std::vector<std::uint32_t> blockLengths()
    {
        std::lock_guard lock(m_mutex);
        return m_blockLengths;
    }
    std::vector<std::int64_t> sampleTimes()
    {
        std::lock_guard lock(m_mutex);
        return m_sampleTimes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<float> m_samples;
    std::vector<std::uint32_t> m_blockLengths;
    std::vector<std::int64_t> m_sampleTimes;
};

} // namespace

TEST(AudioEngineDevice, TestsRunOnTheDummyDriverInTestMode)
{
    // Both entries of the test environment must reach the test: the build passes several.
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    // ASSERT, not EXPECT, so a null pointer never reaches EXPECT_STREQ.
    ASSERT_NE(driver, nullptr);
    EXPECT_STREQ(driver, "dummy");
    const char* testMode = std::getenv("IBCP_TEST_MODE");
    ASSERT_NE(testMode, nullptr);
    EXPECT_STREQ(testMode, "1");
}

TEST(AudioEngineDevice, MixerTapHearsWhatThePlayerSendsToTheDevice)
{
    AudioEngine engine;
    const auto player = std::make_shared<AudioPlayerNode>();
    ASSERT_TRUE(engine.attach(player));
    ASSERT_TRUE(engine.connect(player, engine.mainMixerNode(), AudioEngine::mixFormat()));
    TapRecorder recorder;
    // Blocks of 512 frames; nullopt takes the mixer's own format.
    ASSERT_TRUE(engine.mainMixerNode()->installTap(0, 512, std::nullopt, recorder.block()));
    ASSERT_TRUE(engine.start());
    EXPECT_TRUE(engine.isRunning());
    // A second start on a running engine still returns true.
    EXPECT_TRUE(engine.start()) << "starting a running engine changes nothing";

    auto buffer = AudioPCMBuffer::make(AudioEngine::mixFormat(), 2048);
    buffer->setFrameLength(2048);
    for (std::uint32_t frame = 0; frame < 2048; ++frame) {
        // Every sample is nonzero and distinct: 0.25 up to 0.25 + 2047/8192, just under 0.5.
        buffer->floatChannelData(0)[frame] = 0.25f + static_cast<float>(frame) / 8192.0f;
    }
    player->scheduleBuffer(buffer);
    player->play();

    // 8192 frames is four buffers' worth, leaving room for the silence the device plays before
    // play() takes effect.
    ASSERT_TRUE(recorder.waitForFrames(8192)) << "the device did not pull the mix";
    const std::vector<float> heard = recorder.samples();
    // Frames before play are silent, so the first nonzero sample is the buffer's first frame.
    const auto first = std::find_if(heard.begin(), heard.end(), [](float s) { return s != 0; });
    ASSERT_NE(first, heard.end());
    // 2049 = the buffer's 2048 frames plus the one after it.
    ASSERT_GE(heard.end() - first, 2049);
    for (std::uint32_t frame = 0; frame < 2048; ++frame) {
        // Exact equality holds because the rates match and the values lie inside the mixer's clamp
        // range.
        ASSERT_EQ(first[frame], buffer->floatChannelData(0)[frame]) << frame;
    }
    // A one-shot buffer is followed by silence.
    EXPECT_EQ(first[2048], 0.0f);

    engine.stop();
    EXPECT_FALSE(engine.isRunning());
    // Stopping the engine also stops its players.
    EXPECT_FALSE(player->isPlaying());
}

TEST(AudioEngineDevice, MicrophoneTapDeliversBlocksOfTheRequestedSize)
{
    AudioEngine engine;
    const auto& input = engine.inputNode();
    const auto format = input->outputFormat(0);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->sampleRate, 44100.0);
    EXPECT_EQ(format->channelCount, 1u);
    // A format other than the input node's own is refused.
    EXPECT_FALSE(input->installTap(0, 1024, AudioEngine::mixFormat(), [](auto&&, auto) {}))
        << "the tap gets the microphone's own format";

    TapRecorder recorder;
    ASSERT_TRUE(input->installTap(0, 1024, std::nullopt, recorder.block()));
    ASSERT_TRUE(engine.start());
    // Three blocks of 1024 frames.
    ASSERT_TRUE(recorder.waitForFrames(3 * 1024)) << "no captured audio arrived";
    engine.stop();
    input->removeTap(0);

    const auto lengths = recorder.blockLengths();
    const auto times = recorder.sampleTimes();
    ASSERT_GE(lengths.size(), 3u);
    for (std::size_t index = 0; index < lengths.size(); ++index) {
        EXPECT_EQ(lengths[index], 1024u);
        // Times are 0, 1024, 2048…, because the node's sample count starts at 0 and grows by each
        // render's frames.
        EXPECT_EQ(times[index], static_cast<std::int64_t>(index) * 1024);
    }
    // The dummy driver captures silence.
    for (const float sample : recorder.samples()) {
        ASSERT_EQ(sample, 0.0f);
    }
}

// A recording asks for the microphone of an engine that has played the game's sound all along.
TEST(AudioEngineDevice, AMicrophoneAskedForWhileRunningCapturesAtOnce)
{
    AudioEngine engine;
    ASSERT_TRUE(engine.start());
    TapRecorder recorder;
    // A tap installed after start still receives captured audio.
    ASSERT_TRUE(engine.inputNode()->installTap(0, 1024, std::nullopt, recorder.block()));
    EXPECT_TRUE(recorder.waitForFrames(2 * 1024)) << "no captured audio before a restart";
    engine.stop();
    engine.inputNode()->removeTap(0);
}

// A machine without a sound device: the engine still makes its mix, at the pace a device would
// pull it, for the taps that listen to it (a screen recording's), and plays it to nowhere.
TEST(AudioEngineDevice, WithoutADeviceTheMixIsStillMadeAtTheDevicePace)
{
    // A driver name SDL cannot open, so output falls back to the paced thread.
    const ScopedEnvironment noDriver("SDL_AUDIODRIVER", "no-such-driver");
    AudioEngine engine;
    const auto player = std::make_shared<AudioPlayerNode>();
    ASSERT_TRUE(engine.attach(player));
    ASSERT_TRUE(engine.connect(player, engine.mainMixerNode(), AudioEngine::mixFormat()));
    TapRecorder recorder;
    ASSERT_TRUE(engine.mainMixerNode()->installTap(0, 512, std::nullopt, recorder.block()));
    ASSERT_TRUE(engine.start());
    auto buffer = AudioPCMBuffer::make(AudioEngine::mixFormat(), 4410);
    buffer->setFrameLength(4410);
    // Only the left channel is filled; the recorder reads channel 0.
    std::fill_n(buffer->floatChannelData(0).begin(), 4410, 0.5f);
    // Looping, so the sound lasts however long the wait takes.
    player->scheduleBuffer(buffer, AudioPlayerNodeBufferOptions::loops);
    const auto started = std::chrono::steady_clock::now();
    player->play();
    EXPECT_TRUE(player->isPlaying());

    // Half a second of sound, heard in about half a second.
    ASSERT_TRUE(recorder.waitForFrames(22050)) << "nothing pulled the mix";
    // 22050 frames at 44100 Hz is half a second; the paced thread sleeps a period per block, so a
    // mix running freely would finish far below 0.4 s.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GT(seconds, 0.4) << "the mix ran ahead of the clock";
    const std::vector<float> heard = recorder.samples();
    // More than half of the frames must carry the buffer's 0.5; the rest allows for silence before
    // play.
    EXPECT_GT(std::count(heard.begin(), heard.end(), 0.5f), 11025);
    engine.stop();
    EXPECT_FALSE(player->isPlaying());
}

// The sound libraries' complaints about a card that is not there (ALSA prints one for each
// device it fails to open) stay off standard error.
TEST(AudioEngineDevice, AMissingSoundCardPrintsNothing)
{
    // Forces ALSA, whose error output the engine must keep quiet.
    const ScopedEnvironment alsa("SDL_AUDIODRIVER", "alsa");
    const TemporaryFolder folder;
    const std::filesystem::path printed = folder.path() / "stderr.txt";
    // Flushed first, so earlier buffered output does not end up in the file.
    std::fflush(stderr);
    // Keeps the real standard error to restore, then points descriptor 2 at the file.
    const int standardError = ::dup(2);
    const int capture = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(capture, 0);
    ::dup2(capture, 2);
    {
        AudioEngine engine;
        // Asks for the input node, so a capture device is opened too.
        engine.inputNode();
        engine.start();
        engine.stop();
    }
    // Flushed again so anything still buffered lands in the file before descriptor 2 is restored.
    std::fflush(stderr);
    ::dup2(standardError, 2);
    ::close(standardError);
    ::close(capture);
    // An empty file means nothing was printed while the engine opened and closed its devices.
    EXPECT_EQ(std::filesystem::file_size(printed), 0u);
}

TEST(AudioEngineDevice, OutlivesSDLShuttingDownFirst)
{
    auto engine = std::make_unique<AudioEngine>();
    const auto player = std::make_shared<AudioPlayerNode>();
    engine->attach(player);
    engine->connect(player, engine->mainMixerNode(), AudioEngine::mixFormat());
    engine->inputNode();
    ASSERT_TRUE(engine->start());
    // The application quits SDL at the end of main, before process-wide engines go.
    SDL_Quit();
    // The device destructors find SDL's audio subsystem already shut down and skip closing.
    engine.reset();
}
