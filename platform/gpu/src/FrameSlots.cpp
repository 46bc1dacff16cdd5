#include "platform/gpu/FrameSlots.h"

#include "platform/gpu/CommandBuffer.h"

#include <algorithm>

namespace platform::gpu {

FrameSlots::FrameSlots(std::size_t count)
    : available_(
          std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(count), 1, maximumSlotCount))
    , busy_(static_cast<std::size_t>(
          std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(count), 1, maximumSlotCount)))
    , completionThread_([this](std::stop_token stopToken) { waitForFrames(stopToken); })
{
}

FrameSlots::~FrameSlots()
{
    completionThread_.request_stop();
    completionThread_.join();
    releaseCompletedCommandBuffers();
}

void FrameSlots::releaseCompletedCommandBuffers()
{
    std::vector<std::shared_ptr<CommandBuffer>> completed;
    {
        const std::lock_guard lock(mutex_);
        completed.swap(completed_);
    }
    // Released here, outside the lock, on the calling thread.
}

std::size_t FrameSlots::acquire()
{
    available_.acquire();
    releaseCompletedCommandBuffers();
    const std::lock_guard lock(mutex_);
    // The semaphore guarantees a free slot; the next in turn is free unless a frame was
    // skipped out of turn.
    std::size_t slot = nextSlot_;
    while (busy_[slot]) {
        slot = (slot + 1) % busy_.size();
    }
    busy_[slot] = true;
    nextSlot_ = (slot + 1) % busy_.size();
    return slot;
}

void FrameSlots::markFree(std::size_t slot)
{
    {
        const std::lock_guard lock(mutex_);
        if (slot >= busy_.size() || !busy_[slot]) {
            return;
        }
        busy_[slot] = false;
    }
    available_.release();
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
        const std::lock_guard lock(mutex_);
        pending_.push_back({slot, std::move(commandBuffer), std::move(completedHandler)});
    }
    pendingChanged_.notify_one();
}

void FrameSlots::waitForFrames(std::stop_token stopToken)
{
    for (;;) {
        PendingFrame frame;
        {
            std::unique_lock lock(mutex_);
            // On a stop request the frames still pending are finished before the thread ends.
            pendingChanged_.wait(lock, stopToken, [this] { return !pending_.empty(); });
            if (pending_.empty()) {
                return;
            }
            frame = std::move(pending_.front());
            pending_.pop_front();
        }
        if (frame.commandBuffer != nullptr) {
            frame.commandBuffer->waitUntilCompleted();
        }
        if (frame.completedHandler) {
            frame.completedHandler();
        }
        if (frame.commandBuffer != nullptr) {
            const std::lock_guard lock(mutex_);
            completed_.push_back(std::move(frame.commandBuffer));
        }
        markFree(frame.slot);
    }
}

} // namespace platform::gpu
