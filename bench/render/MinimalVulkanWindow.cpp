// The yardstick of bench_render_start: the least a Vulkan program does to show a frame in a
// window of the application's size. It opens the window, makes the device and the swapchain,
// builds one pipeline from SPIR-V compiled by the build, then clears the drawable and draws one
// triangle into it, frame after frame, waiting for each to be presented. It links the window
// and device layers and nothing else of the tree.

#include "StartReport.h"

#include "tools/CommandLine.h"

#include <iostream>

#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/GraphicsPipeline.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/RenderPass.h"
#include "platform/gpu/ShaderModule.h"
#include "platform/gpu/Swapchain.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace platform::gpu;

namespace {

#include "minimalTriangleFragmentSpirv.h"
#include "minimalTriangleVertexSpirv.h"

// The application's window size.
constexpr std::uint32_t windowWidth = 1280;
constexpr std::uint32_t windowHeight = 800;

// Each frame takes the next drawable and one command buffer, clears the drawable and draws the
// triangle, then attaches the present, commits and waits; the result is true only when the
// buffer's status is completed.
bool presentFrame(CommandQueue& queue, GraphicsPipeline& pipeline, Swapchain& swapchain)
{
    const auto drawable = swapchain.nextDrawable();
    const auto commandBuffer = queue.makeCommandBuffer();
    if (drawable == nullptr || commandBuffer == nullptr) {
        return false;
    }
    RenderPassDescriptor pass;
    pass.colorAttachment = RenderPassColorAttachmentDescriptor{
        nullptr, drawable, LoadAction::clear, StoreAction::store, ClearColor{0.1, 0.1, 0.1, 1}};
    const auto encoder = RenderCommandEncoder::make(*commandBuffer, pass);
    if (encoder == nullptr) {
        return false;
    }
    encoder->setRenderPipelineState(pipeline);
    encoder->drawPrimitives(0, 3);
    encoder->endEncoding();
    // The present goes on the command buffer before commit, so it is part of the same submission.
    swapchain.present(drawable, *commandBuffer);
    if (!commandBuffer->commit()) {
        return false;
    }
    commandBuffer->waitUntilCompleted();
    // A commit that succeeds can still end in a failed buffer, so the status is checked after the
    // wait.
    return commandBuffer->status() == CommandBufferStatus::completed;
}

// Prints the reason under the program's name and gives main the exit status 1 to return.
int failure(const std::string& reason)
{
    std::fprintf(stderr, "minimal_vulkan_window: %s\n", reason.c_str());
    return 1;
}

} // namespace

int main(int argumentCount, char** arguments)
{
    int frames = 3;
    commandline::CommandLine commandLine(
        "minimal_vulkan_window",
        "Opens a window and draws one triangle: the yardstick of bench_render_start.");
    // The minimum of 1 means at least one frame is always presented and reported.
    commandLine.wholeNumber("--frames", frames, "Presented frames in all (3)", 1);
    if (const auto reading = commandLine.read(argumentCount, arguments, std::cout, std::cerr);
        reading != commandline::Reading::run) {
        return commandline::exitStatusOf(reading);
    }

    // One string holds the reason for a failure of either the window or the device.
    std::string whyUnavailable;
    const auto window =
        platform::window::Window::make("Minimal", windowWidth, windowHeight, &whyUnavailable);
    if (window == nullptr) {
        return failure(whyUnavailable);
    }
    DeviceOptions deviceOptions;
    // The window names the instance extensions it needs; the device also needs the presentation
    // extensions, or no swapchain can be made for the window.
    deviceOptions.instanceExtensions = window->vulkanInstanceExtensions();
    deviceOptions.deviceExtensions = platform::window::Window::vulkanPresentationDeviceExtensions();
    const auto device = Device::makeSystemDefault(deviceOptions, &whyUnavailable);
    if (device == nullptr) {
        return failure(whyUnavailable);
    }
    const auto swapchain = window->makeSwapchain(device);
    const auto queue = device->makeCommandQueue();
    GraphicsPipelineDescriptor descriptor;
    descriptor.vertexShader =
        device->makeShaderModule(minimalTriangleVertexSpirv, ShaderStage::vertex);
    descriptor.fragmentShader =
        device->makeShaderModule(minimalTriangleFragmentSpirv, ShaderStage::fragment);
    descriptor.colorAttachment = ColorAttachmentPipelineDescriptor{PixelFormat::bgra8Unorm};
    const auto pipeline = GraphicsPipeline::make(device, descriptor);
    // The swapchain, queue and pipeline are checked together once all three have been asked for.
    if (swapchain == nullptr || queue == nullptr || pipeline == nullptr) {
        return failure("no swapchain, queue or pipeline");
    }
    for (int frame = 0; frame < frames; ++frame) {
        // The window's events are handled before each frame is drawn.
        window->pumpEvents();
        if (!presentFrame(*queue, *pipeline, *swapchain)) {
            return failure("a frame was not presented");
        }
        // Called after every frame, but StartReport writes its byte only the first time, so the
        // bench hears of the first frame once that frame has completed.
        StartReport::firstFramePresented();
    }
    return 0;
}
