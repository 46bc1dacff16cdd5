#pragma once

// What the window layer, the one module beside this one that speaks Vulkan, takes from it: the
// instance a window system surface is made for, and the swapchain of such a surface. Linked
// through platform_gpu_internal by the window layer alone; the modules above see only the
// window's swapchain.

#include "platform/gpu/Device.h"
#include "platform/gpu/Swapchain.h"

#include <cstdint>
#include <memory>
#include <vulkan/vulkan.h>

namespace platform::gpu {

struct WindowSurface {
    static VkInstance instanceOf(const Device& device);

    // Takes ownership of the surface (destroyed with the swapchain, also on failure). The
    // device needs the swapchain device extension. None when the surface cannot be presented
    // from the device's queue or offers no 8-bit BGRA format.
    static std::shared_ptr<Swapchain> makeSwapchain(std::shared_ptr<Device> device,
                                                    VkSurfaceKHR surface, std::uint32_t width,
                                                    std::uint32_t height);
};

} // namespace platform::gpu
