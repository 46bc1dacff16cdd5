#pragma once

// The screen recorder's tap on the window's finished frames. While a listener is set, each
// on-screen frame's drawable is copied, in the frame's own command buffer after the overlay,
// into one of a few host-visible staging buffers; once the frame's GPU work has completed the
// pixels go to the listener on a thread of the tap's own, so neither the draw nor the
// renderer's completion thread waits for the listener. A frame finding every staging buffer
// still on its way to the listener is skipped.

#include "engine/render/WindowFrame.h"

#include "platform/core/WorkerQueue.h"
#include "platform/gpu/Forward.h"
#include "platform/gpu/PixelFormat.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class WindowFrameTap : public std::enable_shared_from_this<WindowFrameTap> {
public:
    static constexpr std::size_t stagingBufferCount = 3;

    // One frame's copy: handed to the listener once the frame has completed, or given up
    // (its staging buffer free again) when the frame fails or is never committed.
    class TappedFrame {
    public:
        TappedFrame(std::shared_ptr<WindowFrameTap> tap, std::size_t staging);
        ~TappedFrame();
        TappedFrame(const TappedFrame&) = delete;
        TappedFrame& operator=(const TappedFrame&) = delete;

        // The frame's completion handler: whether its command buffer completed.
        void frameCompleted(bool succeeded);

    private:
        std::shared_ptr<WindowFrameTap> m_tap;
        std::size_t m_staging = 0;
        bool m_isSettled = false;
    };

    explicit WindowFrameTap(std::shared_ptr<platform::gpu::Device> device);
    // Frames still waiting for the listener are dropped.
    ~WindowFrameTap();
    WindowFrameTap(const WindowFrameTap&) = delete;
    WindowFrameTap& operator=(const WindowFrameTap&) = delete;

    // Returns once a call of the previous listener in progress has returned.
    void setListener(WindowFrameListener listener);

    // Drawing thread. Records the copy of the finished drawable; none (and nothing recorded)
    // without a listener, for a drawable that cannot be copied, or with no staging buffer free.
    std::shared_ptr<TappedFrame>
    encodeCopy(platform::gpu::CommandBuffer& commandBuffer,
               const std::shared_ptr<platform::gpu::Drawable>& drawable, std::uint64_t frameNumber);

private:
    enum class StagingState { free, copying, delivering };
    struct StagingBuffer {
        std::shared_ptr<platform::gpu::Buffer> buffer;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        platform::gpu::PixelFormat pixelFormat = platform::gpu::PixelFormat::bgra8Unorm;
        std::uint64_t frameNumber = 0;
        StagingState state = StagingState::free;
    };

    // Sizes a staging buffer in `copying` state for the drawable; false when it cannot be made.
    bool ensureStagingSize(StagingBuffer& staging, const platform::gpu::Drawable& drawable);
    void giveBack(std::size_t staging);
    void queueForDelivery(std::size_t staging);
    void deliverFrame(std::size_t ready);

    const std::shared_ptr<platform::gpu::Device> m_device;

    std::atomic<bool> m_hasListener = false;
    // Held while the listener runs, so that replacing it waits for a call in progress.
    std::mutex m_listenerMutex;
    WindowFrameListener m_listener;

    std::mutex m_mutex;
    std::array<StagingBuffer, stagingBufferCount> m_staging;
    // Last, so that it stops before the rest goes.
    platform::WorkerQueue m_delivery{"frame tap", platform::PendingJobsOnStop::dropped};
};
