#include "RenderTestSupport.h"

#include "platform/gpu/Device.h"

#include <benchmark/benchmark.h>

namespace {

// The frame's own time, from the start of encoding to completion, as the renderer reports it;
// the read-back of the image is not part of it.
void offscreenFrame(benchmark::State& state)
{
    auto device = platform::gpu::Device::makeSystemDefault();
    if (device == nullptr) {
        state.SkipWithError("no GPU device");
        return;
    }
    render_test::ScratchFolder vaultFolder;
    render_test::writeUnitBox(vaultFolder.path(), "TestBoard");
    render_test::writeUnitBox(vaultFolder.path(), "TestCube");
    auto vault = render_test::makeVault(device, vaultFolder.path(), {"TestBoard", "TestCube"});
    auto world = std::make_shared<VollaryTestWorld>();
    auto renderer = VollaryMetal4Renderer::make(device, world, vault);
    if (renderer == nullptr) {
        state.SkipWithError("the renderer could not be created");
        return;
    }
    const std::int64_t width = state.range(0);
    const std::int64_t height = state.range(1);
    // The first frame creates the targets for this size.
    renderer->renderOffscreenRetinaFrame(width, height);
    for (auto _ : state) {
        world->step(1.0f / 60);
        const auto frame = renderer->renderOffscreenRetinaFrame(width, height);
        if (!frame.image) {
            state.SkipWithError("the frame could not be rendered");
            return;
        }
        state.SetIterationTime(frame.gpuMs / 1000);
    }
    state.counters["pixels"] = static_cast<double>(width * height);
}

} // namespace

BENCHMARK(offscreenFrame)
    ->Args({1280, 720})
    ->Args({2266, 1488})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

BENCHMARK_MAIN();
