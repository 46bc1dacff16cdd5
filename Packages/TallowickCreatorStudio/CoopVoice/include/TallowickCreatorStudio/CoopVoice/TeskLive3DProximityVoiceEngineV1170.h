#pragma once

// The live voice path of a co-op session. Captures the microphone, turns every loud enough
// 1024-frame buffer into a voice packet for the owner to send, and plays remote players' packets
// after placing each in 3D around the listener: fade and attenuation by distance, an equal-power
// pan against the listener's right, a one-pole low-pass that darkens with each wall and a short
// feedback echo.
//
// Capture keeps every k-th frame of the microphone (k = rate / 16000, rounded) and stamps the
// packet with the rate that leaves, so the far side plays it at its true pitch. Each speaker has
// a player of its own, mixed by the audio engine, whose queue is held to maximumQueuedLatency:
// a packet that would queue beyond it first drops what the speaker still had queued.
//
// What a remote sender can make the engine hold is bounded: a packet plays only at one of the
// rates a capture makes (acceptedSampleRates) and only when it lasts no longer than the queue
// limit, at most maximumSpeakers players exist, and the owner lets a speaker's player go when
// the speaker goes. Everything refused is counted.

#include "TallowickCreatorStudio/CoopVoice/TeskLiveVoiceLoopbackAuditV1170.h"

#include "platform/audio/AudioEngine.h"
#include "platform/core/Clock.h"

#include <glm/vec3.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TeskLive3DProximityVoiceEngineV1170 {
public:
    // Receives each captured packet and min(level x 6, 1); called on the audio capture thread.
    using VoicePacketHandler = std::function<void(std::vector<std::uint8_t>, float)>;

    static constexpr std::uint32_t captureBufferFrames = 1024;
    static constexpr double targetSampleRate = 16000.0;
    static constexpr float captureGateLevel = 0.012f;
    static constexpr std::chrono::milliseconds maximumQueuedLatency{200};
    // The rates encodeCaptureBuffer stamps for the usual microphone rates: 44.1 and 88.2 kHz
    // leave at 14,700 Hz, 32, 48, 96 and 192 kHz at 16,000 Hz, the lower rates as they are.
    static constexpr std::array<std::uint16_t, 6> acceptedSampleRates = {8000,  11025, 12000,
                                                                         14700, 16000, 22050};
    static constexpr std::size_t maximumSpeakers = 8;

    struct IngestStatistics {
        std::uint64_t droppedSampleRate = 0;
        std::uint64_t droppedTooLong = 0;
        std::uint64_t droppedOverSpeakerCapacity = 0;
    };

    struct StereoVoice {
        std::vector<float> left;
        std::vector<float> right;
    };

    struct CapturedPacket {
        std::vector<std::uint8_t> packet;
        float level = 0.0f;
    };

    // Plays through its own audio engine; the clock paces the queue limits.
    explicit TeskLive3DProximityVoiceEngineV1170(
        const platform::Clock& clock = platform::SteadyClock::shared());
    ~TeskLive3DProximityVoiceEngineV1170();
    TeskLive3DProximityVoiceEngineV1170(const TeskLive3DProximityVoiceEngineV1170&) = delete;
    TeskLive3DProximityVoiceEngineV1170&
    operator=(const TeskLive3DProximityVoiceEngineV1170&) = delete;

    // Does nothing while running; a failed start is absorbed and leaves the engine idle.
    void startLiveCaptureAndPlayback();
    // Does nothing while idle.
    void stop();
    bool isRunning() const { return m_isRunning; }

    // Dropped while idle, and when the packet does not decode, its rate is 0 or a position or
    // the right vector is not finite or zero. The speaker id picks the speaker's queue.
    void ingestRemoteVoicePacket(std::span<const std::uint8_t> packet, const std::string& speakerId,
                                 glm::vec3 listenerPos, glm::vec3 listenerRight,
                                 glm::vec3 speakerPos, std::int64_t occludingWalls);

    // Lets go of the players of every speaker not named, with what they still had queued.
    void releaseSpeakersOtherThan(const std::vector<std::string>& speakerIds);
    std::size_t speakerCount() const { return m_speakers.size(); }
    IngestStatistics ingestStatistics() const { return m_ingestStatistics; }

    // From the main thread; the audio thread calls a copy taken under the slot's lock.
    void setOnEncodedVoicePacket(VoicePacketHandler handler);

    // The audio engine, for taps on what the listener hears.
    platform::audio::AudioEngine& audioEngine() { return *m_audioEngine; }

    // One captured buffer of channel 0: decimated, gated and encoded; nothing below the gate.
    static std::optional<CapturedPacket> encodeCaptureBuffer(std::span<const float> channel0,
                                                             double inputSampleRate);
    // Steps 2 to 7 of playing one packet; nothing for a rate, position or right vector that
    // would give no sound but NaNs.
    static std::optional<StereoVoice> spatializeVoice(std::span<const float> samples,
                                                      double sampleRate, glm::vec3 listenerPos,
                                                      glm::vec3 listenerRight, glm::vec3 speakerPos,
                                                      std::int64_t occludingWalls);
    static float occludedCutoffHz(std::int64_t occludingWalls);

    static TeskLiveVoiceLoopbackAuditV1170 runSelfTestLoopbackVerification();

private:
    struct SpeakerQueue {
        std::shared_ptr<platform::audio::AudioPlayerNode> player;
        platform::Instant queuedUntil{};
    };

    void captured(const std::shared_ptr<platform::audio::AudioPCMBuffer>& buffer);
    // Nothing when the speaker is new and every player is taken.
    SpeakerQueue* queueFor(const std::string& speakerId);

    const platform::Clock& m_clock;
    std::unique_ptr<platform::audio::AudioEngine> m_audioEngine;
    std::map<std::string, SpeakerQueue> m_speakers;
    bool m_isRunning = false;
    bool m_tapInstalled = false;
    IngestStatistics m_ingestStatistics;
    std::atomic<std::shared_ptr<const VoicePacketHandler>> m_onEncodedVoicePacket;
};
