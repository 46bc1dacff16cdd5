#pragma once

// The set-up of the tests and benches that draw into a real window: the window under the test
// display and a device whose queue presents to it.

#include "platform/window/Window.h"

#include "platform/gpu/Device.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct PresentingWindow {
    std::unique_ptr<platform::window::Window> window;
    std::shared_ptr<platform::gpu::Device> device;
};

// None, and why in whyUnavailable, when the window or the device cannot be had. The options
// get the window system's surface extensions and the swapchain extension.
inline std::optional<PresentingWindow>
openPresentingWindow(const std::string& title, std::uint32_t width, std::uint32_t height,
                     platform::gpu::DeviceOptions options, std::string& whyUnavailable)
{
    PresentingWindow opened;
    opened.window = platform::window::Window::make(title, width, height, &whyUnavailable);
    if (opened.window == nullptr) {
        whyUnavailable = "No window: " + whyUnavailable;
        return std::nullopt;
    }
    options.instanceExtensions = opened.window->vulkanInstanceExtensions();
    options.deviceExtensions = platform::window::Window::vulkanPresentationDeviceExtensions();
    opened.device = platform::gpu::Device::makeSystemDefault(options, &whyUnavailable);
    if (opened.device == nullptr) {
        whyUnavailable = "No GPU device with a swapchain: " + whyUnavailable;
        return std::nullopt;
    }
    return opened;
}
