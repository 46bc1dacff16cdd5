/*
 * Builds GPU device options that hold the Vulkan instance extensions SDL needs for window
 * surfaces, plus the swapchain device extension, and creates the default device with them.
 */
#include "engine/session/VollaryStageDevice.h"

#include <SDL.h>
#include <SDL_vulkan.h>
#include <vector>

namespace VollaryStageDevice {

platform::gpu::DeviceOptions windowSystemDeviceOptions()
{
    platform::gpu::DeviceOptions options;
    // SDL knows the surface extensions once its video layer has loaded Vulkan for a window.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return options;
    // This is a two-call query: the first call asks only for the count, and the second fills an
    // array of that size. Any failure, or a count of zero, returns options without extensions.
    unsigned int count = 0;
    if (SDL_Vulkan_GetInstanceExtensions(nullptr, &count, nullptr) != SDL_TRUE || count == 0)
        return options;
    std::vector<const char*> names(count);
    if (SDL_Vulkan_GetInstanceExtensions(nullptr, &count, names.data()) != SDL_TRUE)
        return options;
    // Uses the count written by the second call, which may be lower than the first.
    options.instanceExtensions.assign(names.begin(), names.begin() + count);
    options.deviceExtensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    return options;
}

std::shared_ptr<platform::gpu::Device> makeSystemDefault()
{
    return platform::gpu::Device::makeSystemDefault(windowSystemDeviceOptions());
}

} // namespace VollaryStageDevice
