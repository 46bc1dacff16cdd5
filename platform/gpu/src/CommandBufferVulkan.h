#pragma once

// The Vulkan side of a command buffer, which its public header only names: the command buffer
// and its fence, the layouts its commands leave textures in, the semaphores its submission
// waits for and signals, and the recording steps that every command of this layer shares.

#include "platform/gpu/CommandBuffer.h"

#include "DeviceVulkan.h"

#include <cstdint>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>
#include <vulkan/vulkan.h>

namespace platform::gpu {

struct CommandBuffer::Vulkan {
    struct LayoutRequest {
        Texture* texture = nullptr;
        VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    };

    // The device outlives the command buffer: its queue keeps it alive.
    explicit Vulkan(Device::Vulkan& deviceVulkan)
        : device(deviceVulkan)
    {
    }

    Device::Vulkan& device;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    // The layout of each texture after the commands recorded so far.
    std::unordered_map<Texture*, VkImageLayout> layouts;
    std::vector<VkSemaphoreSubmitInfo> waitSemaphores;
    std::vector<VkSemaphoreSubmitInfo> signalSemaphores;

    VkImageLayout layoutOf(const Texture& texture) const;
    // Orders the next command after everything recorded before it and moves the given
    // textures into the layouts it needs.
    void beginCommand(std::span<const LayoutRequest> requests);
    // Pushes descriptor set 0 of a pipeline layout: for each of its resources what boundAt
    // gives for the resource's index, filled in as far as the resource's kind reads it, and a
    // texture in the layout layoutOf gives for it.
    void pushDescriptorSet(VkPipelineBindPoint bindPoint, VkPipelineLayout layout,
                           std::span<const ResourceBinding> resources,
                           const std::function<BoundResources(std::uint32_t index)>& boundAt,
                           const std::function<VkImageLayout(Texture& texture)>& layoutOf) const;
};

} // namespace platform::gpu
