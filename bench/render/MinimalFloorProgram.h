#pragma once

// The floor a frame of ours is measured against: the least a Vulkan program does for an
// offscreen frame on the same device (clear a colour target and draw one full-screen triangle
// of a constant colour), and the least an offscreen capture does (copy that target into a
// buffer and read it).

#include "platform/gpu/Forward.h"
#include "platform/gpu/RenderPass.h"

#include <cstdint>
#include <memory>

class MinimalFloorProgram {
public:
    // None when the pipeline cannot be made.
    static std::unique_ptr<MinimalFloorProgram>
    make(const std::shared_ptr<platform::gpu::Device>& device);

    // Milliseconds from the start of encoding to the completion of one frame at this size; a
    // negative time when the frame failed.
    double frameMilliseconds(std::uint32_t width, std::uint32_t height);
    // Milliseconds for copying the last frame's target into a buffer, waiting for it and
    // reading every byte of it.
    double copyAndReadMilliseconds();
    // The same frame into the swapchain's next drawable, presented and waited for; false when
    // it could not be drawn.
    bool presentFrame(platform::gpu::Swapchain& swapchain);

private:
    MinimalFloorProgram() = default;
    // Clears the attachment and draws the triangle into it; false when it cannot be encoded.
    bool encodeFrame(platform::gpu::CommandBuffer& commandBuffer,
                     const platform::gpu::RenderPassColorAttachmentDescriptor& target);

    std::shared_ptr<platform::gpu::Device> m_device;
    std::shared_ptr<platform::gpu::CommandQueue> m_commandQueue;
    std::shared_ptr<platform::gpu::GraphicsPipeline> m_pipeline;
    std::shared_ptr<platform::gpu::Texture> m_target;
    std::shared_ptr<platform::gpu::Buffer> m_readBuffer;
};
