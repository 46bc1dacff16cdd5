#pragma once

// The images a window shows, for a window system surface: drawables to render into and to
// present. A swapchain follows the drawable size it is given and rebuilds itself when the
// size changes or the surface reports it out of date; drawables of an older build stay valid
// until the frames that use them complete. Used on one thread (the one that draws).

#include "platform/gpu/PixelFormat.h"

#include <cstdint>
#include <memory>
#include <vector>
#include <vulkan/vulkan.h>

namespace platform::gpu {

class CommandBuffer;
class Device;

class Drawable {
public:
    ~Drawable();
    Drawable(const Drawable&) = delete;
    Drawable& operator=(const Drawable&) = delete;

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    PixelFormat pixelFormat() const { return PixelFormat::bgra8Unorm; }
    VkImage vulkanImage() const { return image_; }
    VkImageView vulkanView() const { return view_; }

private:
    friend class RenderCommandEncoder;
    friend class Swapchain;
    struct Images;
    struct SemaphorePool;
    Drawable() = default;

    std::shared_ptr<Images> images_;
    std::shared_ptr<SemaphorePool> semaphorePool_;
    std::uint32_t imageIndex_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    VkImage image_ = VK_NULL_HANDLE;
    VkImageView view_ = VK_NULL_HANDLE;
    // Signalled when the image may be written; the frame's submission waits for it.
    VkSemaphore acquiredSemaphore_ = VK_NULL_HANDLE;
    // The layout recorded so far in the frame's command buffer.
    VkImageLayout layout_ = VK_IMAGE_LAYOUT_UNDEFINED;
    bool presentScheduled_ = false;
    // Whether a submission that waits for acquiredSemaphore_ went to the queue.
    bool acquisitionWaitSubmitted_ = false;
};

class Swapchain {
public:
    // Takes ownership of the surface (destroyed with the swapchain, also on failure). The
    // device needs the swapchain device extension. None when the surface cannot be presented
    // from the device's queue or offers no 8-bit BGRA format.
    static std::shared_ptr<Swapchain> make(std::shared_ptr<Device> device, VkSurfaceKHR surface,
                                           std::uint32_t width, std::uint32_t height);

    ~Swapchain();
    Swapchain(const Swapchain&) = delete;
    Swapchain& operator=(const Swapchain&) = delete;

    PixelFormat pixelFormat() const { return PixelFormat::bgra8Unorm; }
    // The size the next drawables are made for.
    std::uint32_t drawableWidth() const { return drawableWidth_; }
    std::uint32_t drawableHeight() const { return drawableHeight_; }
    // The window's size in pixels; the swapchain is rebuilt for it at the next drawable.
    void setDrawableSize(std::uint32_t width, std::uint32_t height);

    // The next image to draw into; none when the surface has no area (a minimised window) or
    // the swapchain cannot be rebuilt.
    std::shared_ptr<Drawable> nextDrawable();

    // Records the drawable's hand-over to the presentation engine into the command buffer,
    // makes its submission wait for the drawable's image and presents it once it is
    // committed. Call after the last pass that renders into the drawable.
    void present(const std::shared_ptr<Drawable>& drawable, CommandBuffer& commandBuffer);

private:
    Swapchain(std::shared_ptr<Device> device, VkSurfaceKHR surface);

    bool rebuild();
    void presentNow(const std::shared_ptr<Drawable>& drawable);

    std::shared_ptr<Device> device_;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    std::shared_ptr<Drawable::Images> images_;
    std::uint32_t drawableWidth_ = 0;
    std::uint32_t drawableHeight_ = 0;
    bool needsRebuild_ = true;
    // Acquisition semaphores come back when the frame that waited for them has completed,
    // which may be on another thread.
    std::shared_ptr<Drawable::SemaphorePool> semaphorePool_;
};

} // namespace platform::gpu
