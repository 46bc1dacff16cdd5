#pragma once

// The sample format of a buffer or a node's output: 32-bit float samples, one buffer per
// channel (the "standard" format of the audio layer), at some rate and channel count.

#include <cstdint>
#include <optional>

namespace platform::audio {

struct AudioFormat {
    double sampleRate = 0.0;
    std::uint32_t channelCount = 0;

    static constexpr std::uint32_t maximumChannelCount = 8;

    // The standard format, or nullopt for a rate that is not a positive finite number or a
    // channel count outside 1 to maximumChannelCount.
    static std::optional<AudioFormat> standard(double sampleRate, std::uint32_t channels);

    bool operator==(const AudioFormat&) const = default;
};

} // namespace platform::audio
