#pragma once

// A player node: a queue of scheduled buffers that plays, one after another, into the engine's
// mixer while the node plays. A buffer scheduled to loop repeats until the node is stopped, so
// whatever is queued after it never plays. Buffers of any rate and channel count are accepted:
// they are resampled linearly to the mix rate, a mono buffer feeds both sides, and channels
// beyond the second are left out.

#include "platform/audio/AudioFormat.h"
#include "platform/audio/AudioPCMBuffer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace platform::audio {

enum class AudioPlayerNodeBufferOptions { none, loops };

class AudioPlayerNode {
public:
    AudioPlayerNode() = default;
    AudioPlayerNode(const AudioPlayerNode&) = delete;
    AudioPlayerNode& operator=(const AudioPlayerNode&) = delete;

    // Queues the buffer behind those already scheduled; a playing node with an empty queue
    // starts it at once. An empty buffer is ignored. The buffer must not change afterwards.
    void scheduleBuffer(std::shared_ptr<const AudioPCMBuffer> buffer,
                        AudioPlayerNodeBufferOptions options = AudioPlayerNodeBufferOptions::none);

    // Starts playing the queue. A node that already plays goes on where it is; a node whose
    // engine is not running (or that belongs to no engine) stays stopped.
    void play();
    // Stops playing and drops every scheduled buffer.
    void stop();
    bool isPlaying() const;

    // Gain applied to the node's output, 0 to 1.
    float volume() const { return m_volume.load(std::memory_order_relaxed); }
    void setVolume(float volume);

    // The format of the node's connection to the mixer, none while unconnected.
    std::optional<AudioFormat> outputFormat(std::uint32_t bus) const;
    bool isAttached() const;

private:
    friend class AudioEngine;
    friend class AudioMixerNode;

    struct ScheduledBuffer {
        std::shared_ptr<const AudioPCMBuffer> buffer;
        bool loops = false;
    };

    void attachToEngine(std::shared_ptr<const std::atomic<bool>> engineRunning);
    void detachFromEngine();
    void setConnectionFormat(std::optional<AudioFormat> format);
    // Adds this node's next frameCount frames, converted to the mix rate and scaled by the
    // volume, to left and right.
    void renderAdding(std::uint32_t frameCount, double mixSampleRate, std::span<float> left,
                      std::span<float> right);

    mutable std::mutex m_mutex;
    std::deque<ScheduledBuffer> m_queue;
    // Position in the front buffer, in its own frames; fractional while resampling.
    double m_position = 0.0;
    bool m_playing = false;
    std::shared_ptr<const std::atomic<bool>> m_engineRunning;
    std::optional<AudioFormat> m_connectionFormat;
    std::atomic<float> m_volume = 1.0f;
};

} // namespace platform::audio
