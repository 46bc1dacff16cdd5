#pragma once

// The stage: the full-window view the tabletop is drawn into. Its display timer asks its
// delegate, the renderer, for a frame 120 times a second and is never paused; it also takes
// the keyboard and the scroll wheel and turns them into session-host operations. Pointer
// drags and buttons belong to the shell and the HUD. The view holds the host and the renderer
// weakly: the shell alone keeps them alive. Main thread only.

#include "engine/session/StageEvent.h"

#include "platform/core/MainActor.h"
#include "platform/gpu/PixelFormat.h"

#include <cstdint>
#include <memory>
#include <optional>

class VollaryMetal4Renderer;
class VollaryUniversalSessionHost;

namespace platform::gpu {
class Device;
class Swapchain;
} // namespace platform::gpu

namespace platform::window {
class Window;
}

class VollaryInteractiveMTKView {
public:
    // Key positions (USB HID usages) the stage acts on.
    static constexpr std::int32_t keyC = 6;
    static constexpr std::int32_t keyL = 15;
    static constexpr std::int32_t keyR = 21;
    static constexpr std::int32_t keyT = 23;
    static constexpr std::int32_t key1 = 30;
    static constexpr std::int32_t key2 = 31;
    static constexpr std::int32_t key3 = 32;
    static constexpr std::int32_t key4 = 33;
    static constexpr std::int32_t keySpace = 44;

    static constexpr float scrollDistancePerLine = 0.22f;
    static constexpr float nearestOrbitDistance = 12;
    static constexpr float farthestOrbitDistance = 38;

    // Draws into the window with the device; without a window or a device the view shows
    // nothing but still takes input.
    VollaryInteractiveMTKView(platform::window::Window* window,
                              std::shared_ptr<platform::gpu::Device> device);
    ~VollaryInteractiveMTKView();
    VollaryInteractiveMTKView(const VollaryInteractiveMTKView&) = delete;
    VollaryInteractiveMTKView& operator=(const VollaryInteractiveMTKView&) = delete;

    bool acceptsFirstResponder() const { return true; }
    void keyDown(const StageKeyEvent& with);
    void scrollWheel(float scrollingDeltaY);

    // One frame through the delegate, when there is one and a surface to draw on.
    void draw();
    // Starts the display timer on the main actor; it runs until the view is destroyed.
    void startDisplayTimer(platform::MainActor& mainActor);

    std::weak_ptr<VollaryUniversalSessionHost> host;
    std::weak_ptr<VollaryMetal4Renderer> delegate;
    platform::gpu::PixelFormat colorPixelFormat = platform::gpu::PixelFormat::bgra8Unorm;
    // The renderer makes its own depth targets.
    std::optional<platform::gpu::PixelFormat> depthStencilPixelFormat;
    std::int64_t preferredFramesPerSecond = 60;
    bool isPaused = false;
    bool enableSetNeedsDisplay = true;

    const std::shared_ptr<platform::gpu::Device>& device() const { return m_device; }
    const std::shared_ptr<platform::gpu::Swapchain>& swapchain() const { return m_swapchain; }
    std::int64_t drawnFrameCount() const { return m_drawnFrameCount; }

private:
    platform::window::Window* m_window = nullptr;
    std::shared_ptr<platform::gpu::Device> m_device;
    std::shared_ptr<platform::gpu::Swapchain> m_swapchain;
    std::optional<platform::TaskHandle> m_displayTimer;
    const std::shared_ptr<const bool> m_lifetime = std::make_shared<const bool>(true);
    std::int64_t m_drawnFrameCount = 0;
};
