#pragma once

// The Vulkan side of a drawable, which its public header only names: its image of a swapchain
// build, the semaphore its acquisition signals, and the layout, stages and accesses that the
// frame's commands left the image in so far, which the next command on it starts from.

#include "platform/gpu/Swapchain.h"

#include <cstdint>
#include <memory>
#include <vulkan/vulkan.h>

namespace platform::gpu {

struct Drawable::Vulkan {
    std::shared_ptr<Images> images;
    std::shared_ptr<SemaphorePool> semaphorePool;
    std::uint32_t imageIndex = 0;
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    // Signalled when the image may be written; the frame's submission waits for it.
    VkSemaphore acquiredSemaphore = VK_NULL_HANDLE;
    // The layout recorded so far in the frame's command buffer, and the stages and accesses
    // of the last command that used the image, which the next layout change waits for.
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkPipelineStageFlags2 lastStages = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkAccessFlags2 lastAccess = VK_ACCESS_2_NONE;
    bool presentScheduled = false;
    // Whether a submission that waits for acquiredSemaphore went to the queue.
    bool acquisitionWaitSubmitted = false;
};

} // namespace platform::gpu
