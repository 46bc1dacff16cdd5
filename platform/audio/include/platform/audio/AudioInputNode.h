#pragma once

// The microphone of an engine. Asking the engine for its input node makes the engine capture
// while it runs on a device; a tap on the node's output receives the captured audio (44.1 kHz
// mono float) in blocks of the requested size. Without a capture device, or while the engine
// renders offline, the tap receives nothing.

#include "platform/audio/AudioTappedNode.h"

#include <span>

namespace platform::audio {

class AudioInputNode final : public AudioTappedNode {
private:
    friend class AudioEngine;

    explicit AudioInputNode(AudioFormat format);
    // Called on the capture thread with each captured run of mono frames.
    void deliverCaptured(std::span<const float> samples);
};

} // namespace platform::audio
