#pragma once

// The images a window shows, for a window system surface: drawables to render into and to
// present. The window layer makes the swapchain of its window (Window::makeSwapchain). A
// swapchain follows the drawable size it is given and rebuilds itself when the size changes or
// the surface reports it out of date; drawables of an older build stay valid until the frames
// that use them complete. Used on one thread (the one that draws).

#include "platform/gpu/PixelFormat.h"

#include <cstdint>
#include <memory>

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
    // Whether a command buffer may copy the image out (the surface allows transfers from it).
    bool canBeCopied() const;

    // The swapchain image behind the drawable and what the frame's commands did with it so
    // far, for this layer's own sources: the type is defined only there.
    struct Vulkan;
    Vulkan& vulkan() { return *m_vulkan; }
    const Vulkan& vulkan() const { return *m_vulkan; }

private:
    friend class Swapchain;
    struct Images;
    struct SemaphorePool;
    Drawable(std::uint32_t width, std::uint32_t height, std::unique_ptr<Vulkan> vulkan);

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::unique_ptr<Vulkan> m_vulkan;
};

class Swapchain {
public:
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
    // The window layer makes swapchains for the surfaces of its windows.
    friend struct WindowSurface;
    struct Surface;
    Swapchain(std::shared_ptr<Device> device, std::unique_ptr<Surface> surface);

    bool rebuild();
    void presentNow(const std::shared_ptr<Drawable>& drawable);

    std::shared_ptr<Device> m_device;
    std::unique_ptr<Surface> m_surface;
    std::shared_ptr<Drawable::Images> m_images;
    std::uint32_t m_drawableWidth = 0;
    std::uint32_t m_drawableHeight = 0;
    bool m_needsRebuild = true;
    // Acquisition semaphores come back when the frame that waited for them has completed,
    // which may be on another thread.
    std::shared_ptr<Drawable::SemaphorePool> m_semaphorePool;
};

} // namespace platform::gpu
