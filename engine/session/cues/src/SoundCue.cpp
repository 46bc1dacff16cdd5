/*
 * Synthesises each cue from a closed-form decaying sine chosen by kind. frameCount picks the
 * length, and sample turns a frame into seconds, evaluates the waveform and clamps it to ±0.85.
 * makeBuffer then writes the same value to both channels of a stereo float buffer.
 */
#include "engine/session/cues/SoundCue.h"

#include "platform/audio/AudioFormat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;
// 2π × 523.25 Hz and 2π × 659.25 Hz.
constexpr double angularC5 = 3287.6767119817187;
constexpr double angularE5 = 4142.189913758142;

double waveform(std::int64_t kind, double t)
{
    switch (kind) {
    case 0:
        // A thud whose pitch falls from 170 Hz towards 110 Hz.
        return std::exp(-14.0 * t) * std::sin(twoPi * t * (110.0 + 60.0 * std::exp(-20.0 * t))) *
               0.35;
    case 2:
        return std::exp(-5.0 * t) * (std::sin(angularC5 * t) + std::sin(angularE5 * t)) * 0.22;
    case 3:
        // The pitch falls linearly, from 240 Hz at t = 0 to 196 Hz at the end of the 0.2 s cue.
        return std::exp(-8.0 * t) * std::sin(twoPi * t * (240.0 - 220.0 * t)) * 0.36;
    default:
        return std::exp(-22.0 * t) * std::sin(angularE5 * t) * 0.26;
    }
}

} // namespace

std::uint32_t SoundCue::frameCount(std::int64_t kind)
{
    return kind == 2 ? longFrameCount : shortFrameCount;
}

float SoundCue::sample(std::int64_t kind, std::uint32_t frame)
{
    // Frame 44100 gives t = 1 s; every waveform is a sine of a multiple of t, so frame 0 is always
    // exactly 0.
    const double t = static_cast<double>(frame) / sampleRate;
    const double value = std::clamp(waveform(kind, t), -clampMagnitude, clampMagnitude);
    return static_cast<float>(value);
}

std::shared_ptr<platform::audio::AudioPCMBuffer> SoundCue::makeBuffer(std::int64_t kind)
{
    const std::uint32_t frames = frameCount(kind);
    const auto format = platform::audio::AudioFormat::standard(sampleRate, 2);
    if (!format) {
        return nullptr;
    }
    auto buffer = platform::audio::AudioPCMBuffer::make(*format, frames);
    if (!buffer) {
        return nullptr;
    }
    // Sets the valid length to the full capacity before the loop writes every frame.
    buffer->setFrameLength(frames);
    const auto left = buffer->floatChannelData(0);
    const auto right = buffer->floatChannelData(1);
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        const float value = sample(kind, frame);
        left[frame] = value;
        right[frame] = value;
    }
    return buffer;
}
