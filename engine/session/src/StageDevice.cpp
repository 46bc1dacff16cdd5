/*
 * Builds the system default GPU device with the window system's Vulkan extensions. When the window
 * layer reports no instance extensions, both extension lists stay at their defaults.
 */
#include "engine/session/StageDevice.h"

#include "platform/window/Window.h"

namespace StageDevice {

platform::gpu::DeviceOptions windowSystemDeviceOptions()
{
    platform::gpu::DeviceOptions options;
    auto surfaceExtensions = platform::window::Window::windowSystemVulkanInstanceExtensions();
    // Presentation device extensions are only requested together with surface instance extensions.
    if (surfaceExtensions.empty()) {
        return options;
    }
    options.instanceExtensions = std::move(surfaceExtensions);
    options.deviceExtensions = platform::window::Window::vulkanPresentationDeviceExtensions();
    return options;
}

std::shared_ptr<platform::gpu::Device> makeSystemDefault()
{
    return platform::gpu::Device::makeSystemDefault(windowSystemDeviceOptions());
}

} // namespace StageDevice
