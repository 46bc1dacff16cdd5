/*
 * Builds synchronization2 barrier structures from two BarrierSide values, one for the work before
 * and one for the work after, and records them. memoryBarrier and imageBarrier share the stage and
 * access fields through barrierBetween; imageBarrier adds the layout change, image and subresource
 * range. recordBarriers takes spans of both kinds, so callers build their barriers first and
 * record them together in one vkCmdPipelineBarrier2 call.
 */
#include "Barriers.h"

#include <cstdint>

namespace platform::gpu {

namespace {

// The part that memory and image barriers share.
template <class Barrier>
Barrier barrierBetween(VkStructureType type, const BarrierSide& before, const BarrierSide& after)
{
    // Value-initialised, so pNext is null and every field not set below is zero.
    Barrier barrier{};
    barrier.sType = type;
    barrier.srcStageMask = before.stages;
    barrier.srcAccessMask = before.access;
    barrier.dstStageMask = after.stages;
    barrier.dstAccessMask = after.access;
    return barrier;
}

} // namespace

VkMemoryBarrier2 memoryBarrier(const BarrierSide& before, const BarrierSide& after)
{
    return barrierBetween<VkMemoryBarrier2>(VK_STRUCTURE_TYPE_MEMORY_BARRIER_2, before, after);
}

VkImageMemoryBarrier2 imageBarrier(VkImage image, const VkImageSubresourceRange& range,
                                   const BarrierSide& before, const BarrierSide& after)
{
    auto barrier = barrierBetween<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2,
                                                         before, after);
    barrier.oldLayout = before.layout;
    barrier.newLayout = after.layout;
    // Ignored on both sides means the barrier transfers no queue family ownership.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = range;
    return barrier;
}

void recordBarriers(VkCommandBuffer commands, std::span<const VkMemoryBarrier2> memoryBarriers,
                    std::span<const VkImageMemoryBarrier2> imageBarriers)
{
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    // Counts come from the span sizes; an empty span gives a count of zero, for which Vulkan does
    // not read the pointer.
    dependency.memoryBarrierCount = static_cast<std::uint32_t>(memoryBarriers.size());
    dependency.pMemoryBarriers = memoryBarriers.data();
    dependency.imageMemoryBarrierCount = static_cast<std::uint32_t>(imageBarriers.size());
    dependency.pImageMemoryBarriers = imageBarriers.data();
    vkCmdPipelineBarrier2(commands, &dependency);
}

} // namespace platform::gpu
