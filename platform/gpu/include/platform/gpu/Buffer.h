#pragma once

// A GPU buffer in shared (host-visible) or private (device-local) memory. Every buffer may
// serve as vertex, index, uniform, storage, indirect and copy buffer, as on the original
// platform, where buffers carry no usage.

#include "platform/gpu/StorageMode.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vulkan/vulkan.h>

namespace platform::gpu {

class Device;

class Buffer : public std::enable_shared_from_this<Buffer> {
public:
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    std::uint64_t length() const { return length_; }
    StorageMode storageMode() const { return storageMode_; }
    const std::shared_ptr<Device>& device() const { return device_; }

    // The mapped memory of a shared buffer; empty for a private one. Writes are visible to
    // command buffers committed afterwards; reads see what completed command buffers wrote.
    std::span<std::byte> contents() const;

    VkBuffer vulkanBuffer() const { return buffer_; }

private:
    friend class Device;
    Buffer(std::shared_ptr<Device> device, std::uint64_t length, StorageMode storageMode);

    std::shared_ptr<Device> device_;
    std::uint64_t length_ = 0;
    StorageMode storageMode_ = StorageMode::shared;
    VkBuffer buffer_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    std::byte* mapped_ = nullptr;
};

} // namespace platform::gpu
