#pragma once

// The microphone of an engine. Asking the engine for its input node makes the engine capture
// while it runs on a device; a tap on the node's output receives the captured audio (44.1 kHz
// mono float) in blocks of the requested size. Without a capture device, or while the engine
// renders offline, the tap receives nothing.

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioNodeTapBlock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace platform::audio {

class AudioNodeTap;

class AudioInputNode {
public:
    ~AudioInputNode();
    AudioInputNode(const AudioInputNode&) = delete;
    AudioInputNode& operator=(const AudioInputNode&) = delete;

    std::optional<AudioFormat> outputFormat(std::uint32_t bus) const;

    // Only bus 0 exists; the format must be none or the node's own. One tap at a time.
    bool installTap(std::uint32_t onBus, std::uint32_t bufferSize,
                    const std::optional<AudioFormat>& format, AudioNodeTapBlock block);
    void removeTap(std::uint32_t onBus);

private:
    friend class AudioEngine;

    explicit AudioInputNode(AudioFormat format);
    // Called on the capture thread with each captured run of mono frames.
    void deliverCaptured(std::span<const float> samples);

    const AudioFormat m_format;
    std::unique_ptr<AudioNodeTap> m_tap;
    std::int64_t m_sampleTime = 0;
};

} // namespace platform::audio
