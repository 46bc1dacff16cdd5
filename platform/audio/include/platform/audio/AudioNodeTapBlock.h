#pragma once

// What a tap on a node's output receives: each completed block of the requested number of
// frames, in the node's output format, and the node's sample time of the block's first frame.
// Taps run on the audio thread that produced the frames; a block must not block, and must not
// install or remove taps itself.

#include "platform/audio/AudioPCMBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform::audio {

using AudioNodeTapBlock =
    std::function<void(const std::shared_ptr<AudioPCMBuffer>& buffer, std::int64_t sampleTime)>;

} // namespace platform::audio
