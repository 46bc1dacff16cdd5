// Per-frame cost of recording a 1280 × 800 window at 30 frames a second, with the process held
// to two cores (the smallest machine the recorder has to keep up on).
//
//   handIn:  what appendFrame costs the drawing thread (one copy; the encoder never waits).
//   encode:  what the worker spends per frame (BT.709 conversion and real-time H.264), which
//            has to stay under 33 ms for no frame to be dropped.

#include "platform/media/MovieWriter.h"
#include "platform/media/ScreenRecorder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace {

namespace media = platform::media;

constexpr std::uint32_t width = 1280;
constexpr std::uint32_t height = 800;

// Keeps this process on the first two cores it may run on.
void holdToTwoCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) {
        return;
    }
    cpu_set_t two;
    CPU_ZERO(&two);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++kept;
        }
    }
    sched_setaffinity(0, sizeof(two), &two);
}

// A game-like picture that changes every frame: a lit gradient with a block that moves, so the
// encoder has motion to code rather than a still.
void paintFrame(std::vector<std::uint8_t>& pixels, std::int64_t frame)
{
    const auto shift = static_cast<std::uint32_t>(frame * 7);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.data() + std::size_t{y} * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool inBlock = ((x + shift) % 640) < 160 && (y % 400) < 120;
            row[x * 4] = static_cast<std::uint8_t>(inBlock ? 240 : (x + shift) / 6);
            row[x * 4 + 1] = static_cast<std::uint8_t>(inBlock ? 200 : y / 4);
            row[x * 4 + 2] = static_cast<std::uint8_t>(inBlock ? 40 : (x ^ y) & 0x3F);
            row[x * 4 + 3] = 255;
        }
    }
}

media::FramePixels framePixels(const std::vector<std::uint8_t>& pixels)
{
    return media::FramePixels{pixels, width, height, width * 4, media::PixelLayout::rgba};
}

std::filesystem::path scratchMovie(const char* name)
{
    return std::filesystem::temp_directory_path() /
           (std::string(name) + "-" + std::to_string(getpid()) + ".mp4");
}

void encode(benchmark::State& state)
{
    holdToTwoCores();
    const auto file = scratchMovie("bench-media-encode");
    media::RecordingSettings settings;
    std::vector<std::vector<std::uint8_t>> frames(30,
                                                  std::vector<std::uint8_t>(width * height * 4));
    for (std::size_t index = 0; index < frames.size(); ++index) {
        paintFrame(frames[index], static_cast<std::int64_t>(index));
    }
    {
        media::MovieWriter writer(file, settings.video, std::nullopt);
        std::int64_t index = 0;
        for (auto _ : state) {
            writer.appendVideoFrame(framePixels(frames[index % frames.size()]), index);
            ++index;
        }
        writer.finish();
    }
    std::filesystem::remove(file);
    state.SetItemsProcessed(state.iterations());
}

void handIn(benchmark::State& state)
{
    holdToTwoCores();
    const auto file = scratchMovie("bench-media-hand-in");
    std::vector<std::uint8_t> pixels(width * height * 4);
    paintFrame(pixels, 0);
    std::int64_t dropped = 0;
    {
        media::RecordingSettings settings;
        settings.recordsGameAudio = false;
        media::ScreenRecorder recorder(file, settings);
        for (auto _ : state) {
            const auto outcome = recorder.appendFrame(framePixels(pixels));
            dropped += outcome == media::FrameOutcome::dropped ? 1 : 0;
            benchmark::DoNotOptimize(outcome);
            // One window frame per movie period, as a 30 fps window would hand them in.
            state.PauseTiming();
            usleep(33'334);
            state.ResumeTiming();
        }
        recorder.finish();
    }
    std::filesystem::remove(file);
    state.counters["dropped"] = static_cast<double>(dropped);
}

BENCHMARK(encode)->Unit(benchmark::kMillisecond)->Iterations(300)->UseRealTime();
BENCHMARK(handIn)->Unit(benchmark::kMillisecond)->Iterations(150);

} // namespace
