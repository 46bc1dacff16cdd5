#include "platform/gpu/CommandBuffer.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/ComputePipeline.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Sampler.h"
#include "platform/gpu/Texture.h"

#include "ResourceLayout.h"
#include "VulkanFormats.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace platform::gpu {

namespace {

bool fitsWithin(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    return offset <= size && length <= size - offset;
}

VkImageSubresourceRange wholeTexture(const Texture& texture)
{
    return {vulkanAspect(texture.pixelFormat()), 0, texture.mipmapLevelCount(), 0,
            texture.arrayLength()};
}

VkImageSubresourceLayers levelLayers(const Texture& texture, std::uint32_t mipmapLevel,
                                     std::uint32_t firstSlice, std::uint32_t sliceCount)
{
    return {vulkanAspect(texture.pixelFormat()), mipmapLevel, firstSlice, sliceCount};
}

VkImageMemoryBarrier2 levelTransition(const Texture& texture, std::uint32_t mipmapLevel,
                                      VkImageLayout from, VkImageLayout to,
                                      VkAccessFlags2 previousAccess, VkAccessFlags2 nextAccess)
{
    VkImageMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_BLIT_BIT;
    barrier.srcAccessMask = previousAccess;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_BLIT_BIT;
    barrier.dstAccessMask = nextAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = texture.vulkanImage();
    barrier.subresourceRange = {vulkanAspect(texture.pixelFormat()), mipmapLevel, 1, 0,
                                texture.arrayLength()};
    return barrier;
}

} // namespace

CommandBuffer::CommandBuffer(std::shared_ptr<CommandQueue> queue)
    : queue_(std::move(queue))
{
    const VkDevice device = queue_->device()->vulkanDevice();
    {
        const std::lock_guard lock(queue_->poolMutex_);
        VkCommandBufferAllocateInfo allocation{};
        allocation.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocation.commandPool = queue_->pool_;
        allocation.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocation.commandBufferCount = 1;
        if (vkAllocateCommandBuffers(device, &allocation, &commandBuffer_) != VK_SUCCESS) {
            commandBuffer_ = VK_NULL_HANDLE;
            return;
        }
    }
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    if (vkCreateFence(device, &fenceInfo, nullptr, &fence_) != VK_SUCCESS) {
        fence_ = VK_NULL_HANDLE;
        return;
    }
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (vkBeginCommandBuffer(commandBuffer_, &begin) != VK_SUCCESS) {
        status_ = CommandBufferStatus::failed;
    }
}

CommandBuffer::~CommandBuffer()
{
    waitUntilCompleted();
    const VkDevice device = queue_->device()->vulkanDevice();
    if (fence_ != VK_NULL_HANDLE) {
        vkDestroyFence(device, fence_, nullptr);
    }
    if (commandBuffer_ != VK_NULL_HANDLE) {
        const std::lock_guard lock(queue_->poolMutex_);
        vkFreeCommandBuffers(device, queue_->pool_, 1, &commandBuffer_);
    }
}

void CommandBuffer::fail()
{
    if (isRecording()) {
        status_ = CommandBufferStatus::failed;
    }
}

void CommandBuffer::retain(std::shared_ptr<const void> resource)
{
    const void* const key = resource.get();
    retained_.try_emplace(key, std::move(resource));
}

VkImageLayout CommandBuffer::layoutOf(const Texture& texture) const
{
    const auto found = layouts_.find(const_cast<Texture*>(&texture));
    return found != layouts_.end() ? found->second : texture.committedLayout_;
}

void CommandBuffer::beginCommand(std::span<const LayoutRequest> requests)
{
    // Every command waits for all earlier work of the queue, also of earlier command buffers:
    // passes here are few and large, so exact hazard tracking would buy nothing.
    VkMemoryBarrier2 memoryBarrier{};
    memoryBarrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    memoryBarrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    memoryBarrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    memoryBarrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    memoryBarrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;

    std::vector<VkImageMemoryBarrier2> imageBarriers;
    for (const LayoutRequest& request : requests) {
        const VkImageLayout current = layoutOf(*request.texture);
        if (current == request.layout) {
            continue;
        }
        VkImageMemoryBarrier2 barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
        barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
        barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
        barrier.oldLayout = current;
        barrier.newLayout = request.layout;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = request.texture->vulkanImage();
        barrier.subresourceRange = wholeTexture(*request.texture);
        imageBarriers.push_back(barrier);
        layouts_[request.texture] = request.layout;
    }

    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &memoryBarrier;
    dependency.imageMemoryBarrierCount = static_cast<std::uint32_t>(imageBarriers.size());
    dependency.pImageMemoryBarriers = imageBarriers.data();
    vkCmdPipelineBarrier2(commandBuffer_, &dependency);
}

void CommandBuffer::copy(Buffer& source, std::uint64_t sourceOffset, Buffer& destination,
                         std::uint64_t destinationOffset, std::uint64_t length)
{
    if (!isRecording()) {
        return;
    }
    if (length == 0 || !fitsWithin(sourceOffset, length, source.length()) ||
        !fitsWithin(destinationOffset, length, destination.length()) ||
        (&source == &destination && sourceOffset < destinationOffset + length &&
         destinationOffset < sourceOffset + length)) {
        fail();
        return;
    }
    retain(source.shared_from_this());
    retain(destination.shared_from_this());
    beginCommand({});
    const VkBufferCopy region{sourceOffset, destinationOffset, length};
    vkCmdCopyBuffer(commandBuffer_, source.vulkanBuffer(), destination.vulkanBuffer(), 1, &region);
}

void CommandBuffer::fill(Buffer& destination, std::uint64_t offset, std::uint64_t length,
                         std::uint32_t value)
{
    if (!isRecording()) {
        return;
    }
    if (length == 0 || offset % 4 != 0 || length % 4 != 0 ||
        !fitsWithin(offset, length, destination.length())) {
        fail();
        return;
    }
    retain(destination.shared_from_this());
    beginCommand({});
    vkCmdFillBuffer(commandBuffer_, destination.vulkanBuffer(), offset, length, value);
}

void CommandBuffer::copy(Buffer& source, std::uint64_t sourceOffset,
                         std::uint32_t sourceBytesPerRow, Texture& destination, std::uint32_t slice,
                         std::uint32_t mipmapLevel)
{
    if (!isRecording()) {
        return;
    }
    const std::uint32_t pixelBytes = bytesPerPixel(destination.pixelFormat());
    const std::uint64_t width = destination.width(mipmapLevel);
    const std::uint64_t height = destination.height(mipmapLevel);
    if (slice >= destination.arrayLength() || mipmapLevel >= destination.mipmapLevelCount() ||
        sourceBytesPerRow % pixelBytes != 0 || sourceBytesPerRow < width * pixelBytes ||
        sourceOffset % pixelBytes != 0 || sourceOffset % 4 != 0 ||
        !fitsWithin(sourceOffset, sourceBytesPerRow * (height - 1) + width * pixelBytes,
                    source.length())) {
        fail();
        return;
    }
    retain(source.shared_from_this());
    retain(destination.shared_from_this());
    const LayoutRequest request{&destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL};
    beginCommand({&request, 1});
    VkBufferImageCopy region{};
    region.bufferOffset = sourceOffset;
    region.bufferRowLength = sourceBytesPerRow / pixelBytes;
    region.bufferImageHeight = 0;
    region.imageSubresource = levelLayers(destination, mipmapLevel, slice, 1);
    region.imageExtent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
    vkCmdCopyBufferToImage(commandBuffer_, source.vulkanBuffer(), destination.vulkanImage(),
                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

void CommandBuffer::copy(Texture& source, std::uint32_t slice, std::uint32_t mipmapLevel,
                         Buffer& destination, std::uint64_t destinationOffset)
{
    if (!isRecording()) {
        return;
    }
    const std::uint32_t pixelBytes = bytesPerPixel(source.pixelFormat());
    const std::uint64_t width = source.width(mipmapLevel);
    const std::uint64_t height = source.height(mipmapLevel);
    if (slice >= source.arrayLength() || mipmapLevel >= source.mipmapLevelCount() ||
        destinationOffset % pixelBytes != 0 || destinationOffset % 4 != 0 ||
        !fitsWithin(destinationOffset, width * height * pixelBytes, destination.length())) {
        fail();
        return;
    }
    retain(source.shared_from_this());
    retain(destination.shared_from_this());
    const LayoutRequest request{&source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL};
    beginCommand({&request, 1});
    VkBufferImageCopy region{};
    region.bufferOffset = destinationOffset;
    region.imageSubresource = levelLayers(source, mipmapLevel, slice, 1);
    region.imageExtent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
    vkCmdCopyImageToBuffer(commandBuffer_, source.vulkanImage(),
                           VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination.vulkanBuffer(), 1,
                           &region);
}

void CommandBuffer::generateMipmaps(Texture& texture)
{
    if (!isRecording()) {
        return;
    }
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(queue_->device()->vulkanPhysicalDevice(),
                                        texture.vulkanFormat(), &properties);
    const VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_BLIT_SRC_BIT |
                                        VK_FORMAT_FEATURE_BLIT_DST_BIT |
                                        VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    if ((properties.optimalTilingFeatures & needed) != needed) {
        fail();
        return;
    }
    if (texture.mipmapLevelCount() < 2) {
        return;
    }
    retain(texture.shared_from_this());
    const LayoutRequest request{&texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL};
    beginCommand({&request, 1});

    const auto transition = [&](const VkImageMemoryBarrier2& barrier) {
        VkDependencyInfo dependency{};
        dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
        dependency.imageMemoryBarrierCount = 1;
        dependency.pImageMemoryBarriers = &barrier;
        vkCmdPipelineBarrier2(commandBuffer_, &dependency);
    };
    for (std::uint32_t level = 1; level < texture.mipmapLevelCount(); ++level) {
        transition(levelTransition(texture, level - 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                   VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                   VK_ACCESS_2_TRANSFER_WRITE_BIT, VK_ACCESS_2_TRANSFER_READ_BIT));
        VkImageBlit blit{};
        blit.srcSubresource = levelLayers(texture, level - 1, 0, texture.arrayLength());
        blit.srcOffsets[1] = {static_cast<std::int32_t>(texture.width(level - 1)),
                              static_cast<std::int32_t>(texture.height(level - 1)), 1};
        blit.dstSubresource = levelLayers(texture, level, 0, texture.arrayLength());
        blit.dstOffsets[1] = {static_cast<std::int32_t>(texture.width(level)),
                              static_cast<std::int32_t>(texture.height(level)), 1};
        vkCmdBlitImage(commandBuffer_, texture.vulkanImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                       texture.vulkanImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit,
                       VK_FILTER_LINEAR);
    }
    // The last level joins the others, so that the whole texture is in one layout again.
    transition(levelTransition(texture, texture.mipmapLevelCount() - 1,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                               VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                               VK_ACCESS_2_TRANSFER_READ_BIT));
    layouts_[&texture] = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
}

void CommandBuffer::setComputePipeline(const ComputePipeline& pipeline)
{
    if (!isRecording()) {
        return;
    }
    retain(pipeline.shared_from_this());
    computePipeline_ = &pipeline;
    vkCmdBindPipeline(commandBuffer_, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline.vulkanPipeline());
}

void CommandBuffer::setBuffer(Buffer& buffer, std::uint64_t offset, std::uint32_t index)
{
    if (!isRecording()) {
        return;
    }
    if (offset >= buffer.length()) {
        fail();
        return;
    }
    retain(buffer.shared_from_this());
    Binding& binding = bindings_[index];
    binding = Binding{};
    binding.buffer = &buffer;
    binding.offset = offset;
}

void CommandBuffer::setTexture(Texture& texture, std::uint32_t index, std::uint32_t mipmapLevel)
{
    if (!isRecording()) {
        return;
    }
    if (mipmapLevel >= texture.mipmapLevelCount()) {
        fail();
        return;
    }
    retain(texture.shared_from_this());
    Binding& binding = bindings_[index];
    binding = Binding{};
    binding.texture = &texture;
    binding.mipmapLevel = mipmapLevel;
}

void CommandBuffer::setSampler(Sampler& sampler, std::uint32_t index)
{
    if (!isRecording()) {
        return;
    }
    retain(sampler.shared_from_this());
    Binding& binding = bindings_[index];
    binding = Binding{};
    binding.sampler = &sampler;
}

void CommandBuffer::setTexture(Texture& texture, Sampler& sampler, std::uint32_t index)
{
    if (!isRecording()) {
        return;
    }
    retain(texture.shared_from_this());
    retain(sampler.shared_from_this());
    Binding& binding = bindings_[index];
    binding = Binding{};
    binding.texture = &texture;
    binding.sampler = &sampler;
}

void CommandBuffer::setBytes(std::span<const std::byte> bytes)
{
    if (!isRecording()) {
        return;
    }
    if (computePipeline_ == nullptr || bytes.empty() || bytes.size() % 4 != 0 ||
        bytes.size() > computePipeline_->pushConstantLength()) {
        fail();
        return;
    }
    vkCmdPushConstants(commandBuffer_, computePipeline_->vulkanLayout(),
                       VK_SHADER_STAGE_COMPUTE_BIT, 0, static_cast<std::uint32_t>(bytes.size()),
                       bytes.data());
}

void CommandBuffer::dispatchThreadgroups(std::uint32_t countX, std::uint32_t countY,
                                         std::uint32_t countZ)
{
    if (!isRecording()) {
        return;
    }
    const Device& device = *queue_->device();
    const VkPhysicalDeviceLimits& limits = device.limits();
    if (computePipeline_ == nullptr || countX == 0 || countY == 0 || countZ == 0 ||
        countX > limits.maxComputeWorkGroupCount[0] ||
        countY > limits.maxComputeWorkGroupCount[1] ||
        countZ > limits.maxComputeWorkGroupCount[2]) {
        fail();
        return;
    }

    // A texture that is written anywhere in the dispatch is in the general layout for all of
    // its bindings; a texture that is only sampled is in the read-only layout.
    std::unordered_map<Texture*, VkImageLayout> textureLayouts;
    for (const ResourceBinding& resource : computePipeline_->bindings()) {
        const auto found = bindings_.find(resource.index);
        if (found == bindings_.end()) {
            fail();
            return;
        }
        const Binding& binding = found->second;
        const bool needsTexture = resource.kind == BindingKind::sampledTexture ||
                                  resource.kind == BindingKind::storageTexture ||
                                  resource.kind == BindingKind::textureWithSampler;
        const bool needsSampler = resource.kind == BindingKind::sampler ||
                                  resource.kind == BindingKind::textureWithSampler;
        const bool needsBuffer = resource.kind == BindingKind::uniformBuffer ||
                                 resource.kind == BindingKind::storageBuffer;
        if ((needsTexture && binding.texture == nullptr) ||
            (needsSampler && binding.sampler == nullptr) ||
            (needsBuffer && binding.buffer == nullptr)) {
            fail();
            return;
        }
        if (needsBuffer) {
            const std::uint64_t alignment = resource.kind == BindingKind::uniformBuffer
                                                ? limits.minUniformBufferOffsetAlignment
                                                : limits.minStorageBufferOffsetAlignment;
            if (alignment != 0 && binding.offset % alignment != 0) {
                fail();
                return;
            }
        }
        if (!needsTexture) {
            continue;
        }
        const bool writes = resource.kind == BindingKind::storageTexture;
        const TextureUsage usage = writes ? TextureUsage::shaderWrite : TextureUsage::shaderRead;
        if (!contains(binding.texture->usage(), usage)) {
            fail();
            return;
        }
        VkImageLayout& layout = textureLayouts[binding.texture];
        if (writes || layout == VK_IMAGE_LAYOUT_GENERAL) {
            layout = VK_IMAGE_LAYOUT_GENERAL;
        } else {
            layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        }
    }

    std::vector<LayoutRequest> requests;
    for (const auto& [texture, layout] : textureLayouts) {
        requests.push_back({texture, layout});
    }
    beginCommand(requests);

    const auto& resources = computePipeline_->bindings();
    std::vector<VkDescriptorBufferInfo> bufferInfos(resources.size());
    std::vector<VkDescriptorImageInfo> imageInfos(resources.size());
    std::vector<VkWriteDescriptorSet> writes;
    for (std::size_t position = 0; position < resources.size(); ++position) {
        const ResourceBinding& resource = resources[position];
        const Binding& binding = bindings_.at(resource.index);
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstBinding = resource.index;
        write.descriptorCount = 1;
        write.descriptorType = vulkanDescriptorType(resource.kind);
        if (binding.buffer != nullptr && (resource.kind == BindingKind::uniformBuffer ||
                                          resource.kind == BindingKind::storageBuffer)) {
            const std::uint64_t remaining = binding.buffer->length() - binding.offset;
            const std::uint64_t limit = resource.kind == BindingKind::uniformBuffer
                                            ? limits.maxUniformBufferRange
                                            : limits.maxStorageBufferRange;
            bufferInfos[position] = {binding.buffer->vulkanBuffer(), binding.offset,
                                     std::min(remaining, limit)};
            write.pBufferInfo = &bufferInfos[position];
        } else {
            VkDescriptorImageInfo& image = imageInfos[position];
            if (binding.sampler != nullptr) {
                image.sampler = binding.sampler->vulkanSampler();
            }
            if (binding.texture != nullptr && resource.kind != BindingKind::sampler) {
                image.imageView = resource.kind == BindingKind::storageTexture
                                      ? binding.texture->vulkanView(binding.mipmapLevel)
                                      : binding.texture->vulkanView();
                image.imageLayout = textureLayouts.at(binding.texture);
            }
            write.pImageInfo = &image;
        }
        writes.push_back(write);
    }
    if (!writes.empty()) {
        device.pushDescriptorSet_(commandBuffer_, VK_PIPELINE_BIND_POINT_COMPUTE,
                                  computePipeline_->vulkanLayout(), 0,
                                  static_cast<std::uint32_t>(writes.size()), writes.data());
    }
    vkCmdDispatch(commandBuffer_, countX, countY, countZ);
}

bool CommandBuffer::commit()
{
    if (!isRecording()) {
        return false;
    }
    // Everything the device wrote becomes visible to the host once the fence is signalled.
    VkMemoryBarrier2 hostBarrier{};
    hostBarrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    hostBarrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    hostBarrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    hostBarrier.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
    hostBarrier.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
    VkDependencyInfo dependency{};
    dependency.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &hostBarrier;
    vkCmdPipelineBarrier2(commandBuffer_, &dependency);
    if (vkEndCommandBuffer(commandBuffer_) != VK_SUCCESS) {
        status_ = CommandBufferStatus::failed;
        return false;
    }

    VkCommandBufferSubmitInfo commandInfo{};
    commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
    commandInfo.commandBuffer = commandBuffer_;
    VkSubmitInfo2 submitInfo{};
    submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    submitInfo.commandBufferInfoCount = 1;
    submitInfo.pCommandBufferInfos = &commandInfo;
    submitInfo.waitSemaphoreInfoCount = static_cast<std::uint32_t>(waitSemaphores_.size());
    submitInfo.pWaitSemaphoreInfos = waitSemaphores_.data();
    submitInfo.signalSemaphoreInfoCount = static_cast<std::uint32_t>(signalSemaphores_.size());
    submitInfo.pSignalSemaphoreInfos = signalSemaphores_.data();
    if (queue_->device()->submit(submitInfo, fence_) != VK_SUCCESS) {
        status_ = CommandBufferStatus::failed;
        return false;
    }
    status_ = CommandBufferStatus::committed;
    for (const auto& [texture, layout] : layouts_) {
        texture->committedLayout_ = layout;
    }
    for (const auto& handler : std::exchange(committedHandlers_, {})) {
        handler();
    }
    return true;
}

void CommandBuffer::waitUntilCompleted()
{
    if (status_ != CommandBufferStatus::committed) {
        return;
    }
    const VkResult result = vkWaitForFences(queue_->device()->vulkanDevice(), 1, &fence_, VK_TRUE,
                                            std::numeric_limits<std::uint64_t>::max());
    status_ = result == VK_SUCCESS ? CommandBufferStatus::completed : CommandBufferStatus::failed;
    retained_.clear();
}

} // namespace platform::gpu
