/*
 * Records one primary command buffer, allocated from its queue's pool, and submits it once. Each
 * command is validated first; invalid input marks the whole buffer failed instead of recording
 * anything. Every recorded command starts with beginCommand, which adds a global barrier and moves
 * textures into the layouts the command needs. It tracks each texture's layout in this buffer,
 * starting from the layout the last committed buffer left. Used resources are retained until the
 * fence wait. Compute state accumulates through setComputePipeline, the bind setters and setBytes,
 * and dispatchThreadgroups checks it against the pipeline's bindings before pushing descriptors.
 * commit ends, submits and publishes the layouts.
 */
#include "platform/gpu/CommandBuffer.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/ComputePipeline.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Sampler.h"
#include "platform/gpu/Swapchain.h"
#include "platform/gpu/Texture.h"

#include "Barriers.h"
#include "ByteRange.h"
#include "CommandBufferVulkan.h"
#include "DrawableVulkan.h"
#include "PipelineObjects.h"
#include "ResourceLayout.h"
#include "VulkanFormats.h"
#include "VulkanObjects.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace platform::gpu {

namespace {

// All mipmap levels and all array slices, with the aspect taken from the pixel format.
VkImageSubresourceRange wholeTexture(const Texture& texture)
{
    return {vulkanAspect(texture.pixelFormat()), 0, texture.mipmapLevelCount(), 0,
            texture.arrayLength()};
}

// One mipmap level over sliceCount slices starting at firstSlice.
VkImageSubresourceLayers levelLayers(const Texture& texture, std::uint32_t mipmapLevel,
                                     std::uint32_t firstSlice, std::uint32_t sliceCount)
{
    return {vulkanAspect(texture.pixelFormat()), mipmapLevel, firstSlice, sliceCount};
}

// Moves one level of every slice between the layouts of the blits that read and write it.
VkImageMemoryBarrier2 levelTransition(const Texture& texture, std::uint32_t mipmapLevel,
                                      VkImageLayout from, VkImageLayout to,
                                      VkAccessFlags2 previousAccess, VkAccessFlags2 nextAccess)
{
    // Both sides name only the blit stage, so this orders blits among themselves; earlier work is
    // already ordered by the global barrier from beginCommand.
    return imageBarrier(
        texture.vulkan().image,
        {vulkanAspect(texture.pixelFormat()), mipmapLevel, 1, 0, texture.arrayLength()},
        {VK_PIPELINE_STAGE_2_BLIT_BIT, previousAccess, from},
        {VK_PIPELINE_STAGE_2_BLIT_BIT, nextAccess, to});
}

// Every earlier write, before every later read and write.
constexpr BarrierSide anyEarlierWrite{VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                                      VK_ACCESS_2_MEMORY_WRITE_BIT};
// Its layout stays undefined; beginCommand copies it and sets the requested layout before use.
constexpr BarrierSide anyLaterAccess{VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT,
                                     VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT};

} // namespace

// If allocation or fence creation fails, the handle stays null and the constructor returns before
// beginning the command buffer.
CommandBuffer::CommandBuffer(std::shared_ptr<CommandQueue> queue)
    : m_queue(std::move(queue))
    , m_vulkan(std::make_unique<Vulkan>(m_queue->device()->vulkan()))
{
    Vulkan& vulkan = *m_vulkan;
    const VkDevice device = vulkan.device.device;
    {
        // Vulkan requires external synchronisation of a command pool, and the queue's other
        // command buffers allocate from the same pool.
        const std::lock_guard lock(m_queue->m_poolMutex);
        VkCommandBufferAllocateInfo allocation{};
        allocation.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocation.commandPool = m_queue->vulkan().pool;
        allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocation.commandBufferCount = 1;
        if (vkAllocateCommandBuffers(device, &allocation, &vulkan.commandBuffer) != VK_SUCCESS) {
            vulkan.commandBuffer = VK_NULL_HANDLE;
            return;
        }
    }
    // Created unsignalled; commit hands it to the submission and waitUntilCompleted waits on it.
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    if (vkCreateFence(device, &fenceInfo, nullptr, &vulkan.fence) != VK_SUCCESS) {
        vulkan.fence = VK_NULL_HANDLE;
        return;
    }
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // Recorded once and submitted once; it is never reset or reused.
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (vkBeginCommandBuffer(vulkan.commandBuffer, &begin) != VK_SUCCESS) {
        m_status = CommandBufferStatus::failed;
    }
}

CommandBuffer::~CommandBuffer()
{
    // Waiting first keeps the fence and command buffer from being destroyed while the device may
    // still use them; an uncommitted buffer returns at once.
    waitUntilCompleted();
    const Vulkan& vulkan = *m_vulkan;
    const VkDevice device = vulkan.device.device;
    if (vulkan.fence != VK_NULL_HANDLE) {
        vkDestroyFence(device, vulkan.fence, nullptr);
    }
    if (vulkan.commandBuffer != VK_NULL_HANDLE) {
        // Freeing touches the shared pool too, so it takes the same mutex as allocation.
        const std::lock_guard lock(m_queue->m_poolMutex);
        vkFreeCommandBuffers(device, m_queue->vulkan().pool, 1, &vulkan.commandBuffer);
    }
}

void CommandBuffer::fail()
{
    // A buffer that is no longer recording keeps its status, so a committed or completed buffer is
    // never turned into a failed one.
    if (isRecording()) {
        m_status = CommandBufferStatus::failed;
    }
}

void CommandBuffer::retain(std::shared_ptr<const void> resource)
{
    // Keyed by address, so try_emplace keeps the first entry when the same object is retained
    // twice. The type-erased pointer keeps any resource alive until the wait clears the map or the
    // buffer is destroyed.
    const void* const key = resource.get();
    m_retained.try_emplace(key, std::move(resource));
}

VkImageLayout CommandBuffer::Vulkan::layoutOf(const Texture& texture) const
{
    // The layout this buffer last moved the texture to, otherwise the one published by the last
    // committed buffer; the const_cast only matches the map's key type.
    const auto found = layouts.find(const_cast<Texture*>(&texture));
    return found != layouts.end() ? found->second : texture.vulkan().committedLayout;
}

// A texture already in the requested layout gets no image barrier. Any other texture gets one
// whole-texture transition, and the new layout is stored so later commands in this buffer start
// from it. For example, a texture committed as undefined that is copied into twice gets a
// transition to transfer destination before the first copy and none before the second. All
// barriers go out in one call.
void CommandBuffer::Vulkan::beginCommand(std::span<const LayoutRequest> requests)
{
    // Every command waits for all earlier work of the queue, also of earlier command buffers:
    // passes here are few and large, so exact hazard tracking would buy nothing.
    const VkMemoryBarrier2 ordering = memoryBarrier(anyEarlierWrite, anyLaterAccess);
    std::vector<VkImageMemoryBarrier2> imageBarriers;
    for (const LayoutRequest& request : requests) {
        const VkImageLayout current = layoutOf(*request.texture);
        if (current == request.layout) {
            continue;
        }
        BarrierSide before = anyEarlierWrite;
        before.layout = current;
        BarrierSide after = anyLaterAccess;
        after.layout = request.layout;
        imageBarriers.push_back(imageBarrier(request.texture->vulkan().image,
                                             wholeTexture(*request.texture), before, after));
        // Stored after the barrier is built, since the barrier needs the old layout.
        layouts[request.texture] = request.layout;
    }
    recordBarriers(commandBuffer, {&ordering, 1}, imageBarriers);
}

bool CommandBuffer::isComplete(const ResourceBinding& resource, const BoundResources& bound) const
{
    // Each kind's facts say which of buffer, texture and sampler must be bound; any one missing
    // makes the binding incomplete.
    const BindingKindFacts facts = factsOf(resource.kind);
    if ((facts.readsBuffer && bound.buffer == nullptr) ||
        (facts.readsTexture && bound.texture == nullptr) ||
        (facts.readsSampler && bound.sampler == nullptr)) {
        return false;
    }
    if (!facts.readsBuffer) {
        return true;
    }
    // Buffer offsets must be multiples of the device's minimum alignment for the kind. With 256,
    // an offset of 512 passes and 100 does not; an alignment of zero is taken as no requirement,
    // which also avoids a modulo by zero.
    const VkPhysicalDeviceLimits& limits = m_vulkan->device.limits;
    const std::uint64_t alignment = resource.kind == BindingKind::uniformBuffer
                                        ? limits.minUniformBufferOffsetAlignment
                                        : limits.minStorageBufferOffsetAlignment;
    return alignment == 0 || bound.offset % alignment == 0;
}

void CommandBuffer::Vulkan::pushDescriptorSet(
    VkPipelineBindPoint bindPoint, VkPipelineLayout layout,
    std::span<const ResourceBinding> resources,
    const std::function<BoundResources(std::uint32_t index)>& boundAt,
    const std::function<VkImageLayout(Texture& texture)>& layoutOf) const
{
    // Nothing is pushed for a pipeline without resources.
    if (resources.empty()) {
        return;
    }
    const VkPhysicalDeviceLimits& limits = device.limits;
    // Sized up front and never resized, so the pointers that each write keeps into these vectors
    // stay valid until the push below.
    std::vector<VkDescriptorBufferInfo> bufferInfos(resources.size());
    std::vector<VkDescriptorImageInfo> imageInfos(resources.size());
    std::vector<VkWriteDescriptorSet> writes;
    for (std::size_t position = 0; position < resources.size(); ++position) {
        const ResourceBinding& resource = resources[position];
        const BindingKindFacts facts = factsOf(resource.kind);
        const BoundResources bound = boundAt(resource.index);
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstBinding = resource.index;
        write.descriptorCount = 1;
        write.descriptorType = facts.descriptorType;
        if (facts.readsBuffer) {
            // The descriptor covers the rest of the buffer from the offset, clamped to the
            // device's range limit for the kind. A 1000-byte buffer bound at 256 gives 744 bytes.
            // bind rejects offsets at or past the end, so the subtraction does not wrap.
            const std::uint64_t remaining = bound.buffer->length() - bound.offset;
            const std::uint64_t limit = resource.kind == BindingKind::uniformBuffer
                                            ? limits.maxUniformBufferRange
                                            : limits.maxStorageBufferRange;
            bufferInfos[position] = {bound.buffer->vulkan().buffer, bound.offset,
                                     std::min(remaining, limit)};
            write.pBufferInfo = &bufferInfos[position];
        } else {
            VkDescriptorImageInfo& image = imageInfos[position];
            if (facts.readsSampler) {
                image.sampler = bound.sampler->vulkan().sampler;
            }
            if (facts.readsTexture) {
                // Storage textures are written through a view of the single bound mipmap level;
                // sampled textures use the view of the whole texture.
                image.imageView = resource.kind == BindingKind::storageTexture
                                      ? bound.texture->vulkan().levelView(bound.mipmapLevel)
                                      : bound.texture->vulkan().view;
                // Taken from the caller so the descriptor names the layout that beginCommand moved
                // the texture to for this command.
                image.imageLayout = layoutOf(*bound.texture);
            }
            write.pImageInfo = &image;
        }
        writes.push_back(write);
    }
    // All writes go to set 0 of the layout in one push, so no descriptor pool is needed.
    device.pushDescriptorSet(commandBuffer, bindPoint, layout, 0,
                             static_cast<std::uint32_t>(writes.size()), writes.data());
}

void CommandBuffer::copy(Buffer& source, std::uint64_t sourceOffset, Buffer& destination,
                         std::uint64_t destinationOffset, std::uint64_t length)
{
    if (!isRecording()) {
        return;
    }
    // Rejects zero length, ranges outside either buffer, and overlapping ranges within one buffer.
    // Source 0, destination 8 and length 16 overlap, because 0 < 24 and 8 < 16. The fitsWithin
    // tests run first, so the sums in the overlap test cannot overflow.
    if (length == 0 || !fitsWithin(sourceOffset, length, source.length()) ||
        !fitsWithin(destinationOffset, length, destination.length()) ||
        (&source == &destination && sourceOffset < destinationOffset + length &&
         destinationOffset < sourceOffset + length)) {
        fail();
        return;
    }
    // Both buffers stay alive until the device has finished the copy.
    retain(source.shared_from_this());
    retain(destination.shared_from_this());
    // Buffers have no layouts, so only the global barrier is recorded.
    m_vulkan->beginCommand({});
    const VkBufferCopy region{sourceOffset, destinationOffset, length};
    vkCmdCopyBuffer(m_vulkan->commandBuffer, source.vulkan().buffer, destination.vulkan().buffer, 1,
                    &region);
}

void CommandBuffer::fill(Buffer& destination, std::uint64_t offset, std::uint64_t length,
                         std::uint32_t value)
{
    if (!isRecording()) {
        return;
    }
    // vkCmdFillBuffer writes whole 32-bit words, so offset and length must be multiples of 4;
    // value is repeated in each word.
    if (length == 0 || offset % 4 != 0 || length % 4 != 0 ||
        !fitsWithin(offset, length, destination.length())) {
        fail();
        return;
    }
    retain(destination.shared_from_this());
    m_vulkan->beginCommand({});
    vkCmdFillBuffer(m_vulkan->commandBuffer, destination.vulkan().buffer, offset, length, value);
}

void CommandBuffer::copy(Buffer& source, std::uint64_t sourceOffset,
                         std::uint32_t sourceBytesPerRow, Texture& destination, std::uint32_t slice,
                         std::uint32_t mipmapLevel)
{
    copyLevel(CopyDirection::bufferToTexture, source, sourceOffset, sourceBytesPerRow, destination,
              slice, mipmapLevel);
}

void CommandBuffer::copy(Texture& source, std::uint32_t slice, std::uint32_t mipmapLevel,
                         Buffer& destination, std::uint64_t destinationOffset)
{
    // No row stride is given, so the buffer receives tightly packed rows.
    copyLevel(CopyDirection::textureToBuffer, destination, destinationOffset, std::nullopt, source,
              slice, mipmapLevel);
}

void CommandBuffer::copy(const std::shared_ptr<Drawable>& source, Buffer& destination,
                         std::uint64_t destinationOffset)
{
    if (!isRecording()) {
        return;
    }
    constexpr std::uint64_t pixelBytes = 4;
    // The drawable must exist, be copyable and not yet be scheduled for presentation. The
    // destination must take width × height × 4 bytes at a 4-byte-aligned offset. The product is
    // formed in 64 bits, so large sizes do not wrap.
    if (source == nullptr || !source->canBeCopied() || source->vulkan().presentScheduled ||
        destinationOffset % pixelBytes != 0 ||
        !fitsWithin(destinationOffset,
                    std::uint64_t{source->width()} * source->height() * pixelBytes,
                    destination.length())) {
        fail();
        return;
    }
    retain(source);
    retain(destination.shared_from_this());
    m_vulkan->beginCommand({});
    Drawable::Vulkan& image = source->vulkan();
    // Drawables keep their own layout and stage state outside the layouts map; the barrier waits
    // for colour output and whatever stages last used the image before moving it to the transfer
    // source layout.
    const VkImageMemoryBarrier2 barrier =
        imageBarrier(image.image, {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1},
                     {VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT | image.lastStages,
                      VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, image.layout},
                     {VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_READ_BIT,
                      VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL});
    recordBarriers(m_vulkan->commandBuffer, {}, {&barrier, 1});
    // Updated now rather than at commit, so a later barrier on this drawable starts from the
    // copy's layout and stage; the copy only reads, so there is no access for that barrier to
    // flush.
    image.layout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    image.lastStages = VK_PIPELINE_STAGE_2_COPY_BIT;
    image.lastAccess = VK_ACCESS_2_NONE;
    VkBufferImageCopy region{};
    region.bufferOffset = destinationOffset;
    // Mipmap level 0 and slice 0; a zero row length in the region means tightly packed rows of the
    // drawable's width.
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {source->width(), source->height(), 1};
    vkCmdCopyImageToBuffer(m_vulkan->commandBuffer, image.image,
                           VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination.vulkan().buffer, 1,
                           &region);
}

void CommandBuffer::copyLevel(CopyDirection direction, Buffer& buffer, std::uint64_t bufferOffset,
                              std::optional<std::uint32_t> bufferBytesPerRow, Texture& texture,
                              std::uint32_t slice, std::uint32_t mipmapLevel)
{
    if (!isRecording()) {
        return;
    }
    // rowBytes is one tightly packed row of the level, and the stride defaults to it when none is
    // given.
    const std::uint32_t pixelBytes = bytesPerPixel(texture.pixelFormat());
    const std::uint64_t rowBytes = std::uint64_t{texture.width(mipmapLevel)} * pixelBytes;
    const std::uint64_t bytesPerRow = bufferBytesPerRow.value_or(rowBytes);
    const std::uint64_t height = texture.height(mipmapLevel);
    // The buffer needs bytesPerRow × (height − 1) + rowBytes bytes, since the last row needs no
    // padding. A 10-texel-wide level of 4-byte pixels, a stride of 64 and a height of 3 need 64 ×
    // 2 + 40 = 168 bytes from the offset. The offset must be a multiple of both the pixel size and
    // 4.
    if (slice >= texture.arrayLength() || mipmapLevel >= texture.mipmapLevelCount() ||
        bytesPerRow % pixelBytes != 0 || bytesPerRow < rowBytes || bufferOffset % pixelBytes != 0 ||
        bufferOffset % 4 != 0 ||
        !fitsWithin(bufferOffset, bytesPerRow * (height - 1) + rowBytes, buffer.length())) {
        fail();
        return;
    }
    retain(buffer.shared_from_this());
    retain(texture.shared_from_this());
    // Writing into the texture needs the transfer destination layout; reading it needs the
    // transfer source layout.
    const VkImageLayout layout = direction == CopyDirection::bufferToTexture
                                     ? VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL
                                     : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    const Vulkan::LayoutRequest request{&texture, layout};
    m_vulkan->beginCommand({&request, 1});
    VkBufferImageCopy region{};
    region.bufferOffset = bufferOffset;
    // Vulkan takes the stride in texels: a 64-byte stride of 4-byte pixels is 16. The divisibility
    // check above makes this exact, and 0 means tightly packed.
    region.bufferRowLength = bufferBytesPerRow ? *bufferBytesPerRow / pixelBytes : 0;
    region.imageSubresource = levelLayers(texture, mipmapLevel, slice, 1);
    region.imageExtent = {texture.width(mipmapLevel), texture.height(mipmapLevel), 1};
    if (direction == CopyDirection::bufferToTexture) {
        vkCmdCopyBufferToImage(m_vulkan->commandBuffer, buffer.vulkan().buffer,
                               texture.vulkan().image, layout, 1, &region);
    } else {
        vkCmdCopyImageToBuffer(m_vulkan->commandBuffer, texture.vulkan().image, layout,
                               buffer.vulkan().buffer, 1, &region);
    }
}

void CommandBuffer::generateMipmaps(Texture& texture)
{
    if (!isRecording()) {
        return;
    }
    VkFormatProperties properties{};
    // Linear blits need the format to support blit source, blit destination and linear filtering
    // with optimal tiling; otherwise the buffer fails.
    vkGetPhysicalDeviceFormatProperties(m_vulkan->device.physicalDevice,
                                        vulkanFormat(texture.pixelFormat()), &properties);
    const VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_BLIT_SRC_BIT |
                                        VK_FORMAT_FEATURE_BLIT_DST_BIT |
                                        VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    if ((properties.optimalTilingFeatures & needed) != needed) {
        fail();
        return;
    }
    // A single level has nothing to generate, which is not a failure.
    if (texture.mipmapLevelCount() < 2) {
        return;
    }
    retain(texture.shared_from_this());
    const Vulkan::LayoutRequest request{&texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL};
    // The whole texture starts as a blit destination.
    m_vulkan->beginCommand({&request, 1});

    const VkCommandBuffer commands = m_vulkan->commandBuffer;
    const VkImage image = texture.vulkan().image;
    const auto transition = [&](const VkImageMemoryBarrier2& barrier) {
        recordBarriers(commands, {}, {&barrier, 1});
    };
    // Each step moves the level above from destination to source and blits it down into this
    // level. With 4 levels, levels 0 to 2 become sources inside the loop and level 3 after it.
    for (std::uint32_t level = 1; level < texture.mipmapLevelCount(); ++level) {
        transition(levelTransition(texture, level - 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                   VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                   VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_ACCESS_2_TRANSFER_READ_BIT));
        VkImageBlit blit{};
        blit.srcSubresource = levelLayers(texture, level - 1, 0, texture.arrayLength());
        // srcOffsets[0] and dstOffsets[0] stay zero, so each blit covers whole levels.
        blit.srcOffsets[1] = {static_cast<std::int32_t>(texture.width(level - 1)),
                              static_cast<std::int32_t>(texture.height(level - 1)), 1};
        blit.dstSubresource = levelLayers(texture, level, 0, texture.arrayLength());
        blit.dstOffsets[1] = {static_cast<std::int32_t>(texture.width(level)),
                              static_cast<std::int32_t>(texture.height(level)), 1};
        vkCmdBlitImage(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
    }
    // The last level joins the others, so that the whole texture is in one layout again.
    transition(levelTransition(texture, texture.mipmapLevelCount() - 1,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                               VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                               VK_ACCESS_2_TRANSFER_READ_BIT));
    // Recorded so later commands and commit know every level is now in the transfer source layout.
    m_vulkan->layouts[&texture] = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
}

void CommandBuffer::setComputePipeline(const ComputePipeline& pipeline)
{
    if (!isRecording()) {
        return;
    }
    // The raw pointer stored below stays valid because the pipeline is retained. Earlier bindings
    // are kept when the pipeline changes.
    retain(pipeline.shared_from_this());
    m_computePipeline = &pipeline;
    vkCmdBindPipeline(m_vulkan->commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE,
                      pipeline.vulkan().pipeline());
}

void CommandBuffer::bind(std::uint32_t index, const BoundResources& bound)
{
    if (!isRecording()) {
        return;
    }
    // Only the offset and mipmap level are checked here; whether the index matches what the
    // pipeline expects is checked at dispatch.
    if ((bound.buffer != nullptr && bound.offset >= bound.buffer->length()) ||
        (bound.texture != nullptr && bound.mipmapLevel >= bound.texture->mipmapLevelCount())) {
        fail();
        return;
    }
    if (bound.buffer != nullptr) {
        retain(bound.buffer->shared_from_this());
    }
    if (bound.texture != nullptr) {
        retain(bound.texture->shared_from_this());
    }
    if (bound.sampler != nullptr) {
        retain(bound.sampler->shared_from_this());
    }
    // Replaces whatever was bound at this index before.
    m_bindings[index] = bound;
}

void CommandBuffer::setBuffer(Buffer& buffer, std::uint64_t offset, std::uint32_t index)
{
    // Designated initialisers leave the other members at their defaults, so each setter binds only
    // what it names.
    bind(index, {.buffer = &buffer, .offset = offset});
}

void CommandBuffer::setTexture(Texture& texture, std::uint32_t index, std::uint32_t mipmapLevel)
{
    bind(index, {.texture = &texture, .mipmapLevel = mipmapLevel});
}

void CommandBuffer::setSampler(Sampler& sampler, std::uint32_t index)
{
    bind(index, {.sampler = &sampler});
}

void CommandBuffer::setTexture(Texture& texture, Sampler& sampler, std::uint32_t index)
{
    bind(index, {.texture = &texture, .sampler = &sampler});
}

void CommandBuffer::setBytes(std::span<const std::byte> bytes)
{
    if (!isRecording()) {
        return;
    }
    // Push constants start at offset 0. With a pipeline declaring 16 bytes, 12 bytes pass, while
    // 20 or 6 bytes fail.
    if (m_computePipeline == nullptr || bytes.empty() || bytes.size() % 4 != 0 ||
        bytes.size() > m_computePipeline->pushConstantLength()) {
        fail();
        return;
    }
    vkCmdPushConstants(m_vulkan->commandBuffer, m_computePipeline->vulkan().layout(),
                       VK_SHADER_STAGE_COMPUTE_BIT, 0, static_cast<std::uint32_t>(bytes.size()),
                       bytes.data());
}

void CommandBuffer::dispatchThreadgroups(std::uint32_t countX, std::uint32_t countY,
                                         std::uint32_t countZ)
{
    if (!isRecording()) {
        return;
    }
    const VkPhysicalDeviceLimits& limits = m_vulkan->device.limits;
    // Each group count must be at least 1 and within the device's limit for its axis.
    if (m_computePipeline == nullptr || countX == 0 || countY == 0 || countZ == 0 ||
        countX > limits.maxComputeWorkGroupCount[0] ||
        countY > limits.maxComputeWorkGroupCount[1] ||
        countZ > limits.maxComputeWorkGroupCount[2]) {
        fail();
        return;
    }

    // A texture that is written anywhere in the dispatch is in the general layout for all of
    // its bindings; a texture that is only sampled is in the read-only layout.
    std::unordered_map<Texture*, VkImageLayout> textureLayouts;
    for (const ResourceBinding& resource : m_computePipeline->bindings()) {
        // Every binding the pipeline declares must be bound and complete, otherwise the dispatch
        // fails.
        const auto found = m_bindings.find(resource.index);
        if (found == m_bindings.end() || !isComplete(resource, found->second)) {
            fail();
            return;
        }
        Texture* const texture = found->second.texture;
        if (!factsOf(resource.kind).readsTexture) {
            continue;
        }
        const bool writes = resource.kind == BindingKind::storageTexture;
        const TextureUsage usage = writes ? TextureUsage::shaderWrite : TextureUsage::shaderRead;
        if (!contains(texture->usage(), usage)) {
            fail();
            return;
        }
        // operator[] inserts the undefined layout for a texture seen first. A texture sampled at
        // one binding and written at another ends up general in either order, because general is
        // never downgraded.
        VkImageLayout& layout = textureLayouts[texture];
        if (writes || layout == VK_IMAGE_LAYOUT_GENERAL) {
            layout = VK_IMAGE_LAYOUT_GENERAL;
        } else {
            layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        }
    }

    // One request per distinct texture, so a texture bound several times gets at most one
    // transition.
    std::vector<Vulkan::LayoutRequest> requests;
    for (const auto& [texture, layout] : textureLayouts) {
        requests.push_back({texture, layout});
    }
    m_vulkan->beginCommand(requests);
    // Both lookups use at() safely: every binding index was found above, and every texture bound
    // to a texture-reading kind has an entry in textureLayouts.
    m_vulkan->pushDescriptorSet(
        VK_PIPELINE_BIND_POINT_COMPUTE, m_computePipeline->vulkan().layout(),
        m_computePipeline->bindings(), [&](std::uint32_t index) { return m_bindings.at(index); },
        [&](Texture& texture) { return textureLayouts.at(&texture); });
    vkCmdDispatch(m_vulkan->commandBuffer, countX, countY, countZ);
}

bool CommandBuffer::commit()
{
    if (!isRecording()) {
        return false;
    }
    // Everything the device wrote becomes visible to the host once the fence is signalled.
    const VkMemoryBarrier2 hostBarrier =
        memoryBarrier(anyEarlierWrite, {VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT});
    Vulkan& vulkan = *m_vulkan;
    recordBarriers(vulkan.commandBuffer, {&hostBarrier, 1}, {});
    // A failed end or submit marks the buffer failed and publishes no layouts.
    if (vkEndCommandBuffer(vulkan.commandBuffer) != VK_SUCCESS) {
        m_status = CommandBufferStatus::failed;
        return false;
    }

    VkCommandBufferSubmitInfo commandInfo{};
    commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
    commandInfo.commandBuffer = vulkan.commandBuffer;
    VkSubmitInfo2 submitInfo{};
    submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    submitInfo.waitSemaphoreInfoCount = static_cast<std::uint32_t>(vulkan.waitSemaphores.size());
    submitInfo.pWaitSemaphoreInfos = vulkan.waitSemaphores.data();
    submitInfo.commandBufferInfoCount = 1;
    submitInfo.pCommandBufferInfos = &commandInfo;
    submitInfo.signalSemaphoreInfoCount =
        static_cast<std::uint32_t>(vulkan.signalSemaphores.size());
    submitInfo.pSignalSemaphoreInfos = vulkan.signalSemaphores.data();
    // The fence is signalled when the device finishes this buffer; the semaphore lists come from
    // elsewhere on the Vulkan state.
    if (vulkan.device.submit(submitInfo, vulkan.fence) != VK_SUCCESS) {
        m_status = CommandBufferStatus::failed;
        return false;
    }
    m_status = CommandBufferStatus::committed;
    // Published at submission rather than completion, so command buffers recorded afterwards start
    // from these layouts.
    for (const auto& [texture, layout] : vulkan.layouts) {
        texture->vulkan().committedLayout = layout;
    }
    // std::exchange empties the list before any handler runs, so each handler runs only once.
    for (const auto& handler : std::exchange(m_committedHandlers, {})) {
        handler();
    }
    return true;
}

void CommandBuffer::waitUntilCompleted()
{
    // Only a committed buffer has a fence to wait on; a buffer that is recording or has failed
    // returns at once and keeps its retained resources until destruction.
    if (m_status != CommandBufferStatus::committed) {
        return;
    }
    const VkResult result = vkWaitForFences(m_vulkan->device.device, 1, &m_vulkan->fence, VK_TRUE,
                                            std::numeric_limits<std::uint64_t>::max());
    // A failed wait marks the buffer failed; either way the status leaves committed, so a second
    // call returns at once.
    m_status = result == VK_SUCCESS ? CommandBufferStatus::completed : CommandBufferStatus::failed;
    // The device is done with the resources, or the wait gave up, so they are released here.
    m_retained.clear();
}

} // namespace platform::gpu
