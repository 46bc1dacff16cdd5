#pragma once

// The synthesised sound cues of the session host: one short stereo waveform per kind of world
// sound event (0 dice thrown, 1 plain move, 2 special event, 3 hit or capture; any other kind
// sounds like a plain move). No sound file is involved.

#include "platform/audio/AudioPCMBuffer.h"

#include <cstdint>
#include <memory>

struct SoundCue {
    static constexpr double sampleRate = 44100.0;
    static constexpr std::uint32_t longFrameCount = 19845; // 0.45 s, kind 2 only
    static constexpr std::uint32_t shortFrameCount = 8820; // 0.2 s
    static constexpr double clampMagnitude = 0.85;

    static std::uint32_t frameCount(std::int64_t kind);
    // The value of the cue at a frame, the same on both channels.
    static float sample(std::int64_t kind, std::uint32_t frame);
    // The whole cue as a stereo buffer at 44.1 kHz, or nullptr when it cannot be made.
    static std::shared_ptr<platform::audio::AudioPCMBuffer> makeBuffer(std::int64_t kind);
};
