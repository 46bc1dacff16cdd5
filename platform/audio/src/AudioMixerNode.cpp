/*
 * Mixes the connected player nodes into one stereo pair of spans. render zeroes the first
 * frameCount samples of each side and lets each input add its share at the mixer's sample rate. It
 * then clamps the sum to [-1, 1] and passes the clamped frames to the inherited tap. One mutex
 * guards the input list, so connecting or disconnecting waits for a render in progress.
 */
#include "platform/audio/AudioMixerNode.h"

#include "platform/audio/AudioPlayerNode.h"

#include <algorithm>
#include <array>

namespace platform::audio {

AudioMixerNode::AudioMixerNode(AudioFormat format)
    : AudioTappedNode(format)
{
}

void AudioMixerNode::connectInput(const std::shared_ptr<AudioPlayerNode>& node)
{
    std::lock_guard lock(m_mutex);
    // Connecting the same node twice keeps a single entry, so its samples are summed once per
    // render.
    if (std::find(m_inputs.begin(), m_inputs.end(), node) == m_inputs.end()) {
        m_inputs.push_back(node);
    }
}

void AudioMixerNode::disconnectInput(const AudioPlayerNode* node)
{
    std::lock_guard lock(m_mutex);
    // Matches by raw pointer, so a caller that holds only the node can disconnect it; a node that
    // is not connected leaves the list unchanged.
    std::erase_if(m_inputs, [node](const auto& input) { return input.get() == node; });
}

void AudioMixerNode::render(std::uint32_t frameCount, std::span<float> left, std::span<float> right)
{
    std::lock_guard lock(m_mutex);
    // Inputs only add into the spans, so these must start silent; each span must hold at least
    // frameCount floats.
    std::fill_n(left.begin(), frameCount, 0.0f);
    std::fill_n(right.begin(), frameCount, 0.0f);
    for (const auto& input : m_inputs) {
        input->renderAdding(frameCount, format().sampleRate, left, right);
    }
    for (std::uint32_t frame = 0; frame < frameCount; ++frame) {
        // Example: players at 0.5 and 0.8 sum to 1.3 and come out as 1.0.
        left[frame] = std::clamp(left[frame], -1.0f, 1.0f);
        right[frame] = std::clamp(right[frame], -1.0f, 1.0f);
    }
    const std::array<std::span<const float>, 2> channels{left.first(frameCount),
                                                         right.first(frameCount)};
    // The tap gets the clamped mix, the same values the caller gets back in left and right.
    deliverToTap(channels, frameCount);
}

} // namespace platform::audio
