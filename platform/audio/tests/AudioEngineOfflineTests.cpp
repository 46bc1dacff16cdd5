/*
 * Drives AudioEngine in manual rendering mode, where the test pulls the mix itself with
 * renderOffline in chunks of at most 64 frames. The tests cover playing, mixing, looping,
 * resampling, volume, the mixer tap, and the rules for attaching and rendering, using exact sample
 * values. Each test starts from a running engine with one player connected to the main mixer in
 * the mix format.
 */
#include "platform/audio/AudioEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace platform::audio;

namespace {

struct Rendered {
    std::vector<float> left;
    std::vector<float> right;
};

// A buffer whose left channel counts up from `first` in steps of `step` and whose right channel
// is the negated left channel, so every frame and side can be told apart.
std::shared_ptr<AudioPCMBuffer> makeRamp(std::uint32_t frames, float first, float step,
                                         double sampleRate = 44100.0, std::uint32_t channels = 2)
{
    // Dereferences standard's result; the callers pass only valid rates and channel counts.
    auto buffer = AudioPCMBuffer::make(*AudioFormat::standard(sampleRate, channels), frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        buffer->floatChannelData(0)[frame] = first + step * static_cast<float>(frame);
        if (channels > 1) {
            buffer->floatChannelData(1)[frame] = -(first + step * static_cast<float>(frame));
        }
    }
    return buffer;
}

class OfflineEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Manual rendering is enabled before start, since it is refused while the engine runs.
        ASSERT_TRUE(m_engine.enableManualRenderingMode(maximumFrames));
        ASSERT_TRUE(m_engine.attach(m_player));
        ASSERT_TRUE(m_engine.connect(m_player, m_engine.mainMixerNode(), AudioEngine::mixFormat()));
        ASSERT_TRUE(m_engine.start());
    }

    // Renders in chunks of at most the manual-rendering maximum, as a recorder would.
    Rendered render(std::uint32_t frames)
    {
        Rendered result;
        auto buffer = AudioPCMBuffer::make(m_engine.manualRenderingFormat(), maximumFrames);
        while (frames > 0) {
            // Example: 200 frames render as 64, 64, 64 and then 8.
            const std::uint32_t count = std::min(frames, maximumFrames);
            // A successful render sets the buffer's frameLength to the requested count.
            EXPECT_TRUE(m_engine.renderOffline(count, *buffer));
            EXPECT_EQ(buffer->frameLength(), count);
            result.left.insert(result.left.end(), buffer->floatChannelData(0).begin(),
                               buffer->floatChannelData(0).begin() + count);
            result.right.insert(result.right.end(), buffer->floatChannelData(1).begin(),
                                buffer->floatChannelData(1).begin() + count);
            frames -= count;
        }
        return result;
    }

    static constexpr std::uint32_t maximumFrames = 64;
    AudioEngine m_engine;
    std::shared_ptr<AudioPlayerNode> m_player = std::make_shared<AudioPlayerNode>();
};

} // namespace

TEST_F(OfflineEngine, ScheduledBuffersPlayOneAfterAnotherThenSilence)
{
    m_player->scheduleBuffer(makeRamp(100, 0.001f, 0.001f));
    m_player->scheduleBuffer(makeRamp(50, 0.5f, 0.002f));
    m_player->play();
    ASSERT_TRUE(m_player->isPlaying());

    const Rendered out = render(200);
    for (std::uint32_t frame = 0; frame < 100; ++frame) {
        // Exact equality: equal rates take the player's copy path.
        EXPECT_EQ(out.left[frame], 0.001f + 0.001f * static_cast<float>(frame)) << frame;
        EXPECT_EQ(out.right[frame], -out.left[frame]) << frame;
    }
    for (std::uint32_t frame = 0; frame < 50; ++frame) {
        // The second buffer starts at frame 100, with no gap after the first.
        EXPECT_EQ(out.left[100 + frame], 0.5f + 0.002f * static_cast<float>(frame)) << frame;
    }
    for (std::uint32_t frame = 150; frame < 200; ++frame) {
        // Once the queue is empty, both sides are silent.
        EXPECT_EQ(out.left[frame], 0.0f) << frame;
        EXPECT_EQ(out.right[frame], 0.0f) << frame;
    }
    // The node keeps playing an empty queue, so a buffer scheduled now starts at once.
    EXPECT_TRUE(m_player->isPlaying());
    m_player->scheduleBuffer(makeRamp(10, 0.25f, 0.0f));
    // A buffer scheduled after the queue emptied plays at once from its frame 0.
    EXPECT_EQ(render(1).left[0], 0.25f);
}

TEST_F(OfflineEngine, LoopingBufferRepeatsAndHoldsBackWhatFollowsIt)
{
    m_player->scheduleBuffer(makeRamp(30, 0.1f, 0.01f), AudioPlayerNodeBufferOptions::loops);
    // Never heard, because the looping buffer stays at the front of the queue.
    m_player->scheduleBuffer(makeRamp(30, 0.9f, 0.0f));
    m_player->play();
    const Rendered out = render(300);
    for (std::uint32_t frame = 0; frame < 300; ++frame) {
        // frame % 30: the 30-frame ramp repeats ten times over 300 frames.
        ASSERT_EQ(out.left[frame], 0.1f + 0.01f * static_cast<float>(frame % 30)) << frame;
    }
}

TEST_F(OfflineEngine, PlayOnAPlayingNodeGoesOnWhereItIs)
{
    m_player->scheduleBuffer(makeRamp(100, 0.0f, 0.005f));
    m_player->play();
    render(40);
    // 40 frames have been played, so this second play continues from frame 40.
    m_player->play();
    const Rendered out = render(10);
    for (std::uint32_t frame = 0; frame < 10; ++frame) {
        EXPECT_EQ(out.left[frame], 0.005f * static_cast<float>(40 + frame)) << frame;
    }
}

TEST_F(OfflineEngine, StopDropsTheQueueAndANewPlayStartsWithWhatIsScheduledNext)
{
    m_player->scheduleBuffer(makeRamp(100, 0.2f, 0.0f));
    m_player->scheduleBuffer(makeRamp(100, 0.3f, 0.0f));
    m_player->play();
    render(20);
    m_player->stop();
    EXPECT_FALSE(m_player->isPlaying());
    // After stop, the player adds nothing.
    EXPECT_EQ(render(10).left, std::vector<float>(10, 0.0f));

    m_player->scheduleBuffer(makeRamp(100, 0.0f, 0.001f));
    EXPECT_EQ(render(5).left, std::vector<float>(5, 0.0f)) << "scheduled but not yet playing";
    m_player->play();
    const Rendered out = render(3);
    // The new play starts at frame 0 of the newly scheduled buffer; the old queue is gone.
    EXPECT_EQ(out.left, (std::vector<float>{0.0f, 0.001f, 0.002f}));
}

TEST_F(OfflineEngine, VolumeScalesANodeAndTheMixerSumsAndLimitsNodes)
{
    const auto second = std::make_shared<AudioPlayerNode>();
    ASSERT_TRUE(m_engine.attach(second));
    ASSERT_TRUE(m_engine.connect(second, m_engine.mainMixerNode(), AudioEngine::mixFormat()));

    m_player->setVolume(0.24f);
    EXPECT_EQ(m_player->volume(), 0.24f);
    m_player->scheduleBuffer(makeRamp(4, 0.5f, 0.0f));
    m_player->play();
    // 0.5 × 0.24 = 0.12.
    EXPECT_EQ(render(1).left[0], 0.5f * 0.24f);

    m_player->setVolume(1.0f);
    second->scheduleBuffer(makeRamp(4, 0.8f, 0.0f));
    second->play();
    const Rendered out = render(1);
    EXPECT_EQ(out.left[0], 1.0f) << "0.5 + 0.8 is limited to 1";
    // Right sides are negated: -0.5 + -0.8 = -1.3 is limited to -1.
    EXPECT_EQ(out.right[0], -1.0f);

    m_player->setVolume(7.0f);
    // Volumes are clamped to [0, 1]; NaN becomes 0.
    EXPECT_EQ(m_player->volume(), 1.0f);
    m_player->setVolume(-1.0f);
    EXPECT_EQ(m_player->volume(), 0.0f);
    m_player->setVolume(std::nanf(""));
    EXPECT_EQ(m_player->volume(), 0.0f);
}

TEST_F(OfflineEngine, MonoBuffersFeedBothSidesAndOtherRatesAreResampled)
{
    // Three mono frames of 0.3, heard on both sides.
    m_player->scheduleBuffer(makeRamp(3, 0.3f, 0.0f, 44100.0, 1));
    // 22,050 Hz: every source frame lasts two mix frames, halfway frames interpolated.
    m_player->scheduleBuffer(makeRamp(4, 0.0f, 0.1f, 22050.0, 2));
    m_player->play();
    const Rendered out = render(12);
    // Frames 0–2 come from the mono buffer. Frames 3–10 read the 22,050 Hz buffer at positions 0,
    // 0.5, … 3.5, giving 0, 0.05 … 0.3, with the last sample held. Frame 11 is silence.
    const std::vector<float> expectedLeft{0.3f,  0.3f, 0.3f,  0.0f, 0.05f, 0.1f,
                                          0.15f, 0.2f, 0.25f, 0.3f, 0.3f,  0.0f};
    ASSERT_EQ(out.left.size(), expectedLeft.size());
    for (std::size_t frame = 0; frame < expectedLeft.size(); ++frame) {
        EXPECT_NEAR(out.left[frame], expectedLeft[frame], 1e-6f) << frame;
        // Right is 0.3 for the mono frames and the negated left after them.
        EXPECT_NEAR(out.right[frame], frame < 3 ? 0.3f : -expectedLeft[frame], 1e-6f) << frame;
    }
}

TEST_F(OfflineEngine, MixerTapHearsExactlyTheRenderedMix)
{
    std::vector<float> tapped;
    std::vector<std::int64_t> sampleTimes;
    // 50-frame blocks, each checked for its length and the mix format as it arrives.
    ASSERT_TRUE(m_engine.mainMixerNode()->installTap(
        0, 50, std::nullopt,
        [&](const std::shared_ptr<AudioPCMBuffer>& buffer, std::int64_t sampleTime) {
            EXPECT_EQ(buffer->frameLength(), 50u);
            EXPECT_EQ(buffer->format(), AudioEngine::mixFormat());
            tapped.insert(tapped.end(), buffer->floatChannelData(0).begin(),
                          buffer->floatChannelData(0).begin() + 50);
            sampleTimes.push_back(sampleTime);
        }));
    EXPECT_FALSE(m_engine.mainMixerNode()->installTap(0, 50, std::nullopt, [](auto&&, auto) {}))
        << "one tap at a time";
    // Bus 1 does not exist.
    EXPECT_FALSE(m_engine.mainMixerNode()->installTap(1, 50, std::nullopt, [](auto&&, auto) {}));

    m_player->scheduleBuffer(makeRamp(120, 0.0f, 0.004f));
    m_player->play();
    const Rendered out = render(160);
    // 160 frames fill three blocks stamped 0, 50 and 100; the last 10 frames stay pending and are
    // not delivered.
    ASSERT_EQ(sampleTimes, (std::vector<std::int64_t>{0, 50, 100}));
    // The tap hears exactly the frames renderOffline returned.
    EXPECT_EQ(tapped, std::vector<float>(out.left.begin(), out.left.begin() + 150));

    m_engine.mainMixerNode()->removeTap(0);
    render(100);
    // After removeTap, rendering delivers no more blocks.
    EXPECT_EQ(sampleTimes.size(), 3u);
}

TEST_F(OfflineEngine, RenderOfflineRefusesWhatItCannotDo)
{
    auto mix = AudioPCMBuffer::make(AudioEngine::mixFormat(), 2 * maximumFrames);
    // 65 frames is above the manual-rendering maximum of 64.
    EXPECT_FALSE(m_engine.renderOffline(maximumFrames + 1, *mix)) << "beyond the maximum";
    auto small = AudioPCMBuffer::make(AudioEngine::mixFormat(), 8);
    EXPECT_FALSE(m_engine.renderOffline(9, *small)) << "beyond the buffer";
    auto mono = AudioPCMBuffer::make(*AudioFormat::standard(44100.0, 1), maximumFrames);
    // A mono buffer is not the mix format, so rendering into it is refused.
    EXPECT_FALSE(m_engine.renderOffline(8, *mono)) << "not the mix format";
    EXPECT_FALSE(m_engine.enableManualRenderingMode(128)) << "only while stopped";

    m_engine.stop();
    EXPECT_FALSE(m_engine.renderOffline(8, *mix)) << "not running";
    // The refused calls left the buffer's frame length at 0, as make created it.
    EXPECT_EQ(mix->frameLength(), 0u);

    AudioEngine deviceEngine;
    EXPECT_FALSE(deviceEngine.isInManualRenderingMode());
    // An engine not in manual rendering mode refuses offline rendering.
    EXPECT_FALSE(deviceEngine.renderOffline(8, *mix));
    // Maximums of 0 or beyond a buffer's capacity are refused.
    EXPECT_FALSE(deviceEngine.enableManualRenderingMode(0));
    EXPECT_FALSE(deviceEngine.enableManualRenderingMode(AudioPCMBuffer::maximumFrameCapacity + 1));
}

TEST_F(OfflineEngine, StoppingTheEngineStopsItsPlayersAndARestartPlaysAgain)
{
    m_player->scheduleBuffer(makeRamp(100, 0.7f, 0.0f));
    m_player->play();
    render(10);
    m_engine.stop();
    EXPECT_FALSE(m_engine.isRunning());
    // Stopping the engine stops its player as well.
    EXPECT_FALSE(m_player->isPlaying());
    m_player->play();
    // play is refused while the engine's running flag is clear.
    EXPECT_FALSE(m_player->isPlaying()) << "a stopped engine cannot play";

    ASSERT_TRUE(m_engine.start());
    // The restart plays silence, because stopping dropped the old queue.
    EXPECT_EQ(render(4).left, std::vector<float>(4, 0.0f)) << "the old queue was dropped";
    m_player->scheduleBuffer(makeRamp(10, 0.6f, 0.0f));
    m_player->play();
    EXPECT_EQ(render(1).left[0], 0.6f);
}

TEST_F(OfflineEngine, NodesBelongToOneEngineAndDetachingSilencesThem)
{
    AudioEngine other;
    // A node belongs to one engine at a time.
    EXPECT_FALSE(other.attach(m_player)) << "already attached here";
    const auto loose = std::make_shared<AudioPlayerNode>();
    // connect needs both nodes attached to the same engine.
    EXPECT_FALSE(m_engine.connect(loose, m_engine.mainMixerNode(), AudioEngine::mixFormat()));
    EXPECT_FALSE(other.connect(m_player, other.mainMixerNode(), AudioEngine::mixFormat()));
    EXPECT_FALSE(m_engine.connect(m_player, other.mainMixerNode(), AudioEngine::mixFormat()));
    loose->play();
    EXPECT_FALSE(loose->isPlaying()) << "a node of no engine cannot play";
    // Connecting set the player's output format to the mix format.
    EXPECT_EQ(m_player->outputFormat(0), AudioEngine::mixFormat());

    m_player->scheduleBuffer(makeRamp(100, 0.4f, 0.0f));
    m_player->play();
    EXPECT_EQ(render(1).left[0], 0.4f);
    m_engine.detach(m_player);
    EXPECT_FALSE(m_player->isAttached());
    EXPECT_FALSE(m_player->isPlaying());
    // Detaching silences the node and removes it from the engine's list, so another engine can
    // attach it.
    EXPECT_EQ(render(1).left[0], 0.0f);
    EXPECT_TRUE(m_engine.attachedNodes().empty());
    EXPECT_TRUE(other.attach(m_player)) << "free again";
}
