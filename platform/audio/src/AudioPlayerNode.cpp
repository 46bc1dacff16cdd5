/*
 * Plays a queue of scheduled buffers into the mix one after another, adding each sample times the
 * volume to the mixer's spans. One mutex guards the queue, the play state and m_position, the read
 * position in the front buffer. That position is fractional when the buffer's rate differs from
 * the mix rate. play takes effect only while the node is attached and the engine's shared running
 * flag is set. stop and detachFromEngine drop the queue and reset the position.
 */
#include "platform/audio/AudioPlayerNode.h"

#include <algorithm>
#include <cmath>

namespace platform::audio {

void AudioPlayerNode::scheduleBuffer(std::shared_ptr<const AudioPCMBuffer> buffer,
                                     AudioPlayerNodeBufferOptions options)
{
    // Null or empty buffers are never queued.
    if (!buffer || buffer->frameLength() == 0) {
        return;
    }
    std::lock_guard lock(m_mutex);
    // Any option other than loops plays the buffer once.
    m_queue.push_back({std::move(buffer), options == AudioPlayerNodeBufferOptions::loops});
}

void AudioPlayerNode::play()
{
    std::lock_guard lock(m_mutex);
    // Playing an already playing node keeps its queue and position.
    if (m_playing) {
        return;
    }
    // Unattached or with the engine stopped, play leaves the node stopped without reporting it.
    if (!m_engineRunning || !m_engineRunning->load()) {
        return;
    }
    m_playing = true;
}

void AudioPlayerNode::stop()
{
    std::lock_guard lock(m_mutex);
    m_playing = false;
    m_queue.clear();
    m_position = 0.0;
}

bool AudioPlayerNode::isPlaying() const
{
    std::lock_guard lock(m_mutex);
    return m_playing;
}

void AudioPlayerNode::setVolume(float volume)
{
    // std::clamp would pass a NaN through, since both comparisons are false, so NaN is mapped to 0
    // first; 7 gives 1 and -1 gives 0.
    m_volume.store(std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f),
                   std::memory_order_relaxed);
}

std::optional<AudioFormat> AudioPlayerNode::outputFormat(std::uint32_t bus) const
{
    std::lock_guard lock(m_mutex);
    if (bus != 0) {
        return std::nullopt;
    }
    // Empty until setConnectionFormat gives one.
    return m_connectionFormat;
}

bool AudioPlayerNode::isAttached() const
{
    std::lock_guard lock(m_mutex);
    return m_engineRunning != nullptr;
}

void AudioPlayerNode::attachToEngine(std::shared_ptr<const std::atomic<bool>> engineRunning)
{
    std::lock_guard lock(m_mutex);
    m_engineRunning = std::move(engineRunning);
}

void AudioPlayerNode::detachFromEngine()
{
    std::lock_guard lock(m_mutex);
    // Detaching also clears the format and the play state, so the node is silent until attached
    // and played again.
    m_engineRunning.reset();
    m_connectionFormat.reset();
    m_playing = false;
    m_queue.clear();
    m_position = 0.0;
}

void AudioPlayerNode::setConnectionFormat(std::optional<AudioFormat> format)
{
    std::lock_guard lock(m_mutex);
    m_connectionFormat = format;
}

void AudioPlayerNode::renderAdding(std::uint32_t frameCount, double mixSampleRate,
                                   std::span<float> left, std::span<float> right)
{
    std::lock_guard lock(m_mutex);
    // A stopped node adds nothing and leaves the mix spans as they are.
    if (!m_playing) {
        return;
    }
    const float gain = volume();
    std::uint32_t frame = 0;
    while (frame < frameCount && !m_queue.empty()) {
        const ScheduledBuffer& entry = m_queue.front();
        const AudioPCMBuffer& buffer = *entry.buffer;
        const std::uint32_t length = buffer.frameLength();
        if (m_position >= length) {
            if (entry.loops) {
                // A looping buffer wraps instead of leaving the queue, e.g. 31.5 in a 30-frame
                // buffer becomes 1.5, so buffers queued after it wait.
                m_position = std::fmod(m_position, static_cast<double>(length));
            } else {
                // Keeps the overshoot for the next buffer, e.g. 101 after a 100-frame buffer
                // starts the next at frame 1.
                m_position -= length;
                m_queue.pop_front();
                if (m_queue.empty()) {
                    // The node stays playing, so a buffer scheduled later starts at its frame 0.
                    m_position = 0.0;
                }
            }
            continue;
        }
        const std::span<const float> sourceLeft = buffer.floatChannelData(0);
        const std::span<const float> sourceRight =
            buffer.format().channelCount > 1 ? buffer.floatChannelData(1) : sourceLeft;
        // Source frames per mix frame: 22050 / 44100 = 0.5 plays each source frame over two mix
        // frames.
        const double step = buffer.format().sampleRate / mixSampleRate;
        // The copy path needs equal rates and a whole-frame position; otherwise the interpolating
        // loop below runs.
        if (step == 1.0 && m_position == std::floor(m_position)) {
            // Same rate: the samples pass unchanged, so the mix hears them exactly.
            const auto start = static_cast<std::uint32_t>(m_position);
            const std::uint32_t count = std::min(frameCount - frame, length - start);
            for (std::uint32_t index = 0; index < count; ++index) {
                left[frame + index] += sourceLeft[start + index] * gain;
                right[frame + index] += sourceRight[start + index] * gain;
            }
            frame += count;
            m_position += count;
            continue;
        }
        while (frame < frameCount && m_position < length) {
            const auto index = static_cast<std::uint32_t>(m_position);
            // At the last frame next equals index, so the final sample is held, e.g. position 3.5
            // in a 4-frame buffer gives sample 3.
            const std::uint32_t next = std::min(index + 1, length - 1);
            const auto fraction = static_cast<float>(m_position - index);
            // Linear interpolation, e.g. position 1.5 between 0.1 and 0.2 gives 0.15.
            const float leftSample =
                sourceLeft[index] + (sourceLeft[next] - sourceLeft[index]) * fraction;
            const float rightSample =
                sourceRight[index] + (sourceRight[next] - sourceRight[index]) * fraction;
            left[frame] += leftSample * gain;
            right[frame] += rightSample * gain;
            ++frame;
            m_position += step;
        }
    }
}

} // namespace platform::audio
