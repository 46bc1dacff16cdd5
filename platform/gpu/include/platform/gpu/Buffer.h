#pragma once

// A GPU buffer in shared (host-visible) or private (device-local) memory. Buffers carry no
// usage: every buffer may serve as vertex, index, uniform, storage, indirect and copy buffer,
// so that a caller binds any buffer anywhere without declaring it first.

#include "platform/gpu/DeviceObject.h"
#include "platform/gpu/StorageMode.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace platform::gpu {

class Buffer : public DeviceObject<Buffer> {
public:
    ~Buffer();

    std::uint64_t length() const { return m_length; }
    StorageMode storageMode() const { return m_storageMode; }

    // The mapped memory of a shared buffer; empty for a private one. Writes are visible to
    // command buffers committed afterwards; reads see what completed command buffers wrote.
    std::span<std::byte> contents() const;

    // The Vulkan objects behind the buffer, for this layer's own sources: the type is defined
    // only there.
    struct Vulkan;
    const Vulkan& vulkan() const { return *m_vulkan; }

private:
    friend class Device;
    Buffer(std::shared_ptr<Device> device, std::uint64_t length, StorageMode storageMode);

    std::uint64_t m_length = 0;
    StorageMode m_storageMode = StorageMode::shared;
    std::unique_ptr<Vulkan> m_vulkan;
    std::byte* m_mapped = nullptr;
};

} // namespace platform::gpu
