#include "platform/gpu/Buffer.h"

#include "platform/gpu/Device.h"

namespace platform::gpu {

Buffer::Buffer(std::shared_ptr<Device> device, std::uint64_t length, StorageMode storageMode)
    : DeviceObject(std::move(device))
    , length_(length)
    , storageMode_(storageMode)
{
    const VkDevice vulkanDevice = device_->vulkanDevice();
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = length;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                 VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                 VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                 VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(vulkanDevice, &info, nullptr, &buffer_) != VK_SUCCESS) {
        buffer_ = VK_NULL_HANDLE;
        return;
    }

    const VkMemoryPropertyFlags wanted =
        storageMode == StorageMode::shared
            ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
            : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    const VkDeviceMemory memory = device_->bindMemory(buffer_, wanted);
    if (memory == VK_NULL_HANDLE) {
        return;
    }
    if (storageMode == StorageMode::shared) {
        void* mapped = nullptr;
        if (vkMapMemory(vulkanDevice, memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS) {
            vkFreeMemory(vulkanDevice, memory, nullptr);
            return;
        }
        mapped_ = static_cast<std::byte*>(mapped);
    }
    memory_ = memory;
}

Buffer::~Buffer()
{
    const VkDevice vulkanDevice = device_->vulkanDevice();
    if (buffer_ != VK_NULL_HANDLE) {
        vkDestroyBuffer(vulkanDevice, buffer_, nullptr);
    }
    if (memory_ != VK_NULL_HANDLE) {
        vkFreeMemory(vulkanDevice, memory_, nullptr);
    }
}

std::span<std::byte> Buffer::contents() const
{
    if (mapped_ == nullptr) {
        return {};
    }
    return {mapped_, static_cast<std::size_t>(length_)};
}

} // namespace platform::gpu
