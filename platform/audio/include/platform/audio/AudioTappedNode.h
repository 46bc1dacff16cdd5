#pragma once

// A node with one output bus (bus 0) that a tap can listen on: its format, the tap's install
// and removal, and the delivery of each rendered run with the node's running sample time. The
// microphone and the main mixer are both such nodes.

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioNodeTapBlock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace platform::audio {

class AudioNodeTap;

class AudioTappedNode {
public:
    virtual ~AudioTappedNode();
    AudioTappedNode(const AudioTappedNode&) = delete;
    AudioTappedNode& operator=(const AudioTappedNode&) = delete;

    std::optional<AudioFormat> outputFormat(std::uint32_t bus) const;

    // Only bus 0 exists; the format must be none or the node's own. One tap at a time.
    bool installTap(std::uint32_t onBus, std::uint32_t bufferSize,
                    const std::optional<AudioFormat>& format, AudioNodeTapBlock block);
    void removeTap(std::uint32_t onBus);

protected:
    explicit AudioTappedNode(AudioFormat format);

    const AudioFormat& format() const { return m_format; }
    // Hands the next frameCount frames of the output, one span a channel, to the tap; called
    // on the audio thread only.
    void deliverToTap(std::span<const std::span<const float>> channels, std::uint32_t frameCount);

private:
    const AudioFormat m_format;
    std::unique_ptr<AudioNodeTap> m_tap;
    std::int64_t m_sampleTime = 0;
};

} // namespace platform::audio
