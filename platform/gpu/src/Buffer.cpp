/*
 * Creates a Vulkan buffer usable for transfers, uniform, storage, vertex, index and indirect
 * access, and gives it memory of the kind its storage mode asks for. Shared buffers stay mapped
 * for their whole life, and contents() exposes that mapping. No step throws: a failed step leaves
 * its handle null and stops the constructor, contents() then yields an empty span, and the
 * destructor releases only the handles that exist.
 */
#include "platform/gpu/Buffer.h"

#include "platform/gpu/Device.h"

#include "DeviceVulkan.h"
#include "VulkanObjects.h"

namespace platform::gpu {

Buffer::Buffer(std::shared_ptr<Device> device, std::uint64_t length, StorageMode storageMode)
    : DeviceObject(std::move(device))
    , m_length(length)
    , m_storageMode(storageMode)
    , m_vulkan(std::make_unique<Vulkan>())
{
    const VkDevice vulkanDevice = m_device->vulkan().device;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = length;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                 VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                 VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                 VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(vulkanDevice, &info, nullptr, &m_vulkan->buffer) != VK_SUCCESS) {
        m_vulkan->buffer = VK_NULL_HANDLE;
        return;
    }

    // Shared memory is host visible and coherent, so host writes through the mapping need no
    // explicit flush; any other mode asks for device-local memory.
    const VkMemoryPropertyFlags wanted =
        storageMode == StorageMode::shared
            ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
            : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    const VkDeviceMemory memory = m_device->vulkan().bindMemory(m_vulkan->buffer, wanted);
    if (memory == VK_NULL_HANDLE) {
        return;
    }
    if (storageMode == StorageMode::shared) {
        void* mapped = nullptr;
        // The whole allocation is mapped once and stays mapped until the destructor frees the
        // memory, which also unmaps it.
        if (vkMapMemory(vulkanDevice, memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS) {
            vkFreeMemory(vulkanDevice, memory, nullptr);
            return;
        }
        m_mapped = static_cast<std::byte*>(mapped);
    }
    // Stored only after every step succeeded, so a failed mapping, which already freed the memory,
    // is never freed again by the destructor.
    m_vulkan->memory = memory;
}

Buffer::~Buffer()
{
    const VkDevice vulkanDevice = m_device->vulkan().device;
    if (m_vulkan->buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(vulkanDevice, m_vulkan->buffer, nullptr);
    }
    if (m_vulkan->memory != VK_NULL_HANDLE) {
        vkFreeMemory(vulkanDevice, m_vulkan->memory, nullptr);
    }
}

// Empty for non-shared buffers and failed mappings; otherwise it spans exactly the requested
// length, not the possibly larger allocation.
std::span<std::byte> Buffer::contents() const
{
    if (m_mapped == nullptr) {
        return {};
    }
    return {m_mapped, static_cast<std::size_t>(m_length)};
}

} // namespace platform::gpu
