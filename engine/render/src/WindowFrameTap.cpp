/*
 * Copies each finished window frame into one of a fixed set of host-visible staging buffers and
 * hands the pixels to a listener on the tap's own worker thread. Each buffer moves from free to
 * copying, then delivering, then free, and m_mutex guards the state. encodeCopy claims a free
 * buffer and records the GPU copy. The returned TappedFrame must see the frame's completion
 * through frameCompleted, or be destroyed, so the buffer is either queued for delivery or freed.
 * deliverFrame calls the listener under m_listenerMutex and frees the buffer only afterwards.
 */
#include "WindowFrameTap.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Swapchain.h"

#include <algorithm>

using namespace platform::gpu;

WindowFrameTap::TappedFrame::TappedFrame(std::shared_ptr<WindowFrameTap> tap, std::size_t staging)
    : m_tap(std::move(tap))
    , m_staging(staging)
{
}

WindowFrameTap::TappedFrame::~TappedFrame()
{
    // A frame that never reported completion still frees its buffer here, so no slot stays stuck
    // in copying.
    if (!m_isSettled) {
        m_tap->giveBack(m_staging);
    }
}

void WindowFrameTap::TappedFrame::frameCompleted(bool succeeded)
{
    // m_isSettled makes a second completion call a no-op and stops the destructor from freeing a
    // buffer already queued or freed.
    if (m_isSettled) {
        return;
    }
    m_isSettled = true;
    if (succeeded) {
        m_tap->queueForDelivery(m_staging);
    } else {
        m_tap->giveBack(m_staging);
    }
}

WindowFrameTap::WindowFrameTap(std::shared_ptr<Device> device)
    : m_device(std::move(device))
{
}

WindowFrameTap::~WindowFrameTap() = default;

void WindowFrameTap::setListener(WindowFrameListener listener)
{
    const std::lock_guard lock(m_listenerMutex);
    // The flag is set from the new listener before it is stored, and encodeCopy reads it without
    // taking this mutex.
    m_hasListener = static_cast<bool>(listener);
    m_listener = std::move(listener);
}

std::shared_ptr<WindowFrameTap::TappedFrame>
WindowFrameTap::encodeCopy(CommandBuffer& commandBuffer, const std::shared_ptr<Drawable>& drawable,
                           std::uint64_t frameNumber)
{
    // These checks run before any buffer is claimed, so nothing has to be undone on these early
    // returns.
    if (!m_hasListener || drawable == nullptr || !drawable->canBeCopied()) {
        return nullptr;
    }
    std::size_t chosen = 0;
    {
        const std::lock_guard lock(m_mutex);
        const auto free = std::find_if(m_staging.begin(), m_staging.end(), [](const auto& staging) {
            return staging.state == StagingState::free;
        });
        if (free == m_staging.end()) {
            return nullptr;
        }
        free->state = StagingState::copying;
        // Only the index is kept, because TappedFrame and the delivery job refer to the buffer by
        // index into the fixed array.
        chosen = static_cast<std::size_t>(free - m_staging.begin());
    }
    // A copying buffer belongs to the drawing thread until its frame completes.
    StagingBuffer& staging = m_staging[chosen];
    // The frame is made before sizing the buffer, so if sizing fails, destroying it on return
    // hands the buffer back through the destructor.
    auto tapped = std::make_shared<TappedFrame>(shared_from_this(), chosen);
    if (!ensureStagingSize(staging, *drawable)) {
        return nullptr;
    }
    staging.frameNumber = frameNumber;
    commandBuffer.copy(drawable, *staging.buffer, 0);
    return tapped;
}

bool WindowFrameTap::ensureStagingSize(StagingBuffer& staging, const Drawable& drawable)
{
    const std::uint32_t width = drawable.width();
    const std::uint32_t height = drawable.height();
    staging.pixelFormat = drawable.pixelFormat();
    if (staging.buffer != nullptr && staging.width == width && staging.height == height) {
        return true;
    }
    // The size is computed in 64 bits so large frames cannot overflow 32-bit maths, e.g. 3840 ×
    // 2160 × 4 bytes per pixel = 33,177,600.
    staging.buffer = m_device->makeBuffer(
        std::uint64_t{width} * height * bytesPerPixel(staging.pixelFormat), StorageMode::shared);
    // On a failed allocation the width and height are zeroed, so the next call cannot take the
    // null buffer as already sized.
    staging.width = staging.buffer != nullptr ? width : 0;
    staging.height = staging.buffer != nullptr ? height : 0;
    return staging.buffer != nullptr;
}

void WindowFrameTap::giveBack(std::size_t staging)
{
    const std::lock_guard lock(m_mutex);
    m_staging[staging].state = StagingState::free;
}

void WindowFrameTap::queueForDelivery(std::size_t staging)
{
    {
        const std::lock_guard lock(m_mutex);
        // The state changes before the job is posted, so the delivering buffer is never seen as
        // free in the meantime.
        m_staging[staging].state = StagingState::delivering;
    }
    // The job captures this. m_delivery is the last member, so it is destroyed first, and jobs
    // still pending at that point are dropped instead of run.
    m_delivery.post([this, staging] { deliverFrame(staging); });
}

void WindowFrameTap::deliverFrame(std::size_t ready)
{
    // A delivering buffer is left alone by the drawing thread until it is free again.
    const StagingBuffer& staging = m_staging[ready];
    {
        const std::lock_guard lock(m_listenerMutex);
        if (m_listener) {
            const std::span<const std::byte> contents = staging.buffer->contents();
            // The byte span points into the staging buffer, which can be reused once giveBack
            // runs, so it is valid only during this call.
            m_listener(WindowFrame{
                .bytes = {reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()},
                .width = staging.width,
                .height = staging.height,
                .bytesPerRow = staging.width * bytesPerPixel(staging.pixelFormat),
                .pixelFormat = staging.pixelFormat,
                .frameNumber = staging.frameNumber});
        }
    }
    // The buffer is freed only after the listener has returned and the lock is released.
    giveBack(ready);
}
