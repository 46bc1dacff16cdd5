#pragma once

// The Vulkan objects behind the resources and queues of this layer, which their public headers
// only name. Each is owned by its object, made and destroyed in that object's source; the
// other sources of this layer read them to record commands.

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/PipelineCache.h"
#include "platform/gpu/Sampler.h"
#include "platform/gpu/ShaderModule.h"
#include "platform/gpu/Texture.h"

#include <cstdint>
#include <vector>
#include <vulkan/vulkan.h>

namespace platform::gpu {

struct Buffer::Vulkan {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
};

struct Texture::Vulkan {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    // A view of every level and slice, for sampling and copies.
    VkImageView view = VK_NULL_HANDLE;
    // A view of each level and every slice, for storage access and render targets.
    std::vector<VkImageView> levelViews;
    // The layout of every subresource after the last committed command buffer that used the
    // texture. Command buffers must be committed in the order they were recorded.
    VkImageLayout committedLayout = VK_IMAGE_LAYOUT_UNDEFINED;

    VkImageView levelView(std::uint32_t mipmapLevel) const { return levelViews.at(mipmapLevel); }
};

struct Sampler::Vulkan {
    VkSampler sampler = VK_NULL_HANDLE;
};

struct ShaderModule::Vulkan {
    VkShaderModule module = VK_NULL_HANDLE;
};

struct PipelineCache::Vulkan {
    VkPipelineCache cache = VK_NULL_HANDLE;
};

struct CommandQueue::Vulkan {
    VkCommandPool pool = VK_NULL_HANDLE;
};

} // namespace platform::gpu
