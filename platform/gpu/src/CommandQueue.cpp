/*
 * Runs short transfers between the host and GPU buffers and textures through this queue's
 * transient command pool. A transfer to or from a shared buffer is a plain memory copy. Any other
 * transfer goes through a shared staging buffer that the device makes, and submitAndWait records
 * the copy into a fresh command buffer, commits it and blocks until it completes. Every upload and
 * read-back is therefore synchronous, and it reports failure as false or as an empty optional
 * instead of throwing.
 */
#include "platform/gpu/CommandQueue.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Texture.h"

#include "ByteRange.h"
#include "CommandBufferVulkan.h"
#include "DeviceVulkan.h"
#include "VulkanObjects.h"

#include <cstring>

namespace platform::gpu {

namespace {

// The bytes a tightly packed or padded level occupies, or none when the rows are too short.
std::optional<std::uint64_t> levelByteCount(const Texture& texture, std::uint32_t mipmapLevel,
                                            std::uint64_t bytesPerRow)
{
    // Example: a level 4 pixels wide at 4 bytes per pixel gives rowBytes 16, so a bytesPerRow of
    // 12 is refused.
    const std::uint64_t rowBytes =
        std::uint64_t{texture.width(mipmapLevel)} * bytesPerPixel(texture.pixelFormat());
    if (bytesPerRow < rowBytes) {
        return std::nullopt;
    }
    // The last row counts only its pixel bytes, not its padding; with bytesPerRow 20, rowBytes 16
    // and height 3 this gives 20 * 2 + 16 = 56.
    return bytesPerRow * (texture.height(mipmapLevel) - 1) + rowBytes;
}

} // namespace

CommandQueue::CommandQueue(std::shared_ptr<Device> device)
    : DeviceObject(std::move(device))
    , m_vulkan(std::make_unique<Vulkan>())
{
    VkCommandPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // The transient flag matches how this queue uses its buffers: each is recorded, submitted once
    // and dropped.
    info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    info.queueFamilyIndex = m_device->vulkan().queueFamilyIndex;
    VkCommandPool& pool = m_vulkan->pool;
    if (vkCreateCommandPool(m_device->vulkan().device, &info, nullptr, &pool) != VK_SUCCESS) {
        // A failed pool leaves the handle null, and Device::makeCommandQueue returns null for such
        // a queue.
        pool = VK_NULL_HANDLE;
    }
}

CommandQueue::~CommandQueue()
{
    if (m_vulkan->pool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(m_device->vulkan().device, m_vulkan->pool, nullptr);
    }
}

// shared_from_this needs the queue to be owned by a shared_ptr already, which
// Device::makeCommandQueue ensures; a command buffer whose Vulkan buffer or fence could not be
// made is discarded here.
std::shared_ptr<CommandBuffer> CommandQueue::makeCommandBuffer()
{
    std::shared_ptr<CommandBuffer> commandBuffer(new CommandBuffer(shared_from_this()));
    if (commandBuffer->vulkan().commandBuffer == VK_NULL_HANDLE ||
        commandBuffer->vulkan().fence == VK_NULL_HANDLE) {
        return nullptr;
    }
    return commandBuffer;
}

// Calls record before anything is submitted; returns true only when the commit succeeded and,
// after blocking on the fence, the status is completed.
bool CommandQueue::submitAndWait(const std::function<void(CommandBuffer&)>& record)
{
    const auto commandBuffer = makeCommandBuffer();
    if (commandBuffer == nullptr) {
        return false;
    }
    record(*commandBuffer);
    if (!commandBuffer->commit()) {
        return false;
    }
    commandBuffer->waitUntilCompleted();
    return commandBuffer->status() == CommandBufferStatus::completed;
}

bool CommandQueue::upload(Buffer& destination, std::uint64_t offset,
                          std::span<const std::byte> bytes)
{
    if (!fitsWithin(offset, bytes.size(), destination.length())) {
        return false;
    }
    // Checked after the range so that an out-of-range empty write still fails; makeBuffer refuses
    // zero lengths, so an empty upload must never reach the staging path.
    if (bytes.empty()) {
        return true;
    }
    // Shared memory is host-visible, so its mapped contents are written directly without any GPU
    // work.
    if (destination.storageMode() == StorageMode::shared) {
        std::memcpy(destination.contents().data() + offset, bytes.data(), bytes.size());
        return true;
    }
    const auto staging = m_device->makeBuffer(bytes);
    if (staging == nullptr) {
        return false;
    }
    // The lambda captures staging by reference; this is sound only because submitAndWait blocks
    // until the copy has finished.
    return submitAndWait([&](CommandBuffer& commands) {
        commands.copy(*staging, 0, destination, offset, bytes.size());
    });
}

bool CommandQueue::upload(Texture& destination, std::uint32_t slice, std::uint32_t mipmapLevel,
                          std::span<const std::byte> bytes, std::uint32_t bytesPerRow)
{
    if (slice >= destination.arrayLength() || mipmapLevel >= destination.mipmapLevelCount()) {
        return false;
    }
    // bytesPerRow is the row pitch of the source bytes, and it must cover at least one row of
    // pixels.
    const auto byteCount = levelByteCount(destination, mipmapLevel, bytesPerRow);
    if (!byteCount || bytes.size() < *byteCount) {
        return false;
    }
    // Only the bytes the level occupies are staged; any bytes past that count are ignored.
    const auto staging = m_device->makeBuffer(bytes.first(static_cast<std::size_t>(*byteCount)));
    if (staging == nullptr) {
        return false;
    }
    return submitAndWait([&](CommandBuffer& commands) {
        commands.copy(*staging, 0, bytesPerRow, destination, slice, mipmapLevel);
    });
}

std::optional<std::vector<std::byte>> CommandQueue::readBack(Buffer& source, std::uint64_t offset,
                                                             std::uint64_t length)
{
    if (!fitsWithin(offset, length, source.length())) {
        return std::nullopt;
    }
    // A zero length is answered without touching the buffer, because makeBuffer would refuse a
    // zero-length staging buffer.
    if (length == 0) {
        return std::vector<std::byte>{};
    }
    if (source.storageMode() == StorageMode::shared) {
        const auto contents = source.contents().subspan(offset, length);
        return std::vector<std::byte>(contents.begin(), contents.end());
    }
    const auto staging = m_device->makeBuffer(length, StorageMode::shared);
    if (staging == nullptr || !submitAndWait([&](CommandBuffer& commands) {
            commands.copy(source, offset, *staging, 0, length);
        })) {
        return std::nullopt;
    }
    const auto contents = staging->contents();
    return std::vector<std::byte>(contents.begin(), contents.end());
}

std::optional<std::vector<std::byte>> CommandQueue::readBack(Texture& source, std::uint32_t slice,
                                                             std::uint32_t mipmapLevel)
{
    if (slice >= source.arrayLength() || mipmapLevel >= source.mipmapLevelCount()) {
        return std::nullopt;
    }
    // The read-back length assumes rows packed tight, width times bytes per pixel each.
    const std::uint64_t length = std::uint64_t{source.width(mipmapLevel)} *
                                 source.height(mipmapLevel) * bytesPerPixel(source.pixelFormat());
    const auto staging = m_device->makeBuffer(length, StorageMode::shared);
    if (staging == nullptr || !submitAndWait([&](CommandBuffer& commands) {
            commands.copy(source, slice, mipmapLevel, *staging, 0);
        })) {
        return std::nullopt;
    }
    const auto contents = staging->contents();
    return std::vector<std::byte>(contents.begin(), contents.end());
}

} // namespace platform::gpu
