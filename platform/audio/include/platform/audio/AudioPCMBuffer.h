#pragma once

// A buffer of PCM audio in the standard format: a fixed capacity of frames per channel and the
// number of frames that hold sound. Buffers handed to a player or a tap are shared read-only.

#include "platform/audio/AudioFormat.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::audio {

class AudioPCMBuffer {
    struct ConstructionToken {};

public:
    // About six minutes at 44.1 kHz; larger requests are refused rather than allocated.
    static constexpr std::uint32_t maximumFrameCapacity = 1u << 24;

    // A silent buffer with a frame length of 0, or nullptr when the capacity is too large.
    static std::shared_ptr<AudioPCMBuffer> make(const AudioFormat& format,
                                                std::uint32_t frameCapacity);

    AudioPCMBuffer(ConstructionToken, const AudioFormat& format, std::uint32_t frameCapacity);

    const AudioFormat& format() const { return m_format; }
    std::uint32_t frameCapacity() const { return m_frameCapacity; }
    std::uint32_t frameLength() const { return m_frameLength; }
    // Refuses (and returns false for) a length beyond the capacity.
    bool setFrameLength(std::uint32_t frameLength);

    // The whole capacity of one channel; empty for a channel the format does not have.
    std::span<float> floatChannelData(std::uint32_t channel);
    std::span<const float> floatChannelData(std::uint32_t channel) const;

private:
    AudioFormat m_format;
    std::uint32_t m_frameCapacity;
    std::uint32_t m_frameLength = 0;
    std::vector<float> m_samples;
};

} // namespace platform::audio
