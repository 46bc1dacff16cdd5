// Compare the two rows interleaved: bench_clip_export --benchmark_repetitions=3
// --benchmark_enable_random_interleaving=true. The goal is the export with a picture within
// 1.1 times the export without one.

#include "TallowickCreatorStudio/CreatorStudio/TeskViralAutoClipper9x16V1030.h"
#include "platform/image/ImageScaling.h"
#include "platform/image/PNGCodec.h"

#include "platform/draw/Canvas.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

// When this file cannot be read, the two rows that need the picture are skipped with an error and
// the export without a picture still runs.
const std::filesystem::path pictureFile =
    "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
// At 30 frames a second, each export is 3 × 30 = 90 frames.
constexpr double clipSeconds = 3;
constexpr std::int64_t clipFramesPerSecond = 30;

// A gameplay capture's size: 1920 x 1080, opaque.
std::optional<platform::image::RGBA8Image> gameplayPicture()
{
    // If the read fails, the result is nullopt, which callers report as a skipped row. Otherwise
    // the picture is scaled to fill 1920 × 1080 in premultiplied form.
    const auto picture = platform::image::readPNG(pictureFile);
    if (!picture) {
        return std::nullopt;
    }
    return platform::image::premultipliedScaledToFill(*picture, 1920, 1080);
}

void exportClip(benchmark::State& state, bool withPicture)
{
    // The picture is loaded and scaled before the timing loop, so only the export itself is timed.
    const std::optional<platform::image::RGBA8Image> picture =
        withPicture ? gameplayPicture() : std::nullopt;
    if (withPicture && !picture) {
        state.SkipWithError("the astronaut picture of python3-skimage is missing");
        return;
    }
    // The process id keeps runs that happen at the same time from sharing one movie file. Every
    // iteration is given the same path, and the file is removed once after the loop.
    const std::filesystem::path movie = std::filesystem::temp_directory_path() /
                                        ("bench-clip-" + std::to_string(::getpid()) + ".mp4");
    for (auto _ : state) {
        benchmark::DoNotOptimize(TeskViralAutoClipper9x16V1030::exportVerticalViralClip(
            "Tallowick", "Triple gammon!", "x3", picture, movie, clipSeconds, clipFramesPerSecond));
    }
    std::filesystem::remove(movie);
}

void BM_ClipExportWithoutPicture(benchmark::State& state)
{
    exportClip(state, false);
}

void BM_ClipExportWithPicture(benchmark::State& state)
{
    exportClip(state, true);
}

// The picture's share of one frame: drawn zoomed from its prepared form, as an export draws it.
void BM_ClipFramePictureDraw(benchmark::State& state)
{
    const std::optional<platform::image::RGBA8Image> picture = gameplayPicture();
    if (!picture) {
        state.SkipWithError("the astronaut picture of python3-skimage is missing");
        return;
    }
    // The picture is prepared once, outside the loop, so the timing covers only the zoomed draw.
    const platform::draw::PremultipliedImage prepared(*picture, 1190, 671);
    platform::draw::Canvas canvas(1080, 1920);
    // The zoom climbs from 1.02 in steps of 0.001 and starts over after about 80 steps. At 1.02
    // the rectangle is 1101.6 wide and starts at x = -10.8, so it overhangs both sides of the
    // 1080-wide canvas.
    double zoom = 1.02;
    for (auto _ : state) {
        const double width = zoom * 1080;
        canvas.drawImage(prepared.pixels(), {(1080 - width) / 2, 640.5, width, width * 9 / 16});
        zoom = zoom < 1.1 ? zoom + 0.001 : 1.02;
    }
}

} // namespace

BENCHMARK(BM_ClipFramePictureDraw)->Unit(benchmark::kMillisecond);
// A single export takes long enough that one iteration per row is used.
BENCHMARK(BM_ClipExportWithoutPicture)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ClipExportWithPicture)->Unit(benchmark::kMillisecond)->Iterations(1);
