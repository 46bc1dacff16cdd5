/*
 * Wraps each captured mono run as a single channel and hands it, with its length as frame count,
 * to tap delivery.
 */
#include "platform/audio/AudioInputNode.h"

#include <array>

namespace platform::audio {

AudioInputNode::AudioInputNode(AudioFormat format)
    : AudioTappedNode(format)
{
}

void AudioInputNode::deliverCaptured(std::span<const float> samples)
{
    const std::array<std::span<const float>, 1> channels{samples};
    deliverToTap(channels, static_cast<std::uint32_t>(samples.size()));
}

} // namespace platform::audio
