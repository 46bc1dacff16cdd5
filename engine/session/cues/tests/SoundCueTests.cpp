/*
 * Tests the cue waveforms against independently computed values, and the synthesiser's playback
 * path. Most synthesiser tests put its engine into manual rendering, so renderLeft can pull exact
 * samples and compare them with makeBuffer's output. That shows queued cues come out whole and in
 * order. The last two tests use the normal output or a missing driver and check only the engine
 * and node state.
 */
#include "engine/session/cues/SoundCue.h"
#include "engine/session/cues/SoundCueSynthesizer.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using platform::audio::AudioEngine;
using platform::audio::AudioPCMBuffer;

namespace {

// One expected cue: its length, five sample values, and the largest absolute sample with the first
// frame where it occurs.
struct CueCase {
    std::int64_t kind;
    std::uint32_t frames;
    // Frames 1, 2, 3, 100 and 1000, worked out independently in double precision.
    float early[5];
    float peak;
    std::uint32_t peakFrame;
};

constexpr float dice[5] = {0.008472437970340252f, 0.016931824386119843f, 0.025373218581080437f,
                           0.23294976353645325f, 0.19753587245941162f};
constexpr float move[5] = {0.024373019114136696f, 0.0485069677233696f, 0.07218942046165466f,
                           0.00792788341641426f, -0.04974829778075218f};
constexpr float special[5] = {0.037015337496995926f, 0.07374941557645798f, 0.1099315956234932f,
                              0.20741112530231476f, -0.20916424691677094f};
constexpr float hit[5] = {0.01230502687394619f, 0.02459069713950157f, 0.03684265911579132f,
                          -0.094542495906353f, 0.26398685574531555f};

std::vector<CueCase> cueCases()
{
    // Copies the five expected values into the struct, since a C array member cannot be
    // initialised from another array in the braced list.
    auto make = [](std::int64_t kind, std::uint32_t frames, const float(&early)[5], float peak,
                   std::uint32_t peakFrame) {
        CueCase cueCase{kind, frames, {}, peak, peakFrame};
        std::copy(std::begin(early), std::end(early), cueCase.early);
        return cueCase;
    };
    // Kinds 7 and −1 reuse the move's expectations, covering the default branch from both sides of
    // the known kinds.
    return {
        make(0, 8820, dice, 0.34282466769218445f, 65),
        make(1, 8820, move, 0.25771743059158325f, 17),
        make(2, 19845, special, 0.43180084228515625f, 18),
        make(3, 8820, hit, 0.35700833797454834f, 46),
        // Every other kind is the plain move's tone.
        make(7, 8820, move, 0.25771743059158325f, 17),
        make(-1, 8820, move, 0.25771743059158325f, 17),
    };
}

std::vector<float> renderLeft(AudioEngine& engine, std::uint32_t frames)
{
    std::vector<float> left;
    // One 4096-frame scratch buffer, the manual rendering maximum each test enables, is reused;
    // 8920 frames render as 4096, 4096 and 728.
    auto buffer = AudioPCMBuffer::make(engine.manualRenderingFormat(), 4096);
    while (frames > 0) {
        const std::uint32_t count = std::min<std::uint32_t>(frames, 4096);
        EXPECT_TRUE(engine.renderOffline(count, *buffer));
        left.insert(left.end(), buffer->floatChannelData(0).begin(),
                    buffer->floatChannelData(0).begin() + count);
        frames -= count;
    }
    return left;
}

std::vector<float> cueSamples(std::int64_t kind)
{
    const auto buffer = SoundCue::makeBuffer(kind);
    const auto left = buffer->floatChannelData(0);
    return {left.begin(), left.begin() + buffer->frameLength()};
}

} // namespace

TEST(SoundCue, EveryKindHasItsLengthWaveformAndPeakWithinTheClamp)
{
    for (const CueCase& cue : cueCases()) {
        SCOPED_TRACE("kind " + std::to_string(cue.kind));
        EXPECT_EQ(SoundCue::frameCount(cue.kind), cue.frames);
        const auto buffer = SoundCue::makeBuffer(cue.kind);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->format().sampleRate, 44100.0);
        EXPECT_EQ(buffer->format().channelCount, 2u);
        ASSERT_EQ(buffer->frameLength(), cue.frames);

        const auto left = buffer->floatChannelData(0);
        const auto right = buffer->floatChannelData(1);
        // Every waveform is a sine of a multiple of t, so frame 0 is exactly 0 for every kind.
        EXPECT_EQ(left[0], 0.0f);
        const std::uint32_t earlyFrames[5] = {1, 2, 3, 100, 1000};
        for (int index = 0; index < 5; ++index) {
            EXPECT_FLOAT_EQ(left[earlyFrames[index]], cue.early[index]) << earlyFrames[index];
        }

        float peak = 0.0f;
        std::uint32_t peakFrame = 0;
        for (std::uint32_t frame = 0; frame < cue.frames; ++frame) {
            ASSERT_EQ(left[frame], right[frame]) << frame;
            // The buffer must hold exactly what sample() returns, with no conversion between them.
            ASSERT_EQ(left[frame], SoundCue::sample(cue.kind, frame)) << frame;
            ASSERT_LE(std::fabs(left[frame]), 0.85f) << frame;
            // Strict greater-than keeps the earliest frame among equal peaks.
            if (std::fabs(left[frame]) > peak) {
                peak = std::fabs(left[frame]);
                peakFrame = frame;
            }
        }
        EXPECT_FLOAT_EQ(peak, cue.peak);
        EXPECT_EQ(peakFrame, cue.peakFrame);
    }
}

TEST(SoundCueSynthesizer, AMutedCueMakesNothingAndTheFirstUnmutedCueWiresTheEngine)
{
    SoundCueSynthesizer synthesizer;
    ASSERT_TRUE(synthesizer.synthEngine()->enableManualRenderingMode(4096));

    // A muted cue returns before anything is built, so the engine stays unattached and stopped.
    synthesizer.playMusicalCue(0, true);
    EXPECT_FALSE(synthesizer.synthReady());
    EXPECT_FALSE(synthesizer.synthNode()->isAttached());
    EXPECT_FALSE(synthesizer.synthEngine()->isRunning());

    synthesizer.playMusicalCue(1, false);
    EXPECT_TRUE(synthesizer.synthReady());
    EXPECT_TRUE(synthesizer.synthNode()->isAttached());
    EXPECT_TRUE(synthesizer.synthEngine()->isRunning());
    EXPECT_TRUE(synthesizer.synthNode()->isPlaying());
    // The node is connected with the cue buffer's format, yet its output must be the engine's mix
    // format.
    EXPECT_EQ(synthesizer.synthNode()->outputFormat(0), AudioEngine::mixFormat());

    // Renders the 8820-frame cue plus 100 more frames to check that output falls to silence once
    // the queue is empty.
    const std::vector<float> heard = renderLeft(*synthesizer.synthEngine(), 8820 + 100);
    EXPECT_EQ(std::vector<float>(heard.begin(), heard.begin() + 8820), cueSamples(1));
    EXPECT_EQ(std::vector<float>(heard.begin() + 8820, heard.end()), std::vector<float>(100, 0));
}

TEST(SoundCueSynthesizer, CuesInQuickSuccessionPlayBackToBack)
{
    SoundCueSynthesizer synthesizer;
    ASSERT_TRUE(synthesizer.synthEngine()->enableManualRenderingMode(4096));
    synthesizer.playMusicalCue(2, false);
    // 735 frames is one sixtieth of a second at 44.1 kHz, so the second cue is queued while the
    // first is still playing.
    const std::vector<float> start = renderLeft(*synthesizer.synthEngine(), 735);
    // One frame later at 60 frames per second the world's own cue follows.
    synthesizer.playMusicalCue(3, false);
    std::vector<float> heard = start;
    // The rest of cue 2 (19845 − 735 = 19110 frames) plus all 8820 of cue 3, 27930 frames in
    // total.
    const std::vector<float> rest = renderLeft(*synthesizer.synthEngine(), 19845 - 735 + 8820);
    heard.insert(heard.end(), rest.begin(), rest.end());

    std::vector<float> expected = cueSamples(2);
    const std::vector<float> second = cueSamples(3);
    expected.insert(expected.end(), second.begin(), second.end());
    // Equality with the two buffers laid end to end shows the second cue neither overlapped nor
    // cut off the first.
    EXPECT_EQ(heard, expected);

    // Muting in between silences only what is asked for while muted.
    synthesizer.playMusicalCue(0, true);
    // Both cues have drained by now and the muted call queued nothing, so the output is silent.
    EXPECT_EQ(renderLeft(*synthesizer.synthEngine(), 200), std::vector<float>(200, 0.0f));
}

TEST(SoundCueSynthesizer, PlaysOnTheOutputDevice)
{
    SoundCueSynthesizer synthesizer;
    // Without manual rendering, the engine starts on its normal output.
    synthesizer.playMusicalCue(0, false);
    EXPECT_TRUE(synthesizer.synthEngine()->isRunning());
    EXPECT_TRUE(synthesizer.synthNode()->isPlaying());
}

TEST(SoundCueSynthesizer, WithoutASoundDeviceCuesStillPlayIntoTheMix)
{
    // The mix is made whether or not a device plays it, so a recording still carries the cues.
    SoundCueSynthesizer synthesizer;
    {
        // The variable names a driver that does not exist, and only for the duration of the cue
        // call; the engine must still start and the node must play.
        const ScopedEnvironment noDriver("SDL_AUDIODRIVER", "no-such-driver");
        synthesizer.playMusicalCue(0, false);
    }
    EXPECT_TRUE(synthesizer.synthReady());
    EXPECT_TRUE(synthesizer.synthEngine()->isRunning());
    EXPECT_TRUE(synthesizer.synthNode()->isPlaying());
}
