#pragma once

// The tap of one node: gathers the frames the node produces into blocks of the requested size
// and hands each full block to the tap's block. Installed and removed on the caller's thread,
// fed on the audio thread; removal waits for a block that is being delivered.

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioNodeTapBlock.h"
#include "platform/audio/AudioPCMBuffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace platform::audio {

class AudioNodeTap {
public:
    // Refuses a second tap, a block size of 0 or beyond a buffer's capacity, a format other
    // than the node's own, and an empty block.
    bool install(const AudioFormat& nodeFormat, std::uint32_t bufferSize,
                 const std::optional<AudioFormat>& requestedFormat, AudioNodeTapBlock block);
    void remove();

    // Appends frameCount frames, one span per channel of the node's format; sampleTime is the
    // node's time of the first of them.
    void deliver(std::span<const std::span<const float>> channels, std::uint32_t frameCount,
                 std::int64_t sampleTime);

private:
    std::atomic<bool> m_installed = false;
    std::mutex m_mutex;
    AudioNodeTapBlock m_block;
    AudioFormat m_format;
    std::uint32_t m_bufferSize = 0;
    std::shared_ptr<AudioPCMBuffer> m_pending;
    std::int64_t m_pendingSampleTime = 0;
};

} // namespace platform::audio
