#pragma once

// A command queue: a command pool on the device's one queue, the command buffers made from
// it and one-shot uploads and read-backs that wait for their completion. A queue and its
// command buffers are recorded on one thread at a time; several queues may share the device.

#include "platform/gpu/DeviceObject.h"
#include "platform/gpu/Forward.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace platform::gpu {

class CommandQueue : public DeviceObject<CommandQueue> {
public:
    ~CommandQueue();

    // A command buffer, ready for recording; none when the pool is exhausted.
    std::shared_ptr<CommandBuffer> makeCommandBuffer();

    // Records one command buffer with record, commits it and waits for its completion; false
    // when any step failed.
    bool submitAndWait(const std::function<void(CommandBuffer&)>& record);

    // Writes bytes into a buffer at offset: directly into a shared buffer, through a staging
    // copy into a private one. False when the range does not fit.
    bool upload(Buffer& destination, std::uint64_t offset, std::span<const std::byte> bytes);
    // Fills one mipmap level of one slice; rows are bytesPerRow apart in bytes.
    bool upload(Texture& destination, std::uint32_t slice, std::uint32_t mipmapLevel,
                std::span<const std::byte> bytes, std::uint32_t bytesPerRow);

    std::optional<std::vector<std::byte>> readBack(Buffer& source, std::uint64_t offset,
                                                   std::uint64_t length);
    // One mipmap level of one slice, rows tightly packed.
    std::optional<std::vector<std::byte>> readBack(Texture& source, std::uint32_t slice,
                                                   std::uint32_t mipmapLevel);

    // The Vulkan objects behind the queue, for this layer's own sources: the type is defined
    // only there.
    struct Vulkan;
    const Vulkan& vulkan() const { return *m_vulkan; }

private:
    friend class CommandBuffer;
    friend class Device;
    explicit CommandQueue(std::shared_ptr<Device> device);

    std::unique_ptr<Vulkan> m_vulkan;
    // Command buffers may be released on another thread than the one recording.
    std::mutex m_poolMutex;
};

} // namespace platform::gpu
