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

    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    PixelFormat pixelFormat() const { return PixelFormat::bgra8Unorm; }
    VkImage vulkanImage() const { return m_image; }
    VkImageView vulkanView() const { return m_view; }
    // Whether a command buffer may copy the image out (the surface allows transfers from it).
    bool canBeCopied() const;

private:
    friend class CommandBuffer;
    friend class RenderCommandEncoder;
    friend class Swapchain;
    struct Images;
    struct SemaphorePool;
    Drawable() = default;

    std::shared_ptr<Images> m_images;
    std::shared_ptr<SemaphorePool> m_semaphorePool;
    std::uint32_t m_imageIndex = 0;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    VkImage m_image = VK_NULL_HANDLE;
    VkImageView m_view = VK_NULL_HANDLE;
    // Signalled when the image may be written; the frame's submission waits for it.
    VkSemaphore m_acquiredSemaphore = VK_NULL_HANDLE;
    // The layout recorded so far in the frame's command buffer, and the stages and accesses
    // of the last command that used the image, which the next layout change waits for.
    VkImageLayout m_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkPipelineStageFlags2 m_lastStages = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkAccessFlags2 m_lastAccess = VK_ACCESS_2_NONE;
    bool m_presentScheduled = false;
    // Whether a submission that waits for m_acquiredSemaphore went to the queue.
    bool m_acquisitionWaitSubmitted = false;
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
    std::uint32_t drawableWidth() const { return m_drawableWidth; }
    std::uint32_t drawableHeight() const { return m_drawableHeight; }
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

    std::shared_ptr<Device> m_device;
    VkSurfaceKHR m_surface = VK_NULL_HANDLE;
    std::shared_ptr<Drawable::Images> m_images;
    std::uint32_t m_drawableWidth = 0;
    std::uint32_t m_drawableHeight = 0;
    bool m_needsRebuild = true;
    // Acquisition semaphores come back when the frame that waited for them has completed,
    // which may be on another thread.
    std::shared_ptr<Drawable::SemaphorePool> m_semaphorePool;
};

} // namespace platform::gpu
