#pragma once

// One command buffer: recorded, committed once, then waited for. Commands run in the order
// they are recorded, each seeing the results of the ones before (the layer places the
// barriers and image layout transitions itself). A command buffer keeps every resource it
// references alive until it has completed. Texture layouts are tracked while recording, so
// command buffers that use the same texture are committed in the order they were recorded.
//
// A call with invalid arguments (a range outside a buffer, a missing binding, a texture
// without the needed usage) records nothing and marks the buffer failed: commit then
// submits nothing and returns false.

#include "platform/gpu/Forward.h"
#include "platform/gpu/ResourceBinding.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace platform::gpu {

enum class CommandBufferStatus {
    recording,
    committed,
    completed,
    failed,
};

class CommandBuffer {
public:
    ~CommandBuffer(); // waits for a committed buffer to complete
    CommandBuffer(const CommandBuffer&) = delete;
    CommandBuffer& operator=(const CommandBuffer&) = delete;

    CommandBufferStatus status() const { return m_status; }

    // Transfers.
    void copy(Buffer& source, std::uint64_t sourceOffset, Buffer& destination,
              std::uint64_t destinationOffset, std::uint64_t length);
    // Fills with a repeated 32-bit value; offset and length are multiples of 4.
    void fill(Buffer& destination, std::uint64_t offset, std::uint64_t length, std::uint32_t value);
    // Copies a whole mipmap level of one slice from a buffer whose rows are
    // sourceBytesPerRow apart.
    void copy(Buffer& source, std::uint64_t sourceOffset, std::uint32_t sourceBytesPerRow,
              Texture& destination, std::uint32_t slice, std::uint32_t mipmapLevel);
    // Copies a whole mipmap level of one slice into a buffer, rows tightly packed.
    void copy(Texture& source, std::uint32_t slice, std::uint32_t mipmapLevel, Buffer& destination,
              std::uint64_t destinationOffset);
    // Copies a drawable's image into a buffer, rows tightly packed in the drawable's pixel
    // format, after what was drawn into it so far; later passes may still draw into it. The
    // drawable must be copyable and not yet handed over for presentation. A drawable nothing
    // was drawn into gives undefined pixels.
    void copy(const std::shared_ptr<Drawable>& source, Buffer& destination,
              std::uint64_t destinationOffset);
    // Fills every level below the first of every slice from the level above, with a linear
    // (2 × 2 box) filter.
    void generateMipmaps(Texture& texture);

    // Compute. Bindings stay set for the following dispatches until replaced.
    void setComputePipeline(const ComputePipeline& pipeline);
    void setBuffer(Buffer& buffer, std::uint64_t offset, std::uint32_t index);
    // A sampled texture sees every level; a storage texture, the given level.
    void setTexture(Texture& texture, std::uint32_t index, std::uint32_t mipmapLevel = 0);
    void setSampler(Sampler& sampler, std::uint32_t index);
    void setTexture(Texture& texture, Sampler& sampler, std::uint32_t index);
    // The pipeline's push-constant block.
    void setBytes(std::span<const std::byte> bytes);
    void dispatchThreadgroups(std::uint32_t countX, std::uint32_t countY, std::uint32_t countZ);

    // Ends recording and submits; false (and nothing submitted) after an invalid call or
    // when the submission fails.
    bool commit();
    void waitUntilCompleted();

    // The Vulkan recording behind the command buffer, for this layer's own sources: the type is
    // defined only there.
    struct Vulkan;
    Vulkan& vulkan() { return *m_vulkan; }
    const Vulkan& vulkan() const { return *m_vulkan; }

private:
    friend class CommandQueue;
    // Render passes record through the same barrier and layout tracking; a swapchain adds the
    // semaphores and the presentation of its drawables to the submission.
    friend class RenderCommandEncoder;
    friend class Swapchain;
    explicit CommandBuffer(std::shared_ptr<CommandQueue> queue);

    bool isRecording() const { return m_status == CommandBufferStatus::recording; }
    void fail();
    void retain(std::shared_ptr<const void> resource);
    // Sets what a compute binding index holds, after checking that a buffer's offset lies
    // within it and a texture's level exists.
    void bind(std::uint32_t index, const BoundResources& bound);
    enum class CopyDirection {
        bufferToTexture,
        textureToBuffer,
    };
    // Copies one level of one slice after checking the ranges; the buffer's rows are
    // bufferBytesPerRow apart, or tightly packed without it.
    void copyLevel(CopyDirection direction, Buffer& buffer, std::uint64_t bufferOffset,
                   std::optional<std::uint32_t> bufferBytesPerRow, Texture& texture,
                   std::uint32_t slice, std::uint32_t mipmapLevel);
    // Whether bound holds everything a descriptor of resource's kind reads, a buffer at an
    // offset the device allows for that kind.
    bool isComplete(const ResourceBinding& resource, const BoundResources& bound) const;

    std::shared_ptr<CommandQueue> m_queue;
    std::unique_ptr<Vulkan> m_vulkan;
    CommandBufferStatus m_status = CommandBufferStatus::recording;
    bool m_hasCommands = false;
    std::unordered_map<const void*, std::shared_ptr<const void>> m_retained;
    const ComputePipeline* m_computePipeline = nullptr;
    std::map<std::uint32_t, BoundResources> m_bindings;
    // Run right after a successful submission, in order (presenting drawables).
    std::vector<std::function<void()>> m_committedHandlers;
};

} // namespace platform::gpu
