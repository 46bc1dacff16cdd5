// Trailer frames of the game at 1920 x 1080 written through the trailer writer: per frame, the
// offscreen render, and the rest of the frame (the caption composite, the colour conversion and
// the H.264 and AAC encoding), with the whole movie's time. The render is timed inside the
// writer's own loop, so the rest is the movie's time less the renders.

#include "app/BrimmochTarvelWorld.h"

#include "tools/CommandLine.h"

#include <iostream>
#include "asset-io/listing/TrailerWriter.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/vault/VollaryMeshVault.h"
#include "platform/core/ProgressLine.h"
#include "platform/gpu/Device.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

constexpr std::uint64_t matchSeed = 0xB5120262600;

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    return samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::int64_t frames = 120;
    commandline::CommandLine commandLine(
        "bench_listing_trailer",
        "Times trailer frames of the game at 1920 x 1080 through the trailer writer.");
    commandLine.wholeNumber("--frames", frames, "Frames of the trailer (120)", 1, 900);
    if (const auto reading = commandLine.read(argc, argv, std::cout, std::cerr);
        reading != commandline::Reading::run) {
        return commandline::exitStatusOf(reading);
    }
    std::string whyUnavailable;
    auto device = platform::gpu::Device::makeSystemDefault({}, &whyUnavailable);
    if (device == nullptr) {
        std::fprintf(stderr, "bench_listing_trailer: no GPU device: %s\n", whyUnavailable.c_str());
        return 1;
    }
    auto world = std::make_shared<BrimmochTarvelWorld>(0, matchSeed);
    auto vault = std::make_shared<VollaryMeshVault>(device, BrimmochTarvelWorld::vaultSpec());
    auto renderer = VollaryMetal4Renderer::make(device, world, vault);
    if (renderer == nullptr) {
        std::fprintf(stderr, "bench_listing_trailer: the renderer could not be created\n");
        return 1;
    }

    std::vector<double> renderMs;
    // A whole trailer takes many minutes on a software device: a terminal sees the frames count
    // up in place, anything else a line at every tenth of them.
    const bool onTerminal = platform::standardErrorIsTerminal();
    platform::ProgressLine progress(std::cerr, onTerminal);
    const std::int64_t reportEvery = std::max<std::int64_t>(frames / 10, 1);
    const OffscreenRender timedRender = [&](std::int64_t width, std::int64_t height) {
        const auto start = std::chrono::steady_clock::now();
        VollaryMetal4Renderer::OffscreenFrame frame =
            renderer->renderOffscreenRetinaFrame(width, height);
        renderMs.push_back(millisecondsSince(start));
        const auto done = static_cast<std::int64_t>(renderMs.size());
        progress.update("trailer frames", done, frames);
        if (!onTerminal && (done % reportEvery == 0 || done == frames)) {
            std::fprintf(stderr, "trailer frames: %lld/%lld\n", static_cast<long long>(done),
                         static_cast<long long>(frames));
        }
        return frame;
    };
    const std::filesystem::path movie =
        std::filesystem::temp_directory_path() / "bench_listing_trailer.mp4";
    const auto start = std::chrono::steady_clock::now();
    const VollarySubmissionMediaForge::TrailerMeasurement measured =
        VollarySubmissionMediaForge::render1080p60StereoTrailer(*world, timedRender, movie,
                                                                {.frameCount = frames});
    const double movieMs = millisecondsSince(start);
    progress.finish();
    std::error_code ignored;
    std::filesystem::remove(movie, ignored);

    double renderTotal = 0;
    for (const double milliseconds : renderMs) {
        renderTotal += milliseconds;
    }
    const auto count = static_cast<double>(frames);
    std::printf("trailer frames at 1920 x 1080: %lld (movie %lld x %lld, %.2f s, %.1f fps)\n",
                static_cast<long long>(frames), static_cast<long long>(measured.w),
                static_cast<long long>(measured.h), measured.dur, measured.fps);
    std::printf("  render            median %8.1f ms   mean %8.1f ms\n", median(renderMs),
                renderTotal / count);
    std::printf("  composite+encode  mean   %8.1f ms\n", (movieMs - renderTotal) / count);
    std::printf("  whole frame       mean   %8.1f ms   (movie %.1f s)\n", movieMs / count,
                movieMs / 1000);
    return 0;
}
