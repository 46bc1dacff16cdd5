#pragma once

// Frames in flight: a counting semaphore of slots, each standing for the per-frame resources
// of one frame the GPU may still be working on. The drawing thread takes a slot before it
// writes that slot's resources and hands it back with the frame's committed command buffer;
// a completion thread of its own waits for the frames in the order they were handed over,
// runs each frame's completion handler and frees its slot. Slots are handed out in turn
// (0, 1, 2, 0, ...) as long as frames complete in order, which they do on one queue.
//
// A command buffer's pool may be used by one thread at a time, and recording uses it: so the
// completion thread never releases a command buffer. Completed ones are released by the next
// acquire or release, on the drawing thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace platform::gpu {

class CommandBuffer;

class FrameSlots {
public:
    static constexpr std::ptrdiff_t maximumSlotCount = 16;

    // count is clamped to 1 ... maximumSlotCount.
    explicit FrameSlots(std::size_t count = 3);
    // Waits for every frame handed over, running their handlers.
    ~FrameSlots();
    FrameSlots(const FrameSlots&) = delete;
    FrameSlots& operator=(const FrameSlots&) = delete;

    std::size_t count() const { return m_busy.size(); }

    // Waits without a time limit until a slot is free, and takes it.
    std::size_t acquire();
    // Frees a slot whose frame was not committed.
    void release(std::size_t slot);
    // Frees the slot once commandBuffer has completed (or at once when it was never
    // submitted), after completedHandler (may be empty) has run on the completion thread. The
    // command buffer lives at least until the handler returns, so the handler may look at its
    // status through a plain pointer.
    void releaseOnCompletion(std::size_t slot, std::shared_ptr<CommandBuffer> commandBuffer,
                             std::function<void()> completedHandler);

private:
    struct PendingFrame {
        std::size_t slot = 0;
        std::shared_ptr<CommandBuffer> commandBuffer;
        std::function<void()> completedHandler;
    };

    void waitForFrames(std::stop_token stopToken);
    void markFree(std::size_t slot);
    void releaseCompletedCommandBuffers();

    std::counting_semaphore<maximumSlotCount> m_available;
    std::mutex m_mutex;
    std::condition_variable_any m_pendingChanged;
    std::vector<bool> m_busy;
    std::size_t m_nextSlot = 0;
    std::deque<PendingFrame> m_pending;
    std::vector<std::shared_ptr<CommandBuffer>> m_completed;
    std::jthread m_completionThread;
};

} // namespace platform::gpu
