/*
 * Base for nodes with a single output bus, bus 0, in a fixed format and with one tap on it.
 * installTap and removeTap forward to an owned AudioNodeTap. Subclasses call deliverToTap once per
 * render. Each call is stamped with a running sample count that starts at 0 and grows by
 * frameCount on every call, whether or not a tap is installed.
 */
#include "platform/audio/AudioTappedNode.h"

#include "AudioNodeTap.h"

namespace platform::audio {

AudioTappedNode::AudioTappedNode(AudioFormat format)
    : m_format(format)
    , m_tap(std::make_unique<AudioNodeTap>())
{
}

// Defaulted here, where AudioNodeTap is a complete type, so the unique_ptr can destroy it.
AudioTappedNode::~AudioTappedNode() = default;

std::optional<AudioFormat> AudioTappedNode::outputFormat(std::uint32_t bus) const
{
    if (bus != 0) {
        return std::nullopt;
    }
    return m_format;
}

bool AudioTappedNode::installTap(std::uint32_t onBus, std::uint32_t bufferSize,
                                 const std::optional<AudioFormat>& format, AudioNodeTapBlock block)
{
    // Only bus 0 exists, so a tap on any other bus is refused.
    if (onBus != 0) {
        return false;
    }
    return m_tap->install(m_format, bufferSize, format, std::move(block));
}

void AudioTappedNode::removeTap(std::uint32_t onBus)
{
    // Removing from any other bus does nothing.
    if (onBus == 0) {
        m_tap->remove();
    }
}

void AudioTappedNode::deliverToTap(std::span<const std::span<const float>> channels,
                                   std::uint32_t frameCount)
{
    m_tap->deliver(channels, frameCount, m_sampleTime);
    // The count advances even with no tap, so a tap installed later gets times measured from the
    // node's first render.
    m_sampleTime += frameCount;
}

} // namespace platform::audio
