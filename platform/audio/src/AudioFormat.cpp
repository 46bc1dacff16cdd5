/*
 * Validates a rate and channel count before building the standard format, rejecting NaN, infinite,
 * zero and negative rates.
 */
#include "platform/audio/AudioFormat.h"

#include <cmath>

namespace platform::audio {

std::optional<AudioFormat> AudioFormat::standard(double sampleRate, std::uint32_t channels)
{
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0) {
        return std::nullopt;
    }
    if (channels == 0 || channels > maximumChannelCount) {
        return std::nullopt;
    }
    return AudioFormat{sampleRate, channels};
}

} // namespace platform::audio
