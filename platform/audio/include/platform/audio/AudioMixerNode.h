#pragma once

// The engine's main mixer: the sum of every connected player node at the mix format (44.1 kHz
// stereo float), limited to [-1, 1] so that the speakers, the offline render and a tap all get
// the same samples. A tap on its output hears exactly what goes to the speakers.

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioNodeTapBlock.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace platform::audio {

class AudioNodeTap;
class AudioPlayerNode;

class AudioMixerNode {
public:
    ~AudioMixerNode();
    AudioMixerNode(const AudioMixerNode&) = delete;
    AudioMixerNode& operator=(const AudioMixerNode&) = delete;

    std::optional<AudioFormat> outputFormat(std::uint32_t bus) const;

    // Only bus 0 exists; the format must be none or the mix format. One tap at a time.
    bool installTap(std::uint32_t onBus, std::uint32_t bufferSize,
                    const std::optional<AudioFormat>& format, AudioNodeTapBlock block);
    void removeTap(std::uint32_t onBus);

private:
    friend class AudioEngine;

    explicit AudioMixerNode(AudioFormat format);

    void connectInput(const std::shared_ptr<AudioPlayerNode>& node);
    void disconnectInput(const AudioPlayerNode* node);
    // Renders the next frameCount frames of the mix into left and right.
    void render(std::uint32_t frameCount, std::span<float> left, std::span<float> right);

    const AudioFormat m_format;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<AudioPlayerNode>> m_inputs;
    std::int64_t m_sampleTime = 0;
    std::unique_ptr<AudioNodeTap> m_tap;
};

} // namespace platform::audio
