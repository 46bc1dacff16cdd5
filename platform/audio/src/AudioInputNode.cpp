#include "platform/audio/AudioInputNode.h"

#include "AudioNodeTap.h"

#include <array>

namespace platform::audio {

AudioInputNode::AudioInputNode(AudioFormat format)
    : m_format(format)
    , m_tap(std::make_unique<AudioNodeTap>())
{
}

AudioInputNode::~AudioInputNode() = default;

std::optional<AudioFormat> AudioInputNode::outputFormat(std::uint32_t bus) const
{
    if (bus != 0) {
        return std::nullopt;
    }
    return m_format;
}

bool AudioInputNode::installTap(std::uint32_t onBus, std::uint32_t bufferSize,
                                const std::optional<AudioFormat>& format, AudioNodeTapBlock block)
{
    if (onBus != 0) {
        return false;
    }
    return m_tap->install(m_format, bufferSize, format, std::move(block));
}

void AudioInputNode::removeTap(std::uint32_t onBus)
{
    if (onBus == 0) {
        m_tap->remove();
    }
}

void AudioInputNode::deliverCaptured(std::span<const float> samples)
{
    const std::array<std::span<const float>, 1> channels{samples};
    const auto frameCount = static_cast<std::uint32_t>(samples.size());
    m_tap->deliver(channels, frameCount, m_sampleTime);
    m_sampleTime += frameCount;
}

} // namespace platform::audio
