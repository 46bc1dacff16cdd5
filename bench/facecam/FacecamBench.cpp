// Run pinned to two cores to see the facecam's budget: taskset -c 0,1 bench_facecam
// The goal is a median under 66 ms per frame, a sustained 15 frames per second.

#include "TallowickCreatorStudio/Facecam/TeskCreatorCameraFeedV1045.h"
#include "platform/image/ImageScaling.h"
#include "platform/image/PNGCodec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

const std::filesystem::path portraitFile =
    "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";

class ReplayCamera final : public platform::vision::CaptureDevice {
public:
    platform::vision::CaptureOpenResult open() override
    {
        return platform::vision::CaptureOpenResult::opened;
    }
    void startStreaming(FrameHandler handler, StreamLostHandler) override
    {
        m_handler = std::move(handler);
    }
    void stopStreaming() override { m_handler = nullptr; }
    void deliver(const platform::image::RGBA8Image& frame) { m_handler(frame); }

private:
    FrameHandler m_handler;
};

class AlwaysAuthorized final : public CameraAuthorization {
public:
    CameraAuthorizationStatus status() override { return CameraAuthorizationStatus::authorized; }
    void requestAccess(Answer answer) override { answer(true); }
};

// The portrait stretched to the camera's 640 × 480, opaque, so premultiplied is straight.
std::optional<platform::image::RGBA8Image> cameraFrame()
{
    const auto portrait = platform::image::readPNG(portraitFile);
    if (!portrait) {
        return std::nullopt;
    }
    return platform::image::premultipliedScaledToFill(*portrait, 640, 480);
}

void feedFrames(benchmark::State& state, TeskFacecamBackgroundModeV1045 mode)
{
    const auto frame = cameraFrame();
    if (!frame) {
        state.SkipWithError("the portrait of python3-skimage is missing");
        return;
    }
    // Declared before the feed, which calls back into them until it is gone.
    std::mutex mutex;
    std::condition_variable delivered;
    int frames = 0;
    const auto camera = std::make_shared<ReplayCamera>();
    const auto feed = TeskCreatorCameraFeedV1045::create(
        {std::make_shared<AlwaysAuthorized>(), camera,
         std::make_shared<platform::vision::FaceSeededPersonSegmenter>()});
    feed->setOnFrameReady([&](platform::image::RGBA8Image) {
        const std::lock_guard lock(mutex);
        ++frames;
        delivered.notify_all();
    });
    feed->updateSettings(mode, FacecamMirroring::mirrored);
    bool started = false;
    feed->start([&](bool ok, const std::string&) {
        const std::lock_guard lock(mutex);
        started = ok;
        delivered.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        delivered.wait(lock, [&] { return started; });
    }
    // The first frames learn the colour models from scratch; the budget is the steady state.
    const auto composeOne = [&] {
        std::unique_lock lock(mutex);
        const int expected = frames + 1;
        lock.unlock();
        camera->deliver(*frame);
        lock.lock();
        delivered.wait(lock, [&] { return frames >= expected; });
    };
    for (int warmUp = 0; warmUp < 3; ++warmUp) {
        composeOne();
    }
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        composeOne();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - begin;
        milliseconds.push_back(took.count());
        state.SetIterationTime(took.count() / 1000);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    state.counters["medianFrameMs"] = milliseconds[milliseconds.size() / 2];
    state.counters["worstFrameMs"] = milliseconds.back();
    feed->stop();
}

void cutoutFrame(benchmark::State& state)
{
    feedFrames(state, TeskFacecamBackgroundModeV1045::cutoutNoBackground);
}

void studioBlurFrame(benchmark::State& state)
{
    feedFrames(state, TeskFacecamBackgroundModeV1045::studioBlur);
}

} // namespace

// 60 frames hold ten detections, so their cost is spread as it is while the camera runs. The
// first run of a process is slower: glibc still maps and unmaps each frame's large buffers
// (GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432 takes that away), and the repeated runs
// show the steady state.
BENCHMARK(cutoutFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60)
    ->Repetitions(3);
BENCHMARK(studioBlurFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60)
    ->Repetitions(3);
