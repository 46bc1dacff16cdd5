#include "platform/audio/AudioMixerNode.h"

#include "AudioNodeTap.h"
#include "platform/audio/AudioPlayerNode.h"

#include <algorithm>
#include <array>

namespace platform::audio {

AudioMixerNode::AudioMixerNode(AudioFormat format)
    : m_format(format)
    , m_tap(std::make_unique<AudioNodeTap>())
{
}

AudioMixerNode::~AudioMixerNode() = default;

std::optional<AudioFormat> AudioMixerNode::outputFormat(std::uint32_t bus) const
{
    if (bus != 0) {
        return std::nullopt;
    }
    return m_format;
}

bool AudioMixerNode::installTap(std::uint32_t onBus, std::uint32_t bufferSize,
                                const std::optional<AudioFormat>& format, AudioNodeTapBlock block)
{
    if (onBus != 0) {
        return false;
    }
    return m_tap->install(m_format, bufferSize, format, std::move(block));
}

void AudioMixerNode::removeTap(std::uint32_t onBus)
{
    if (onBus == 0) {
        m_tap->remove();
    }
}

void AudioMixerNode::connectInput(const std::shared_ptr<AudioPlayerNode>& node)
{
    std::lock_guard lock(m_mutex);
    if (std::find(m_inputs.begin(), m_inputs.end(), node) == m_inputs.end()) {
        m_inputs.push_back(node);
    }
}

void AudioMixerNode::disconnectInput(const AudioPlayerNode* node)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_inputs, [node](const auto& input) { return input.get() == node; });
}

void AudioMixerNode::render(std::uint32_t frameCount, std::span<float> left, std::span<float> right)
{
    std::lock_guard lock(m_mutex);
    std::fill_n(left.begin(), frameCount, 0.0f);
    std::fill_n(right.begin(), frameCount, 0.0f);
    for (const auto& input : m_inputs) {
        input->renderAdding(frameCount, m_format.sampleRate, left, right);
    }
    for (std::uint32_t frame = 0; frame < frameCount; ++frame) {
        left[frame] = std::clamp(left[frame], -1.0f, 1.0f);
        right[frame] = std::clamp(right[frame], -1.0f, 1.0f);
    }
    const std::array<std::span<const float>, 2> channels{left.first(frameCount),
                                                         right.first(frameCount)};
    m_tap->deliver(channels, frameCount, m_sampleTime);
    m_sampleTime += frameCount;
}

} // namespace platform::audio
