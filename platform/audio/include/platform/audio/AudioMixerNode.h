#pragma once

// The engine's main mixer: the sum of every connected player node at the mix format (44.1 kHz
// stereo float), limited to [-1, 1] so that the speakers, the offline render and a tap all get
// the same samples. A tap on its output hears exactly what goes to the speakers.

#include "platform/audio/AudioTappedNode.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace platform::audio {

class AudioPlayerNode;

class AudioMixerNode final : public AudioTappedNode {
private:
    friend class AudioEngine;

    explicit AudioMixerNode(AudioFormat format);

    void connectInput(const std::shared_ptr<AudioPlayerNode>& node);
    void disconnectInput(const AudioPlayerNode* node);
    // Renders the next frameCount frames of the mix into left and right.
    void render(std::uint32_t frameCount, std::span<float> left, std::span<float> right);

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<AudioPlayerNode>> m_inputs;
};

} // namespace platform::audio
