#pragma once

// The adaptive background score: for a requested intensity state, four seconds of stereo music
// synthesised from four procedural stems (pad, pulsing bass, kick, lead), mixed with the
// state's gains and looped on a player. A dry run only records the requested state and tempo;
// the loop already playing goes on, and the next real start replaces it from its beginning.
//
// Requests come from the main thread; the state and tempo may be read from any thread.

#include "TallowickCreatorStudio/Music/TeskAdaptiveMusicMixSnapshotV950.h"
#include "TallowickCreatorStudio/Music/TeskMusicIntensityStateV950.h"

#include "platform/audio/AudioEngine.h"
#include "platform/audio/AudioPlayerNode.h"
#include "platform/core/WorkerQueue.h"

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TeskSoundTesk4AdaptiveMusicEngineV950 {
public:
    using AudioEngineFactory = std::function<std::shared_ptr<platform::audio::AudioEngine>()>;

    struct StemGains {
        float pad = 0.0f;
        float bass = 0.0f;
        float perc = 0.0f;
        float lead = 0.0f;
    };

    struct StemBuffer {
        std::vector<float> left;
        std::vector<float> right;
        TeskAdaptiveMusicMixSnapshotV950 snapshot;
    };

    // The requested state together with its tempo, as one consistent pair.
    struct Intensity {
        TeskMusicIntensityStateV950 state;
        double bpm;
    };

    static constexpr double scoreDurationSec = 4.0;
    static constexpr double scoreSampleRate = 44100.0;
    static constexpr float scoreVolume = 0.24f;
    static constexpr std::int64_t minimumFrameCount = 1024;

    // The engine the application uses, made on first use.
    static TeskSoundTesk4AdaptiveMusicEngineV950& shared();

    TeskSoundTesk4AdaptiveMusicEngineV950();
    // makeAudioEngine is asked for the audio engine on the first real start.
    explicit TeskSoundTesk4AdaptiveMusicEngineV950(AudioEngineFactory makeAudioEngine);
    TeskSoundTesk4AdaptiveMusicEngineV950(const TeskSoundTesk4AdaptiveMusicEngineV950&) = delete;
    TeskSoundTesk4AdaptiveMusicEngineV950&
    operator=(const TeskSoundTesk4AdaptiveMusicEngineV950&) = delete;

    void startAdaptiveScore(TeskMusicIntensityStateV950 state, bool dryRun);
    // Synthesizes the score of the state on the queue's worker, so that the next real start of
    // that state plays it instead of synthesizing it then. A later call replaces the request.
    void synthesizeScoreAhead(TeskMusicIntensityStateV950 state, platform::WorkerQueue& queue);
    void setIntensity(TeskMusicIntensityStateV950 state);
    static StemGains stemGains(TeskMusicIntensityStateV950 state);
    // At least minimumFrameCount frames; a duration × rate beyond a buffer's capacity (or not a
    // number) is held to that capacity (or to the minimum).
    StemBuffer synthesizeStemBuffer(TeskMusicIntensityStateV950 state, double durationSec,
                                    double sampleRate);

    TeskMusicIntensityStateV950 currentState() const;
    double targetBPM() const;
    Intensity intensity() const;
    bool isPlaying() const { return m_isPlaying.load(); }

    // The score's audio graph, none before the first real start. Main thread.
    const std::shared_ptr<platform::audio::AudioEngine>& audioEngine() const
    {
        return m_audioEngine;
    }
    const std::shared_ptr<platform::audio::AudioPlayerNode>& playerNode() const
    {
        return m_playerNode;
    }

private:
    // The score's frames and mix figures for the state, touching nothing of an engine.
    static StemBuffer synthesize(TeskMusicIntensityStateV950 state, double durationSec,
                                 double sampleRate);
    // The score synthesized ahead for the state, waited for, or synthesized now.
    StemBuffer scoreFor(TeskMusicIntensityStateV950 state);

    mutable std::mutex m_lock;
    TeskMusicIntensityStateV950 m_currentState = TeskMusicIntensityStateV950::ambientExploration;
    double m_targetBPM = 92.0;
    std::atomic<bool> m_isPlaying = false;
    std::shared_ptr<platform::audio::AudioEngine> m_audioEngine;
    std::shared_ptr<platform::audio::AudioPlayerNode> m_playerNode;
    AudioEngineFactory m_makeAudioEngine;
    std::mutex m_aheadLock;
    std::optional<TeskMusicIntensityStateV950> m_aheadState;
    std::future<StemBuffer> m_ahead;
};
