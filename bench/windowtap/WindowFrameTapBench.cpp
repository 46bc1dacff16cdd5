// What the screen recorder's tap adds to a window frame of the game (backgammon) at 1280 x 720:
// blocks of frames drawn with the tap off and with a listener set, in turns, so that a loaded
// machine slows both alike. The listener copies each frame out, as the recorder's hand-in does.
// Per frame, in ms, median (lowest-highest) over the blocks:
//
//   draw:      the draw call on the drawing thread (encoding, the wait for a frame slot);
//   interval:  from one frame's draw to the next, the rate the window keeps;
//   gpu:       from a frame's encoding to its completion, the copy included.
//
// A game frame varies far more than the tap costs, so the tap's own parts are also timed
// alone, on the same drawable size: a frame that only clears and presents, with and without
// the copy (committed and waited for), and the listener's copy of the pixels, which runs on the
// tap's thread.

#include "app/BrimmochTarvelWorld.h"

#include "tools/CommandLine.h"

#include <iostream>
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/vault/VollaryMeshVault.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/RenderCommandEncoder.h"
#include "platform/gpu/Swapchain.h"
#include "platform/window/Window.h"

#include "PresentingWindow.h"
#include "XvfbDisplay.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t windowWidth = 1280;
constexpr std::uint32_t windowHeight = 720;
constexpr std::uint64_t matchSeed = 0xB5120262600;

// "median (lowest-highest)" of the samples.
std::string summaryOf(std::vector<double> samples)
{
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    const auto [lowest, highest] = std::minmax_element(samples.begin(), samples.end());
    char text[64];
    std::snprintf(text, sizeof text, "%6.2f (%.2f-%.2f)", *middle, *lowest, *highest);
    return text;
}

double medianOf(std::vector<double> samples)
{
    const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    return *middle;
}

double millisecondsBetween(std::chrono::steady_clock::time_point start,
                           std::chrono::steady_clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

struct BlockTimes {
    double drawMs = 0;
    double intervalMs = 0;
    double gpuMs = 0;
};

// The blocks of one way (tap off or on).
struct BlockSamples {
    std::vector<double> drawMs;
    std::vector<double> intervalMs;
    std::vector<double> gpuMs;

    void add(const BlockTimes& block)
    {
        drawMs.push_back(block.drawMs);
        intervalMs.push_back(block.intervalMs);
        gpuMs.push_back(block.gpuMs);
    }
};

class Bench {
public:
    platform::window::Window& window;
    platform::gpu::Swapchain& swapchain;
    VollaryMetal4Renderer& renderer;

    // frames frames; the means of the block.
    BlockTimes drawBlock(int frames)
    {
        double drawTotal = 0;
        double gpuTotal = 0;
        const auto blockStart = std::chrono::steady_clock::now();
        for (int frame = 0; frame < frames; ++frame) {
            window.pumpEvents();
            swapchain.setDrawableSize(window.drawableWidth(), window.drawableHeight());
            const auto start = std::chrono::steady_clock::now();
            renderer.draw(swapchain);
            drawTotal += millisecondsBetween(start, std::chrono::steady_clock::now());
            gpuTotal += renderer.lastRenderFrameMs();
        }
        const double blockMs = millisecondsBetween(blockStart, std::chrono::steady_clock::now());
        return {drawTotal / frames, blockMs / frames, gpuTotal / frames};
    }
};

// One frame that clears the drawable and presents it, with the copy of the tap when given a
// buffer; milliseconds from recording to completion, negative when it failed.
double clearFrameMilliseconds(platform::gpu::CommandQueue& queue,
                              platform::gpu::Swapchain& swapchain, platform::gpu::Buffer* tapBuffer)
{
    const auto start = std::chrono::steady_clock::now();
    auto drawable = swapchain.nextDrawable();
    auto commandBuffer = queue.makeCommandBuffer();
    if (drawable == nullptr || commandBuffer == nullptr) {
        return -1;
    }
    platform::gpu::RenderPassDescriptor pass;
    pass.colorAttachment.emplace().drawable = drawable;
    pass.colorAttachment->loadAction = platform::gpu::LoadAction::clear;
    pass.colorAttachment->clearColor = {0.2, 0.3, 0.4, 1};
    platform::gpu::RenderCommandEncoder::make(*commandBuffer, pass)->endEncoding();
    if (tapBuffer != nullptr) {
        commandBuffer->copy(drawable, *tapBuffer, 0);
    }
    swapchain.present(drawable, *commandBuffer);
    if (!commandBuffer->commit()) {
        return -1;
    }
    commandBuffer->waitUntilCompleted();
    return millisecondsBetween(start, std::chrono::steady_clock::now());
}

void printRow(const char* name, const std::vector<double>& off, const std::vector<double>& on)
{
    std::printf("| %-8s | %s | %s | %+6.2f |\n", name, summaryOf(off).c_str(),
                summaryOf(on).c_str(), medianOf(on) - medianOf(off));
}

} // namespace

int main(int argumentCount, char** arguments)
{
    int rounds = 7;
    int frames = 30;
    commandline::CommandLine commandLine(
        "bench_window_tap", "Times what the screen recorder's tap adds to a window frame of the "
                            "game at 1280 x 720.");
    commandLine.wholeNumber("--rounds", rounds, "Blocks of frames each way (7)", 1);
    commandLine.wholeNumber("--frames", frames, "Frames a block (30)", 1);
    if (const auto reading = commandLine.read(argumentCount, arguments, std::cout, std::cerr);
        reading != commandline::Reading::run) {
        return commandline::exitStatusOf(reading);
    }
    // The vault is looked for beside the working folder, as in the application's folder.
    std::error_code ignored;
    std::filesystem::current_path(
        std::filesystem::path(BRIMMOCH_VAULT_FOLDER).parent_path().parent_path(), ignored);
    if (!XvfbDisplay::shared().isAvailable()) {
        std::fprintf(stderr, "bench_window_tap: %s\n",
                     XvfbDisplay::shared().whyUnavailable().c_str());
        return 1;
    }
    std::string whyUnavailable;
    auto opened = openPresentingWindow("Tap bench", windowWidth, windowHeight, {}, whyUnavailable);
    if (!opened.has_value()) {
        std::fprintf(stderr, "bench_window_tap: %s\n", whyUnavailable.c_str());
        return 1;
    }
    auto& [window, device] = *opened;
    auto swapchain = window->makeSwapchain(device);
    auto world = std::make_shared<BrimmochTarvelWorld>(0, matchSeed);
    world->convergeCameraImmediately();
    auto vault = std::make_shared<VollaryMeshVault>(device, BrimmochTarvelWorld::vaultSpec());
    auto renderer = VollaryMetal4Renderer::make(device, world, vault);
    if (swapchain == nullptr || renderer == nullptr) {
        std::fprintf(stderr, "bench_window_tap: the swapchain or the renderer could not be made\n");
        return 1;
    }
    renderer->setOnFrameStep([&world](float seconds) { world->step(seconds); });

    // The recorder's hand-in: one copy of the frame into memory of its own.
    std::vector<std::uint8_t> copied(std::size_t{windowWidth} * windowHeight * 4);
    std::atomic<std::int64_t> handedOver = 0;
    const auto listener = [&](const VollaryMetal4Renderer::WindowFrame& frame) {
        std::memcpy(copied.data(), frame.bytes.data(), std::min(frame.bytes.size(), copied.size()));
        ++handedOver;
    };

    Bench bench{*window, *swapchain, *renderer};
    bench.drawBlock(frames); // the targets, the pipelines' first use
    BlockSamples off;
    BlockSamples on;
    std::int64_t tappedFrames = 0;
    for (int round = 0; round < rounds; ++round) {
        off.add(bench.drawBlock(frames));
        renderer->setWindowFrameListener(listener);
        on.add(bench.drawBlock(frames));
        renderer->setWindowFrameListener({});
        tappedFrames += frames;
    }
    device->waitUntilIdle();
    std::printf("device: %s, window %u x %u, %d blocks of %d frames each way, ms per frame\n\n",
                device->name().c_str(), window->drawableWidth(), window->drawableHeight(), rounds,
                frames);
    std::printf("| per frame | tap off | tap on | cost |\n|---|---|---|---|\n");
    printRow("draw", off.drawMs, on.drawMs);
    printRow("interval", off.intervalMs, on.intervalMs);
    printRow("gpu", off.gpuMs, on.gpuMs);
    // The frames in flight when the listener is cleared are not handed over.
    std::printf("\nframes handed to the listener: %lld of %lld drawn with the tap on\n",
                static_cast<long long>(handedOver.load()), static_cast<long long>(tappedFrames));

    auto queue = device->makeCommandQueue();
    auto tapBuffer = device->makeBuffer(copied.size(), platform::gpu::StorageMode::shared);
    if (queue == nullptr || tapBuffer == nullptr) {
        std::fprintf(stderr,
                     "bench_window_tap: the queue or the staging buffer could not be made\n");
        return 1;
    }
    std::vector<double> clearOff, clearOn, listenerCopy;
    for (int sample = 0; sample < rounds * frames; ++sample) {
        clearOff.push_back(clearFrameMilliseconds(*queue, *swapchain, nullptr));
        clearOn.push_back(clearFrameMilliseconds(*queue, *swapchain, tapBuffer.get()));
        const auto start = std::chrono::steady_clock::now();
        listener(VollaryMetal4Renderer::WindowFrame{
            .bytes = {reinterpret_cast<const std::uint8_t*>(tapBuffer->contents().data()),
                      tapBuffer->contents().size()}});
        listenerCopy.push_back(millisecondsBetween(start, std::chrono::steady_clock::now()));
    }
    if (std::any_of(clearOff.begin(), clearOff.end(), [](double ms) { return ms < 0; }) ||
        std::any_of(clearOn.begin(), clearOn.end(), [](double ms) { return ms < 0; })) {
        std::fprintf(stderr, "bench_window_tap: a clearing frame failed\n");
        return 1;
    }
    std::printf("\nthe tap alone, %d frames each way:\n\n| per frame | without | with | cost |\n"
                "|---|---|---|---|\n",
                rounds * frames);
    printRow("copy", clearOff, clearOn);
    std::printf("| listener | | %s | off the drawing thread |\n", summaryOf(listenerCopy).c_str());
    return 0;
}
