/*
 * Checks the adaptive music engine against fixed expectations. The expectations cover each state's
 * tempo and stem gains, sample values and RMS of a synthesised four-second stereo mix, and the
 * bounds on the synthesised length. Playback is checked through engines from an injected factory
 * that render offline, so the exact output can be compared with the synthesised loop scaled by the
 * score volume. Further checks cover muting as a dry run, restarting and replacing the loop,
 * scores synthesised ahead on a worker queue, starting with no usable sound driver, and reading
 * state and tempo from another thread while the intensity changes.
 */
#include "TallowickCreatorStudio/Music/TeskSoundTesk4AdaptiveMusicEngineV950.h"

#include "platform/audio/AudioPCMBuffer.h"
#include "platform/core/WorkerQueue.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using platform::audio::AudioEngine;
using platform::audio::AudioPCMBuffer;
using MusicEngine = TeskSoundTesk4AdaptiveMusicEngineV950;
using State = TeskMusicIntensityStateV950;

namespace {

// One expected stereo sample at a frame index of the synthesised mix. It is compared within 1e-6.
struct Sample {
    std::uint32_t frame;
    float left;
    float right;
};

// Everything one intensity state must produce: its tempo, its four stem gains, the RMS over the
// whole four-second mix and a few spot samples.
struct StateCase {
    State state;
    double bpm;
    MusicEngine::StemGains gains;
    // Worked out independently, with every single-precision step rounded as the engine does.
    float rms;
    std::vector<Sample> samples;
};

// Built once on first use as a function-local static. It is shared by every test that reads it.
const std::vector<StateCase>& stateCases()
{
    static const std::vector<StateCase> cases = {
        {State::ambientExploration,
         88,
         {0.48f, 0.24f, 0.08f, 0.14f},
         0.11440646648406982f,
         {{1, 0.010507115162909031f, 0.010499881580471992f},
          {1000, 0.04995886608958244f, 0.049881260842084885f},
          {50000, 0.046501390635967255f, 0.15961714088916779f},
          {123456, -0.13680419325828552f, -0.035631436854600906f}}},
        {State::coastalSerene,
         78,
         {0.42f, 0.14f, 0.00f, 0.18f},
         0.10122265666723251f,
         {{1, 0.011307625100016594f, 0.011300342157483101f},
          {1000, -0.0868975892663002f, -0.09355196356773376f},
          {50000, 0.0363185815513134f, -0.08309084177017212f},
          {123456, -0.20764689147472382f, -0.04235437139868736f}}},
        {State::tensionPulse,
         108,
         {0.52f, 0.78f, 0.48f, 0.30f},
         0.1416834592819214f,
         {{1, 0.020032403990626335f, 0.020024564117193222f},
          {1000, -0.1472456306219101f, -0.14732970297336578f},
          {50000, 0.07099784910678864f, 0.19353991746902466f},
          {123456, -0.23775574564933777f, -0.12815192341804504f}}},
        {State::combatDrive,
         128,
         {0.64f, 0.92f, 0.95f, 0.78f},
         0.20244227349758148f,
         {{1, 0.03760051727294922f, 0.0375908762216568f},
          {1000, 0.02601279877126217f, 0.02590932883322239f},
          {50000, -0.10086168348789215f, 0.04995930194854736f},
          {123456, -0.2608455717563629f, -0.12594856321811676f}}},
        {State::heroicBossBrass,
         138,
         {0.78f, 1.00f, 1.00f, 1.00f},
         0.2468031793832779f,
         {{1, 0.04533446952700615f, 0.0453227199614048f},
          {1000, 0.10243082046508789f, 0.10230471193790436f},
          {50000, -0.02967067062854767f, 0.15414243936538696f},
          {123456, -0.32167133688926697f, -0.1572655886411667f}}},
        {State::victoryResolve,
         104,
         {0.68f, 0.42f, 0.35f, 0.75f},
         0.19441457092761993f,
         {{1, 0.03244185820221901f, 0.03243006765842438f},
          {1000, -0.27661171555519104f, -0.2873854637145996f},
          {50000, 0.14888571202754974f, -0.04444383457303047f},
          {123456, -0.42521172761917114f, -0.15759526193141937f}}},
    };
    return cases;
}

// Makes engines that render offline and keeps each one it made, so a test can listen.
struct OfflineEngines {
    // Holds a shared owner of every engine the factory created, in creation order. A test can
    // therefore render from the engine the music engine is using, and can count how many were
    // made.
    std::vector<std::shared_ptr<AudioEngine>> made;

    // The lambda captures this, so the OfflineEngines object must outlive any music engine given
    // the factory. Each test declares it first, so it is destroyed last.
    MusicEngine::AudioEngineFactory factory()
    {
        return [this] {
            auto engine = std::make_shared<AudioEngine>();
            // Manual rendering caps a single render at 4096 frames, which is why render() below
            // works in chunks of at most that size.
            engine->enableManualRenderingMode(4096);
            made.push_back(engine);
            return engine;
        };
    }
};

struct Heard {
    std::vector<float> left;
    std::vector<float> right;
};

// Pulls frames out of the engine in chunks no larger than the 4096-frame render limit and appends
// both channels. For example, 264600 frames take 64 full chunks of 4096 (262144 frames) and a last
// chunk of 2456.
Heard render(AudioEngine& engine, std::uint32_t frames)
{
    Heard heard;
    auto buffer = AudioPCMBuffer::make(engine.manualRenderingFormat(), 4096);
    while (frames > 0) {
        // Only the first count frames of the buffer are fresh after each render, so the inserts
        // copy exactly that many.
        const std::uint32_t count = std::min<std::uint32_t>(frames, 4096);
        EXPECT_TRUE(engine.renderOffline(count, *buffer));
        heard.left.insert(heard.left.end(), buffer->floatChannelData(0).begin(),
                          buffer->floatChannelData(0).begin() + count);
        heard.right.insert(heard.right.end(), buffer->floatChannelData(1).begin(),
                           buffer->floatChannelData(1).begin() + count);
        frames -= count;
    }
    return heard;
}

// The score as the speakers get it: the synthesised samples at the player's volume, from
// `offset` on, `frames` long, wrapping round the four-second loop.
std::vector<float> loopAtVolume(const std::vector<float>& samples, std::size_t offset,
                                std::size_t frames)
{
    // The index wraps with %, so for example offset 88200 and 1000 frames reads samples 88200 to
    // 89199. A run longer than the loop starts again at sample 0.
    std::vector<float> expected(frames);
    for (std::size_t index = 0; index < frames; ++index) {
        expected[index] = samples[(offset + index) % samples.size()] * MusicEngine::scoreVolume;
    }
    return expected;
}

} // namespace

// A fresh engine reports 92 BPM even though a started ambient state reports 88, so the initial
// tempo belongs to no request. It has no audio engine or player until a real start.
TEST(TeskSoundTesk4AdaptiveMusicEngineV950, StartsAmbientAt92BeatsUntilTheFirstRequest)
{
    const MusicEngine engine;
    EXPECT_EQ(engine.currentState(), State::ambientExploration);
    EXPECT_EQ(engine.targetBPM(), 92.0);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_FALSE(engine.audioEngine());
    EXPECT_FALSE(engine.playerNode());
    // shared() hands back the same instance on every call.
    EXPECT_EQ(&MusicEngine::shared(), &MusicEngine::shared());
}

// For each state, checks the tempo and gains setIntensity gives, then a 4 s mix at 44100 Hz:
// 176400 frames per channel, silent first frame, bounded samples and an RMS matching both a direct
// computation and the precomputed value.
TEST(TeskSoundTesk4AdaptiveMusicEngineV950, EveryStateSynthesisesItsOwnFourSecondMix)
{
    for (const StateCase& stateCase : stateCases()) {
        SCOPED_TRACE(std::string(rawValue(stateCase.state)));
        MusicEngine engine;
        engine.setIntensity(stateCase.state);
        EXPECT_EQ(engine.currentState(), stateCase.state);
        EXPECT_EQ(engine.targetBPM(), stateCase.bpm);
        const MusicEngine::StemGains gains = MusicEngine::stemGains(stateCase.state);
        EXPECT_EQ(gains.pad, stateCase.gains.pad);
        EXPECT_EQ(gains.bass, stateCase.gains.bass);
        EXPECT_EQ(gains.perc, stateCase.gains.perc);
        EXPECT_EQ(gains.lead, stateCase.gains.lead);

        // Setting ambient first means the check after synthesis shows that synthesizeStemBuffer
        // itself makes the synthesised state the current one.
        engine.setIntensity(State::ambientExploration);
        const MusicEngine::StemBuffer stems =
            engine.synthesizeStemBuffer(stateCase.state, 4.0, 44100.0);
        EXPECT_EQ(engine.currentState(), stateCase.state) << "synthesis requests its state";
        ASSERT_EQ(stems.left.size(), 176400u);
        ASSERT_EQ(stems.right.size(), 176400u);
        EXPECT_EQ(stems.left[0], 0.0f);
        EXPECT_EQ(stems.right[0], 0.0f);
        for (const Sample& sample : stateCase.samples) {
            EXPECT_NEAR(stems.left[sample.frame], sample.left, 1e-6f) << sample.frame;
            EXPECT_NEAR(stems.right[sample.frame], sample.right, 1e-6f) << sample.frame;
        }

        // Each frame adds the mean of the squared left and right samples in double precision, so
        // the square root of the sum over 176400 frames is the RMS across both channels.
        double sumOfSquares = 0.0;
        for (std::size_t frame = 0; frame < stems.left.size(); ++frame) {
            ASSERT_LE(std::fabs(stems.left[frame]), 0.95f) << frame;
            ASSERT_LE(std::fabs(stems.right[frame]), 0.95f) << frame;
            sumOfSquares += (double(stems.left[frame]) * stems.left[frame] +
                             double(stems.right[frame]) * stems.right[frame]) /
                            2.0;
        }
        const TeskAdaptiveMusicMixSnapshotV950& snapshot = stems.snapshot;
        // The snapshot's synthesizedPeakRMS must match the RMS computed here to float precision.
        // The next line also pins it to the independently worked value.
        EXPECT_FLOAT_EQ(snapshot.synthesizedPeakRMS,
                        static_cast<float>(std::sqrt(sumOfSquares / 176400.0)));
        EXPECT_NEAR(snapshot.synthesizedPeakRMS, stateCase.rms, 1e-6f);
        EXPECT_EQ(snapshot.state, stateCase.state);
        EXPECT_EQ(snapshot.bpm, stateCase.bpm);
        EXPECT_EQ(snapshot.sampleRateHz, 44100.0);
        EXPECT_EQ(snapshot.padGain, stateCase.gains.pad);
        EXPECT_EQ(snapshot.pulseBassGain, stateCase.gains.bass);
        EXPECT_EQ(snapshot.percussionGain, stateCase.gains.perc);
        EXPECT_EQ(snapshot.leadBrassGain, stateCase.gains.lead);
    }
}

// Frame count is duration times rate, with a floor of 1024 and a ceiling of the buffer capacity.
// 0.01 s at 44100 Hz gives 441 and is raised to 1024, while 0.5 s at 16000 Hz gives exactly 8000.
TEST(TeskSoundTesk4AdaptiveMusicEngineV950, SynthesisHasAtLeast1024FramesAndABoundedLength)
{
    MusicEngine engine;
    EXPECT_EQ(engine.synthesizeStemBuffer(State::combatDrive, 0.01, 44100.0).left.size(), 1024u);
    EXPECT_EQ(engine.synthesizeStemBuffer(State::combatDrive, 0.5, 16000.0).right.size(), 8000u);
    // A negative or NaN duration also falls to the 1024 floor. An infinite one is cut to
    // AudioPCMBuffer::maximumFrameCapacity.
    EXPECT_EQ(engine.synthesizeStemBuffer(State::combatDrive, -3.0, 44100.0).left.size(), 1024u);
    EXPECT_EQ(engine.synthesizeStemBuffer(State::combatDrive, std::nan(""), 44100.0).left.size(),
              1024u);
    EXPECT_EQ(engine
                  .synthesizeStemBuffer(State::combatDrive, std::numeric_limits<double>::infinity(),
                                        44100.0)
                  .left.size(),
              AudioPCMBuffer::maximumFrameCapacity);
}

// A dry run sets the state and its tempo, 128 for combatDrive, but never calls the factory, so no
// audio engine exists and nothing plays.
TEST(TeskSoundTesk4AdaptiveMusicEngineV950, ADryRunOnlyRecordsTheStateAndTempo)
{
    OfflineEngines engines;
    MusicEngine engine(engines.factory());
    engine.startAdaptiveScore(State::combatDrive, true);
    EXPECT_EQ(engine.currentState(), State::combatDrive);
    EXPECT_EQ(engine.targetBPM(), 128.0);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_TRUE(engines.made.empty());
    EXPECT_FALSE(engine.audioEngine());
}

// A real start makes one engine with one attached player at volume 0.24 and loops the ambient mix.
// A later dry run changes only the state, and a real start afterwards reuses the same engine and
// player but restarts the loop at sample 0.
TEST(TeskSoundTesk4AdaptiveMusicEngineV950, TheScoreLoopsAndMuteKeepsItWhileUnmuteRestartsIt)
{
    OfflineEngines engines;
    MusicEngine engine(engines.factory());
    const std::vector<float> ambient =
        MusicEngine().synthesizeStemBuffer(State::ambientExploration, 4.0, 44100.0).left;

    engine.startAdaptiveScore(State::ambientExploration, false);
    ASSERT_EQ(engines.made.size(), 1u);
    EXPECT_TRUE(engine.isPlaying());
    ASSERT_EQ(engine.audioEngine(), engines.made[0]);
    ASSERT_TRUE(engine.playerNode());
    EXPECT_TRUE(engine.playerNode()->isPlaying());
    EXPECT_EQ(engine.playerNode()->volume(), 0.24f);
    EXPECT_EQ(engine.audioEngine()->attachedNodes().size(), 1u);

    // One and a half loops: the loop starts over after four seconds.
    AudioEngine& output = *engines.made[0];
    // 176400 + 88200 frames is one and a half four-second loops. The check therefore covers the
    // wrap back to sample 0 and leaves the playhead at sample 88200.
    const Heard first = render(output, 176400 + 88200);
    EXPECT_EQ(first.left, loopAtVolume(ambient, 0, 176400 + 88200));

    // Muting is a dry run: the loop plays on from where it is, the state changes.
    engine.startAdaptiveScore(State::combatDrive, true);
    EXPECT_EQ(engine.currentState(), State::combatDrive);
    EXPECT_EQ(render(output, 1000).left, loopAtVolume(ambient, 88200, 1000));

    // Unmuting is a real start: same engine and player, the loop from its beginning.
    const auto player = engine.playerNode();
    // This start reuses the player kept above, and there is still exactly one attached node, so a
    // restart does not attach a second player.
    engine.startAdaptiveScore(State::ambientExploration, false);
    EXPECT_EQ(engines.made.size(), 1u);
    EXPECT_EQ(engine.audioEngine(), engines.made[0]);
    EXPECT_EQ(engine.playerNode(), player);
    EXPECT_EQ(engine.audioEngine()->attachedNodes().size(), 1u);
    EXPECT_EQ(render(output, 5000).left, loopAtVolume(ambient, 0, 5000));
}

// A real start in a new state swaps the playing loop at once. After 3000 ambient frames, the next
// 4000 frames are the heroicBossBrass mix from its first sample in both channels, and the tempo
// becomes 138.
TEST(TeskSoundTesk4AdaptiveMusicEngineV950, ARealStartOfAnotherStateReplacesTheLoop)
{
    OfflineEngines engines;
    MusicEngine engine(engines.factory());
    engine.startAdaptiveScore(State::ambientExploration, false);
    render(*engines.made[0], 3000);

    engine.startAdaptiveScore(State::heroicBossBrass, false);
    const MusicEngine::StemBuffer brass =
        MusicEngine().synthesizeStemBuffer(State::heroicBossBrass, 4.0, 44100.0);
    const Heard heard = render(*engines.made[0], 4000);
    EXPECT_EQ(heard.left, loopAtVolume(brass.left, 0, 4000));
    EXPECT_EQ(heard.right, loopAtVolume(brass.right, 0, 4000));
    EXPECT_EQ(engine.targetBPM(), 138.0);
}

// A score synthesised ahead is only used by a start of the same state. The queue block bounds the
// worker queue's lifetime, and the second part shows a stopped queue falls back to synthesis at
// start.
TEST(TeskSoundTesk4AdaptiveMusicEngineV950, AScoreSynthesizedAheadPlaysOnlyForItsOwnState)
{
    OfflineEngines engines;
    MusicEngine engine(engines.factory());
    const MusicEngine::StemBuffer ambient =
        MusicEngine().synthesizeStemBuffer(State::ambientExploration, 4.0, 44100.0);
    const MusicEngine::StemBuffer brass =
        MusicEngine().synthesizeStemBuffer(State::heroicBossBrass, 4.0, 44100.0);
    {
        platform::WorkerQueue queue("music ahead", platform::PendingJobsOnStop::run);
        engine.synthesizeScoreAhead(State::ambientExploration, queue);
        // Synthesizing ahead leaves the requested state alone until a start asks for it.
        EXPECT_EQ(engine.currentState(), State::ambientExploration);
        EXPECT_EQ(engine.targetBPM(), 92.0);

        // Another state's start synthesizes its own score and leaves the one ahead waiting.
        engine.startAdaptiveScore(State::heroicBossBrass, false);
        // The heroicBossBrass start plays brass from sample 0 even though an ambient score was
        // queued ahead.
        EXPECT_EQ(render(*engines.made[0], 4000).left, loopAtVolume(brass.left, 0, 4000));

        engine.startAdaptiveScore(State::ambientExploration, false);
        // The ambient start now sets 88 BPM, not the 92 the engine began with. The following
        // render covers one full loop plus 3000 frames to check the wrap.
        EXPECT_EQ(engine.targetBPM(), 88.0);
        const Heard heard = render(*engines.made[0], 176400 + 3000);
        EXPECT_EQ(heard.left, loopAtVolume(ambient.left, 0, 176400 + 3000));
        EXPECT_EQ(heard.right, loopAtVolume(ambient.right, 0, 176400 + 3000));
    }

    // A queue that stopped before the job ran leaves the start to synthesize the score itself.
    platform::WorkerQueue stopped("music ahead", platform::PendingJobsOnStop::dropped);
    stopped.stop();
    engine.synthesizeScoreAhead(State::heroicBossBrass, stopped);
    engine.startAdaptiveScore(State::heroicBossBrass, false);
    EXPECT_EQ(render(*engines.made[0], 4000).right, loopAtVolume(brass.right, 0, 4000));
}

// Starting with an unusable sound driver still leaves a running audio engine and a playing player.
TEST(TeskSoundTesk4AdaptiveMusicEngineV950, WithoutASoundDeviceTheScoreStillPlaysIntoTheMix)
{
    // The mix is made whether or not a device plays it, so a recording still carries the score.
    MusicEngine engine;
    {
        // The audio driver variable names a driver that does not exist only for this braced block,
        // which covers just the start.
        const ScopedEnvironment noDriver("SDL_AUDIODRIVER", "no-such-driver");
        engine.startAdaptiveScore(State::ambientExploration, false);
    }
    EXPECT_TRUE(engine.isPlaying());
    ASSERT_TRUE(engine.audioEngine());
    EXPECT_TRUE(engine.audioEngine()->isRunning());
    EXPECT_TRUE(engine.playerNode()->isPlaying());
}

// The writer thread alternates coastalSerene and heroicBossBrass 20000 times while a reader checks
// that each intensity() read pairs the state with its own tempo, 78 or 138. The separate accessor
// reads only run alongside, since the state may change between them.
TEST(TeskSoundTesk4AdaptiveMusicEngineV950, ReadsFromAnotherThreadSeeAStateWithItsOwnTempo)
{
    MusicEngine engine;
    engine.setIntensity(State::coastalSerene);
    std::atomic<bool> done = false;
    std::atomic<int> mismatches = 0;
    std::thread reader([&] {
        while (!done) {
            const MusicEngine::Intensity intensity = engine.intensity();
            // Only the pair from a single intensity() call is compared. currentState() and
            // targetBPM() read separately could legitimately straddle a change.
            const double expected = intensity.state == State::coastalSerene ? 78.0 : 138.0;
            if (intensity.bpm != expected) {
                ++mismatches;
            }
            (void)engine.currentState();
            (void)engine.targetBPM();
            (void)engine.isPlaying();
        }
    });
    // Even rounds pick heroicBossBrass and odd rounds coastalSerene, so the last round, 19999,
    // leaves coastalSerene.
    for (int round = 0; round < 20000; ++round) {
        engine.setIntensity(round % 2 ? State::coastalSerene : State::heroicBossBrass);
    }
    done = true;
    reader.join();
    EXPECT_EQ(mismatches, 0);
}
