/*
 * Hands out a bounded set of frame slots and takes them back either at once or once a frame's
 * command buffer has completed. A counting semaphore counts the free slots and m_busy marks the
 * taken ones; markFree clears the flag before it releases the semaphore, so each unit of the count
 * stands for a slot that really is free. A thread started in the constructor works through
 * m_pending in order. The command buffers it finishes are dropped later by acquire, release or the
 * destructor, not on that thread.
 */
#include "platform/gpu/FrameSlots.h"

#include "platform/gpu/CommandBuffer.h"

#include <algorithm>

namespace platform::gpu {

// A count of 0 or less gives one slot and a count above maximumSlotCount gives that maximum; the
// semaphore and m_busy use the same clamped value.
FrameSlots::FrameSlots(std::size_t count)
    : m_available(
          std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(count), 1, maximumSlotCount))
    , m_busy(static_cast<std::size_t>(
          std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(count), 1, maximumSlotCount)))
    , m_completionThread([this](std::stop_token stopToken) { waitForFrames(stopToken); })
{
}

FrameSlots::~FrameSlots()
{
    m_completionThread.request_stop();
    // The thread is joined before the last release so that it can no longer add to m_completed.
    m_completionThread.join();
    releaseCompletedCommandBuffers();
}

void FrameSlots::releaseCompletedCommandBuffers()
{
    std::vector<std::shared_ptr<CommandBuffer>> completed;
    {
        const std::lock_guard lock(m_mutex);
        completed.swap(m_completed);
    }
    // Released here, outside the lock, on the calling thread.
}

std::size_t FrameSlots::acquire()
{
    m_available.acquire();
    releaseCompletedCommandBuffers();
    const std::lock_guard lock(m_mutex);
    // The semaphore guarantees a free slot; the next in turn is free unless a frame was
    // skipped out of turn.
    std::size_t slot = m_nextSlot;
    while (m_busy[slot]) {
        slot = (slot + 1) % m_busy.size();
    }
    m_busy[slot] = true;
    m_nextSlot = (slot + 1) % m_busy.size();
    return slot;
}

void FrameSlots::markFree(std::size_t slot)
{
    {
        const std::lock_guard lock(m_mutex);
        // An out-of-range slot or one that is already free is ignored, so a repeated release
        // cannot raise the semaphore above the number of free slots.
        if (slot >= m_busy.size() || !m_busy[slot]) {
            return;
        }
        m_busy[slot] = false;
    }
    m_available.release();
}

void FrameSlots::release(std::size_t slot)
{
    markFree(slot);
    releaseCompletedCommandBuffers();
}

void FrameSlots::releaseOnCompletion(std::size_t slot, std::shared_ptr<CommandBuffer> commandBuffer,
                                     std::function<void()> completedHandler)
{
    {
        const std::lock_guard lock(m_mutex);
        m_pending.push_back({slot, std::move(commandBuffer), std::move(completedHandler)});
    }
    m_pendingChanged.notify_one();
}

void FrameSlots::waitForFrames(std::stop_token stopToken)
{
    for (;;) {
        PendingFrame frame;
        {
            std::unique_lock lock(m_mutex);
            // On a stop request the frames still pending are finished before the thread ends.
            m_pendingChanged.wait(lock, stopToken, [this] { return !m_pending.empty(); });
            if (m_pending.empty()) {
                return;
            }
            frame = std::move(m_pending.front());
            m_pending.pop_front();
        }
        if (frame.commandBuffer != nullptr) {
            frame.commandBuffer->waitUntilCompleted();
        }
        // The handler runs before the slot is freed, so acquire cannot hand this slot out again
        // until the handler has returned.
        if (frame.completedHandler) {
            frame.completedHandler();
        }
        if (frame.commandBuffer != nullptr) {
            const std::lock_guard lock(m_mutex);
            m_completed.push_back(std::move(frame.commandBuffer));
        }
        markFree(frame.slot);
    }
}

} // namespace platform::gpu
