/*
 * Makes one pipeline from the triangle's two stages, then offers three measured jobs on it: an
 * offscreen frame into a target texture kept between calls, a copy of that target into a shared
 * buffer followed by a read of every byte, and the same frame into a swapchain drawable.
 * frameMilliseconds makes the target and the read buffer, and makes them again whenever the size
 * changes, so it must run before copyAndReadMilliseconds, which reads both. Every job waits for
 * the GPU to finish, so each time includes completion and not just encoding.
 */
#include "MinimalFloorProgram.h"

#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/GraphicsPipeline.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/ShaderModule.h"
#include "platform/gpu/Swapchain.h"
#include "platform/gpu/Texture.h"

#include <chrono>
#include <numeric>

using namespace platform::gpu;

namespace {

// The minimal window's triangle: the same two stages, compiled to SPIR-V by the build.
#include "minimalTriangleFragmentSpirv.h"
#include "minimalTriangleVertexSpirv.h"

// The same clear colour the minimal window uses, so this floor does the same drawing as that
// window's frames.
constexpr ClearColor floorClearColor{0.1, 0.1, 0.1, 1};

// Fractional milliseconds, so a frame shorter than one millisecond is not rounded down to zero.
double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

std::unique_ptr<MinimalFloorProgram>
MinimalFloorProgram::make(const std::shared_ptr<Device>& device)
{
    // The constructor is private, so std::make_unique cannot reach it and the object is made with
    // new.
    std::unique_ptr<MinimalFloorProgram> program(new MinimalFloorProgram());
    program->m_device = device;
    program->m_commandQueue = device->makeCommandQueue();
    GraphicsPipelineDescriptor descriptor;
    descriptor.vertexShader =
        device->makeShaderModule(minimalTriangleVertexSpirv, ShaderStage::vertex);
    descriptor.fragmentShader =
        device->makeShaderModule(minimalTriangleFragmentSpirv, ShaderStage::fragment);
    descriptor.colorAttachment = ColorAttachmentPipelineDescriptor{PixelFormat::bgra8Unorm};
    program->m_pipeline = GraphicsPipeline::make(device, descriptor);
    // Only the queue and the pipeline are checked, and a failure of either gives the caller none.
    if (program->m_commandQueue == nullptr || program->m_pipeline == nullptr) {
        return nullptr;
    }
    return program;
}

double MinimalFloorProgram::frameMilliseconds(std::uint32_t width, std::uint32_t height)
{
    // Remade only on the first call or a change of size; for example, 1280 x 800 gets a buffer of
    // 1280 * 800 * 4 = 4,096,000 bytes, one four-byte bgra8 pixel each.
    if (m_target == nullptr || m_target->width() != width || m_target->height() != height) {
        m_target = m_device->makeTexture({.pixelFormat = PixelFormat::bgra8Unorm,
                                          .width = width,
                                          .height = height,
                                          .usage = TextureUsage::renderTarget});
        // The width is widened to 64 bits before multiplying, so a large target's byte count
        // cannot wrap in 32 bits.
        m_readBuffer = m_device->makeBuffer(std::uint64_t{width} * height * 4, StorageMode::shared);
        if (m_target == nullptr || m_readBuffer == nullptr) {
            return -1;
        }
    }
    // The clock starts after any remaking, so the cost of allocating after a resize is left out of
    // the frame's time.
    const auto start = std::chrono::steady_clock::now();
    const auto commandBuffer = m_commandQueue->makeCommandBuffer();
    if (commandBuffer == nullptr ||
        !encodeFrame(*commandBuffer,
                     {m_target, nullptr, LoadAction::clear, StoreAction::store, floorClearColor}) ||
        !commandBuffer->commit()) {
        return -1;
    }
    // Waiting here makes the time cover GPU completion; without it, only encoding and submission
    // would be counted.
    commandBuffer->waitUntilCompleted();
    return millisecondsSince(start);
}

bool MinimalFloorProgram::presentFrame(Swapchain& swapchain)
{
    const auto drawable = swapchain.nextDrawable();
    const auto commandBuffer = m_commandQueue->makeCommandBuffer();
    if (drawable == nullptr || commandBuffer == nullptr ||
        !encodeFrame(*commandBuffer,
                     {nullptr, drawable, LoadAction::clear, StoreAction::store, floorClearColor})) {
        return false;
    }
    // The present is attached to this command buffer before commit, so it is sent in the same
    // submission as the drawing.
    swapchain.present(drawable, *commandBuffer);
    if (!commandBuffer->commit()) {
        return false;
    }
    commandBuffer->waitUntilCompleted();
    // A buffer that was committed but failed on the GPU still gives false.
    return commandBuffer->status() == CommandBufferStatus::completed;
}

bool MinimalFloorProgram::encodeFrame(CommandBuffer& commandBuffer,
                                      const RenderPassColorAttachmentDescriptor& target)
{
    RenderPassDescriptor pass;
    pass.colorAttachment = target;
    const auto encoder = RenderCommandEncoder::make(commandBuffer, pass);
    if (encoder == nullptr) {
        return false;
    }
    encoder->setRenderPipelineState(*m_pipeline);
    // Three vertices from index 0 make the one triangle; no vertex buffer is set here.
    encoder->drawPrimitives(0, 3);
    encoder->endEncoding();
    return true;
}

double MinimalFloorProgram::copyAndReadMilliseconds()
{
    if (m_target == nullptr) {
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    // The whole target is copied from its origin to offset 0 of the buffer, and submitAndWait
    // returns only once the copy is done.
    if (!m_commandQueue->submitAndWait(
            [&](CommandBuffer& commands) { commands.copy(*m_target, 0, 0, *m_readBuffer, 0); })) {
        return -1;
    }
    const auto contents = m_readBuffer->contents();
    // Every byte is summed into a volatile, so the read cannot be optimised away; the 8-bit sum
    // wraps, which does no harm because the value is thrown away.
    volatile std::uint8_t sink = std::accumulate(
        contents.begin(), contents.end(), std::uint8_t{0}, [](std::uint8_t sum, std::byte value) {
            return static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(value));
        });
    static_cast<void>(sink);
    return millisecondsSince(start);
}
