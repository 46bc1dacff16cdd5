#pragma once

// Pipeline barriers as the command recorders of this layer place them: a side of a barrier
// is the stages and accesses on that side and, for an image, its layout.

#include <span>
#include <vulkan/vulkan.h>

namespace platform::gpu {

struct BarrierSide {
    VkPipelineStageFlags2 stages = VK_PIPELINE_STAGE_2_NONE;
    VkAccessFlags2 access = VK_ACCESS_2_NONE;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED; // images only
};

VkMemoryBarrier2 memoryBarrier(const BarrierSide& before, const BarrierSide& after);
// Moves the range of image from the layout before to the layout after.
VkImageMemoryBarrier2 imageBarrier(VkImage image, const VkImageSubresourceRange& range,
                                   const BarrierSide& before, const BarrierSide& after);
void recordBarriers(VkCommandBuffer commands, std::span<const VkMemoryBarrier2> memoryBarriers,
                    std::span<const VkImageMemoryBarrier2> imageBarriers);

} // namespace platform::gpu
