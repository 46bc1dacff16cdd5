#pragma once

// The Vulkan objects behind a device, which its public header only names: the instance, the
// physical and logical device with what this layer reads of them, and the one queue.

#include "platform/gpu/Device.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <variant>
#include <vulkan/vulkan.h>

namespace platform::gpu {

struct Device::Vulkan {
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    std::uint32_t queueFamilyIndex = 0;
    VkPhysicalDeviceLimits limits{};
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    std::uint64_t maxAllocationSize = 0;
    PFN_vkCmdPushDescriptorSetKHR pushDescriptorSet = nullptr;
    // Used from several threads, through submit and present alone.
    VkQueue queue = VK_NULL_HANDLE;
    std::mutex queueMutex;

    std::optional<std::uint32_t> memoryTypeIndex(std::uint32_t allowedTypes,
                                                 VkMemoryPropertyFlags required) const;
    // Memory with the required properties for a buffer or an image, bound to it; none (and
    // nothing left allocated) when no memory type fits or Vulkan refuses.
    VkDeviceMemory bindMemory(std::variant<VkBuffer, VkImage> resource,
                              VkMemoryPropertyFlags required) const;
    VkResult submit(const VkSubmitInfo2& submitInfo, VkFence fence);
    VkResult present(const VkPresentInfoKHR& presentInfo);
    void waitUntilIdle();
};

} // namespace platform::gpu
