/*
 * Planar float buffer: every channel lives in one zero-filled vector, channel c at samples [c ×
 * capacity, (c + 1) × capacity). make is the only way to create one, since the constructor needs a
 * ConstructionToken. It refuses capacities above maximumFrameCapacity and formats that
 * AudioFormat::standard rejects. frameLength counts the valid frames and is kept within the
 * capacity.
 */
#include "platform/audio/AudioPCMBuffer.h"

namespace platform::audio {

std::shared_ptr<AudioPCMBuffer> AudioPCMBuffer::make(const AudioFormat& format,
                                                     std::uint32_t frameCapacity)
{
    // A capacity of 0 is accepted and gives a buffer with empty channels.
    if (frameCapacity > maximumFrameCapacity) {
        return nullptr;
    }
    // Formats built without standard are checked here too, e.g. 0 channels or a NaN rate.
    if (!AudioFormat::standard(format.sampleRate, format.channelCount)) {
        return nullptr;
    }
    return std::make_shared<AudioPCMBuffer>(ConstructionToken{}, format, frameCapacity);
}

AudioPCMBuffer::AudioPCMBuffer(ConstructionToken, const AudioFormat& format,
                               std::uint32_t frameCapacity)
    : m_format(format)
    , m_frameCapacity(frameCapacity)
    , m_samples(static_cast<std::size_t>(frameCapacity) * format.channelCount, 0.0f)
{
}

bool AudioPCMBuffer::setFrameLength(std::uint32_t frameLength)
{
    // A refused length leaves the previous one in place.
    if (frameLength > m_frameCapacity) {
        return false;
    }
    m_frameLength = frameLength;
    return true;
}

std::span<float> AudioPCMBuffer::floatChannelData(std::uint32_t channel)
{
    // An out-of-range channel gives an empty span, e.g. channel 2 of a stereo buffer.
    if (channel >= m_format.channelCount) {
        return {};
    }
    // The span covers the whole capacity, not just frameLength. Example: capacity 8820, channel 1
    // → subspan(8820, 8820).
    return std::span<float>(m_samples).subspan(static_cast<std::size_t>(channel) * m_frameCapacity,
                                               m_frameCapacity);
}

std::span<const float> AudioPCMBuffer::floatChannelData(std::uint32_t channel) const
{
    if (channel >= m_format.channelCount) {
        return {};
    }
    return std::span<const float>(m_samples).subspan(
        static_cast<std::size_t>(channel) * m_frameCapacity, m_frameCapacity);
}

} // namespace platform::audio
