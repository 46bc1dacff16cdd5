/*
 * The adaptive score engine. soundOf holds each state's tempo, mode and stem gains, and synthesize
 * turns them into stereo frames on parallel runs and measures the mix's RMS. startAdaptiveScore
 * copies those frames into a PCM buffer and loops it on a player attached to an audio engine made
 * on first use. A score can be prepared ahead on a worker queue through a promise, which scoreFor
 * claims only when the same state is started. m_lock guards the state and tempo; m_aheadLock
 * guards the pending request.
 */
#include "TallowickCreatorStudio/Music/TeskSoundTesk4AdaptiveMusicEngineV950.h"

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioPCMBuffer.h"
#include "platform/core/ParallelRuns.h"

#include <algorithm>
#include <cmath>

namespace {

// One state's sound. The tempo also becomes the reported target BPM, isMajor picks the voice
// frequencies, and the gains scale the four stems.
struct StateSound {
    double tempoBPM;
    bool isMajor;
    TeskSoundTesk4AdaptiveMusicEngineV950::StemGains gains;
};

StateSound soundOf(TeskMusicIntensityStateV950 state)
{
    switch (state) {
    case TeskMusicIntensityStateV950::ambientExploration:
        return {88.0, false, {0.48f, 0.24f, 0.08f, 0.14f}};
    case TeskMusicIntensityStateV950::coastalSerene:
        return {78.0, true, {0.42f, 0.14f, 0.00f, 0.18f}};
    case TeskMusicIntensityStateV950::tensionPulse:
        return {108.0, false, {0.52f, 0.78f, 0.48f, 0.30f}};
    case TeskMusicIntensityStateV950::combatDrive:
        return {128.0, false, {0.64f, 0.92f, 0.95f, 0.78f}};
    case TeskMusicIntensityStateV950::heroicBossBrass:
        return {138.0, false, {0.78f, 1.00f, 1.00f, 1.00f}};
    case TeskMusicIntensityStateV950::victoryResolve:
        return {104.0, true, {0.68f, 0.42f, 0.35f, 0.75f}};
    }
    // Reached only by a value outside the enumerators; it repeats the ambientExploration settings.
    return {88.0, false, {0.48f, 0.24f, 0.08f, 0.14f}};
}

// For example, 4 s × 44100 Hz gives 176400 frames. 0.01 s × 44100 Hz gives 441, raised to 1024. A
// fractional product is truncated toward zero.
std::int64_t frameCountFor(double durationSec, double sampleRate)
{
    const double product = durationSec * sampleRate;
    constexpr auto minimum = TeskSoundTesk4AdaptiveMusicEngineV950::minimumFrameCount;
    constexpr auto maximum =
        static_cast<std::int64_t>(platform::audio::AudioPCMBuffer::maximumFrameCapacity);
    // Also catches NaN, which compares false with everything.
    if (!(product >= static_cast<double>(minimum))) {
        return minimum;
    }
    // Beyond this count the PCM buffer could not hold the frames, and the product may exceed what
    // int64 can hold.
    if (product >= static_cast<double>(maximum)) {
        return maximum;
    }
    return static_cast<std::int64_t>(product);
}

// The frames of a run synthesized on its own, at the least: fewer are not worth a thread.
constexpr std::int64_t framesPerSynthesisRun = 16384;

// Lies in [0, 1) for finite input, negatives included: −0.25 gives 0.75.
float fractionalPart(float value)
{
    return value - std::floor(value);
}

} // namespace

TeskSoundTesk4AdaptiveMusicEngineV950& TeskSoundTesk4AdaptiveMusicEngineV950::shared()
{
    // A function-local static, so the engine is made on the first call, with thread-safe
    // initialization.
    static TeskSoundTesk4AdaptiveMusicEngineV950 engine;
    return engine;
}

TeskSoundTesk4AdaptiveMusicEngineV950::TeskSoundTesk4AdaptiveMusicEngineV950()
    : TeskSoundTesk4AdaptiveMusicEngineV950(
          [] { return std::make_shared<platform::audio::AudioEngine>(); })
{
}

TeskSoundTesk4AdaptiveMusicEngineV950::TeskSoundTesk4AdaptiveMusicEngineV950(
    AudioEngineFactory makeAudioEngine)
    : m_makeAudioEngine(std::move(makeAudioEngine))
{
}

void TeskSoundTesk4AdaptiveMusicEngineV950::startAdaptiveScore(TeskMusicIntensityStateV950 state,
                                                               bool dryRun)
{
    // State and tempo are recorded first, so a dry run, or a start that fails below, still reports
    // the requested state.
    setIntensity(state);
    if (dryRun) {
        return;
    }

    const StemBuffer stems = scoreFor(state);
    // 176400 frames fits in uint32_t easily; the clamp in frameCountFor keeps any count within the
    // buffer's capacity.
    const auto frames = static_cast<std::uint32_t>(stems.left.size());
    const auto format = platform::audio::AudioFormat::standard(scoreSampleRate, 2);
    // Every failure from here to the engine returns quietly. Any loop already playing goes on, and
    // m_isPlaying is left as it was.
    if (!format) {
        return;
    }
    const auto buffer = platform::audio::AudioPCMBuffer::make(*format, frames);
    if (!buffer) {
        return;
    }
    // The buffer has the capacity but starts empty. Its length is set before the copies so the
    // player sees all the frames.
    buffer->setFrameLength(frames);
    std::copy(stems.left.begin(), stems.left.end(), buffer->floatChannelData(0).begin());
    std::copy(stems.right.begin(), stems.right.end(), buffer->floatChannelData(1).begin());

    // The player is made once and kept across starts. The engine is asked of the factory until it
    // returns one, so a null result is retried on the next real start.
    if (!m_playerNode) {
        m_playerNode = std::make_shared<platform::audio::AudioPlayerNode>();
    }
    if (!m_audioEngine) {
        auto engine = m_makeAudioEngine ? m_makeAudioEngine() : nullptr;
        if (!engine) {
            return;
        }
        // The player is attached and connected in the buffer's own format, 44.1 kHz stereo.
        engine->attach(m_playerNode);
        engine->connect(m_playerNode, engine->mainMixerNode(), buffer->format());
        m_audioEngine = std::move(engine);
    }

    // A failed start is left unreported; the player then stays stopped with the new loop
    // queued, and the next real start tries the engine again.
    m_audioEngine->start();
    // Stopping first drops the loop already scheduled, so the new buffer plays from its beginning
    // rather than after the current one.
    m_playerNode->stop();
    m_playerNode->scheduleBuffer(buffer, platform::audio::AudioPlayerNodeBufferOptions::loops);
    m_playerNode->setVolume(scoreVolume);
    m_playerNode->play();
    m_isPlaying = true;
}

void TeskSoundTesk4AdaptiveMusicEngineV950::synthesizeScoreAhead(TeskMusicIntensityStateV950 state,
                                                                 platform::WorkerQueue& queue)
{
    // The job holds nothing of the engine, which may be gone before a queue that runs its
    // pending jobs when it stops.
    auto promise = std::make_shared<std::promise<StemBuffer>>();
    std::future<StemBuffer> score = promise->get_future();
    {
        // A new request replaces any earlier one. The dropped future does not block, and the older
        // job still runs but its result goes nowhere.
        const std::lock_guard lock(m_aheadLock);
        m_aheadState = state;
        m_ahead = std::move(score);
    }
    // The job captures only the shared promise and the state, and synthesize is static, so a late
    // job touches no engine member.
    queue.post([promise, state] {
        promise->set_value(synthesize(state, scoreDurationSec, scoreSampleRate));
    });
}

TeskSoundTesk4AdaptiveMusicEngineV950::StemBuffer
TeskSoundTesk4AdaptiveMusicEngineV950::scoreFor(TeskMusicIntensityStateV950 state)
{
    std::future<StemBuffer> ahead;
    {
        const std::lock_guard lock(m_aheadLock);
        // Only a request for the same state is claimed. A request for another state stays pending
        // for a later start of that state.
        if (m_aheadState == state) {
            ahead = std::move(m_ahead);
            m_aheadState.reset();
        }
    }
    setIntensity(state);
    if (ahead.valid()) {
        try {
            // Blocks until the worker has finished synthesizing. A promise destroyed without a
            // value makes get() throw future_error (broken_promise).
            return ahead.get();
        } catch (const std::future_error&) {
            // A queue that stopped before the job ran drops it; the score is made here then.
        }
    }
    return synthesize(state, scoreDurationSec, scoreSampleRate);
}

void TeskSoundTesk4AdaptiveMusicEngineV950::setIntensity(TeskMusicIntensityStateV950 state)
{
    std::lock_guard lock(m_lock);
    m_currentState = state;
    m_targetBPM = soundOf(state).tempoBPM;
}

TeskSoundTesk4AdaptiveMusicEngineV950::StemGains
TeskSoundTesk4AdaptiveMusicEngineV950::stemGains(TeskMusicIntensityStateV950 state)
{
    return soundOf(state).gains;
}

TeskSoundTesk4AdaptiveMusicEngineV950::StemBuffer
TeskSoundTesk4AdaptiveMusicEngineV950::synthesizeStemBuffer(TeskMusicIntensityStateV950 state,
                                                            double durationSec, double sampleRate)
{
    // Unlike the private synthesize, this public form also records the state and its tempo.
    setIntensity(state);
    return synthesize(state, durationSec, sampleRate);
}

TeskSoundTesk4AdaptiveMusicEngineV950::StemBuffer
TeskSoundTesk4AdaptiveMusicEngineV950::synthesize(TeskMusicIntensityStateV950 state,
                                                  double durationSec, double sampleRate)
{
    const std::int64_t frameCount = frameCountFor(durationSec, sampleRate);
    const StateSound sound = soundOf(state);
    const StemGains gains = sound.gains;
    // The state's own tempo, which a start of the state also sets.
    const double bpm = sound.tempoBPM;

    constexpr float twoPi = 6.283185f;
    // Major states voice from 261.63 and 174.61 Hz, the others from 220 and 146.83 Hz. The bass
    // sits an octave below the second voice.
    const float root = sound.isMajor ? 261.63f : 220.0f;
    const float secondVoice = sound.isMajor ? 174.61f : 146.83f;
    const float w1 = twoPi * root;
    const float w2 = twoPi * secondVoice;
    const float w3 = sound.isMajor ? 1382.3007f : 1097.1069f;
    const float bassAngular = twoPi * (secondVoice / 2.0f);
    // At 128 BPM this is about 2.133 beats per second.
    const auto beatsPerSecond = static_cast<float>(bpm / 60.0);
    const auto rate = static_cast<float>(sampleRate);

    StemBuffer result;
    result.left.resize(static_cast<std::size_t>(frameCount));
    result.right.resize(static_cast<std::size_t>(frameCount));
    // Every frame depends on its time alone, so runs of frames are synthesized on threads of
    // their own, this one included.
    const auto synthesizeFrames = [&](std::int64_t first, std::int64_t end) {
        for (std::int64_t frame = first; frame < end; ++frame) {
            const float t = static_cast<float>(frame) / rate;
            const float beats = t * beatsPerSecond;
            // Is 0 at each beat and rises to just under 1 before the next one.
            const float phase = fractionalPart(beats);

            // Each channel detunes differently (1.003, 0.998, 1.002), and that is what spreads the
            // pad in stereo. Bass, kick and lead are identical in both channels.
            const float padLeft = 0.3f * std::sin(w3 * t) + 0.45f * std::sin(w2 * t) +
                                  0.25f * std::sin(1.003f * w1 * t);
            const float padRight = 0.45f * std::sin(0.998f * w2 * t) +
                                   0.3f * std::sin(1.002f * w3 * t) + 0.25f * std::sin(w1 * t);
            // The bass restarts its decay twice per beat.
            const float bass = gains.bass * 0.55f * std::exp(-4.5f * fractionalPart(2.0f * beats)) *
                               std::sin(bassAngular * t);
            // The kick's pitch sweep runs in beats, once per beat.
            const float percussion =
                gains.perc * 0.5f * std::exp(-9.0f * phase) *
                std::sin(phase * twoPi * (55.0f + 95.0f * std::exp(-24.0f * phase)));
            // The lead is a voice at two and four times the root. A slow swell at 2.2 rad/s holds
            // its level between 0.24 and 1.0.
            const float lead = gains.lead * 0.46f *
                               (std::sin(2.0f * w1 * t) + 0.42f * std::sin(4.0f * w1 * t)) *
                               (0.62f + 0.38f * std::sin(2.2f * t));

            // The mix is scaled by 0.55 and clamped to ±0.95, so no frame reaches full scale.
            const float left =
                std::clamp(0.55f * (gains.pad * padLeft + bass + percussion + lead), -0.95f, 0.95f);
            const float right = std::clamp(
                0.55f * (gains.pad * padRight + bass + percussion + lead), -0.95f, 0.95f);
            // Each run writes its own range of indices into vectors already sized, so the threads
            // share them without a lock.
            result.left[static_cast<std::size_t>(frame)] = left;
            result.right[static_cast<std::size_t>(frame)] = right;
        }
    };
    // For example, 176400 frames / 16384 gives 10 runs of 17640 frames. Fewer than 32768 frames
    // give a single run.
    const std::int64_t runCount = std::max<std::int64_t>(frameCount / framesPerSynthesisRun, 1);
    platform::runEachInParallel(static_cast<std::size_t>(runCount), [&](std::size_t run) {
        const auto index = static_cast<std::int64_t>(run);
        // The integer bounds frameCount × index / runCount run from 0 to frameCount, each ending
        // where the next begins, with no gap or overlap.
        synthesizeFrames(frameCount * index / runCount, frameCount * (index + 1) / runCount);
    });
    // Added up in frame order, so that the peak does not depend on the runs.
    double sumOfSquares = 0.0;
    for (std::size_t frame = 0; frame < result.left.size(); ++frame) {
        const float left = result.left[frame];
        const float right = result.right[frame];
        // Each frame adds the mean of its two channels' squares, so the result is the RMS over
        // both channels.
        sumOfSquares +=
            (static_cast<double>(left) * left + static_cast<double>(right) * right) / 2.0;
    }

    // frameCount equals the vectors' size and is at least 1024, so the RMS never divides by zero.
    result.snapshot = TeskAdaptiveMusicMixSnapshotV950{
        .state = state,
        .bpm = bpm,
        .padGain = gains.pad,
        .pulseBassGain = gains.bass,
        .percussionGain = gains.perc,
        .leadBrassGain = gains.lead,
        .sampleRateHz = sampleRate,
        .synthesizedPeakRMS =
            static_cast<float>(std::sqrt(sumOfSquares / static_cast<double>(frameCount))),
    };
    return result;
}

TeskMusicIntensityStateV950 TeskSoundTesk4AdaptiveMusicEngineV950::currentState() const
{
    std::lock_guard lock(m_lock);
    return m_currentState;
}

double TeskSoundTesk4AdaptiveMusicEngineV950::targetBPM() const
{
    std::lock_guard lock(m_lock);
    return m_targetBPM;
}

// Reads state and tempo under one lock, so the pair always matches. Two separate calls to
// currentState and targetBPM could straddle a change.
TeskSoundTesk4AdaptiveMusicEngineV950::Intensity
TeskSoundTesk4AdaptiveMusicEngineV950::intensity() const
{
    std::lock_guard lock(m_lock);
    return {m_currentState, m_targetBPM};
}
