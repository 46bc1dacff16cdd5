/*
 * Gathers a node's frames into blocks of a fixed size for one tap block. install records the
 * node's format, the block size and the block under the mutex. deliver, called once per render,
 * copies planar channel spans into a pending AudioPCMBuffer and calls the block each time that
 * buffer fills, then starts a new one for the rest. A partly filled buffer carries over from one
 * deliver call to the next; remove drops it along with the block.
 */
#include "AudioNodeTap.h"

#include <algorithm>

namespace platform::audio {

bool AudioNodeTap::install(const AudioFormat& nodeFormat, std::uint32_t bufferSize,
                           const std::optional<AudioFormat>& requestedFormat,
                           AudioNodeTapBlock block)
{
    // The cap lets the AudioPCMBuffer::make call in deliver succeed for any accepted size.
    if (!block || bufferSize == 0 || bufferSize > AudioPCMBuffer::maximumFrameCapacity) {
        return false;
    }
    // No conversion takes place: only nullopt or exactly the node's own format is accepted.
    if (requestedFormat && *requestedFormat != nodeFormat) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    // Checked under the lock, so two installs racing each other cannot both succeed.
    if (m_installed) {
        return false;
    }
    m_block = std::move(block);
    m_format = nodeFormat;
    m_bufferSize = bufferSize;
    // Drops frames left from an earlier tap, so the first block starts with frames delivered after
    // this install.
    m_pending.reset();
    m_installed = true;
    return true;
}

void AudioNodeTap::remove()
{
    std::lock_guard lock(m_mutex);
    // remove holds the same mutex as deliver, so it waits for a block call in progress, and no
    // block runs after it returns.
    m_installed = false;
    m_block = nullptr;
    m_pending.reset();
}

void AudioNodeTap::deliver(std::span<const std::span<const float>> channels,
                           std::uint32_t frameCount, std::int64_t sampleTime)
{
    // This lock-free check keeps an untapped node off the mutex on the audio thread; the flag is
    // checked again under the lock because remove may run in between.
    if (!m_installed.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard lock(m_mutex);
    // A call with fewer spans than the format's channels is dropped whole.
    if (!m_installed || channels.size() < m_format.channelCount) {
        return;
    }
    std::uint32_t consumed = 0;
    while (consumed < frameCount) {
        if (!m_pending) {
            m_pending = AudioPCMBuffer::make(m_format, m_bufferSize);
            if (!m_pending) {
                return;
            }
            // Time of the block's first frame. Example: size 50, first call of 64 frames at time 0
            // fills a block stamped 0, then starts a buffer at 0 + 50 = 50 holding 14 frames; the
            // next call at time 64 adds 36 and delivers that block stamped 50.
            m_pendingSampleTime = sampleTime + consumed;
        }
        const std::uint32_t filled = m_pending->frameLength();
        // Takes whichever is smaller: the frames still to copy or the room left in the pending
        // buffer.
        const std::uint32_t count = std::min(frameCount - consumed, m_bufferSize - filled);
        for (std::uint32_t channel = 0; channel < m_format.channelCount; ++channel) {
            const auto source = channels[channel].subspan(consumed, count);
            std::copy(source.begin(), source.end(),
                      m_pending->floatChannelData(channel).begin() + filled);
        }
        m_pending->setFrameLength(filled + count);
        consumed += count;
        if (m_pending->frameLength() == m_bufferSize) {
            const std::shared_ptr<AudioPCMBuffer> full = std::move(m_pending);
            m_pending.reset();
            // The block runs with the mutex held and receives the full buffer; the next frames go
            // into a fresh one.
            m_block(full, m_pendingSampleTime);
        }
    }
}

} // namespace platform::audio
