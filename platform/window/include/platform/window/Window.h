#pragma once

// A desktop window through SDL2 that the GPU layer can draw into: it names the Vulkan
// instance extensions its surface needs, makes the swapchain that presents to it, and reports
// its drawable size in pixels. The input the program acts on comes through WindowEvent.h.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace platform::gpu {
class Device;
class Swapchain;
} // namespace platform::gpu

namespace platform::window {

class Window {
public:
    // None, with the reason, when SDL has no video driver with Vulkan support here (no
    // display) or the window cannot be made.
    static std::unique_ptr<Window> make(const std::string& title, std::uint32_t width,
                                        std::uint32_t height,
                                        std::string* whyUnavailable = nullptr);

    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The instance extensions of the window system's Vulkan surfaces.
    std::vector<std::string> vulkanInstanceExtensions() const;
    // The same extensions without a window at hand, as known once a window of this process has
    // started SDL's video layer; none before.
    static std::vector<std::string> windowSystemVulkanInstanceExtensions();
    // The device extensions a device needs to present to the window system's surfaces.
    static std::vector<std::string> vulkanPresentationDeviceExtensions();
    // A swapchain presenting to the window's surface, made for device (which needs the
    // instance extensions above and the presentation device extensions) at the window's
    // drawable size. None when the surface cannot be made or the device cannot present to it.
    std::shared_ptr<gpu::Swapchain> makeSwapchain(const std::shared_ptr<gpu::Device>& device) const;

    // The size in pixels of what is drawn into the window.
    std::uint32_t drawableWidth() const;
    std::uint32_t drawableHeight() const;
    // The window's size in screen coordinates.
    void setSize(std::uint32_t width, std::uint32_t height);
    // The user cannot make the window smaller than this, in window coordinates.
    void setMinimumSize(std::uint32_t width, std::uint32_t height);
    // Without a window manager nothing holds the minimum: a window the window system made
    // smaller is grown back to it here. True when it was.
    bool holdToMinimumSize();

    // Handles the pending events; false once closing the window was asked for.
    bool pumpEvents();

private:
    explicit Window(SDL_Window* window);

    SDL_Window* m_window = nullptr;
    bool m_closeRequested = false;
};

} // namespace platform::window
