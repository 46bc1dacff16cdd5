// The time from starting a process to its first presented frame, under the test display (Xvfb
// when DISPLAY is unset): the board-game application's window (its shell, world, vault and
// renderer, as the application opens them) beside a minimal Vulkan window that clears and draws
// one triangle, each started as a fresh process of this program and measured the same way, in
// turns. The application's first start runs with an empty start-up cache, the later ones find
// it filled.
//
// usage: bench_render_start [--rounds N]   (N starts of each kind, 3 unless given)

#include "app/entry/BrimmochTarvelApp.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/session/VollaryInteractiveMTKView.h"
#include "engine/ui/shell/VollaryWindowGroup.h"
#include "platform/core/MainActor.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Swapchain.h"
#include "platform/window/Window.h"

#include "MinimalFloorProgram.h"
#include "XvfbDisplay.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The child tells the parent of its first presented frame on this descriptor.
constexpr int reportDescriptor = 3;
constexpr auto patience = 180s;

void reportFirstFrame()
{
    const char done = 1;
    static_cast<void>(::write(reportDescriptor, &done, 1));
    // The measurement is over; tearing down would only slow the next start.
    std::_Exit(0);
}

int runApplication()
{
    std::string whyUnavailable;
    auto group = VollaryWindowGroup::open(std::string(BrimmochTarvelApp::windowTitle),
                                          BrimmochTarvelApp::body(), &whyUnavailable);
    if (group == nullptr) {
        std::fprintf(stderr, "bench_render_start: %s\n", whyUnavailable.c_str());
        return 1;
    }
    const auto host = group->shell().host();
    platform::MainActor& mainActor = platform::MainActor::shared();
    group->start(mainActor);
    if (mainActor.runUntil(
            [&] {
                return group->stageView().drawnFrameCount() > 0 &&
                       host->renderer()->lastRenderFrameMs() > 0.0;
            },
            patience)) {
        reportFirstFrame();
    }
    return 1;
}

int runMinimalWindow()
{
    std::string whyUnavailable;
    auto window =
        platform::window::Window::make("Minimal", VollaryWindowGroup::initialWidth,
                                       VollaryWindowGroup::initialHeight, &whyUnavailable);
    if (window == nullptr) {
        std::fprintf(stderr, "bench_render_start: %s\n", whyUnavailable.c_str());
        return 1;
    }
    platform::gpu::DeviceOptions options;
    options.instanceExtensions = window->vulkanInstanceExtensions();
    options.deviceExtensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    auto device = platform::gpu::Device::makeSystemDefault(options, &whyUnavailable);
    if (device == nullptr) {
        return 1;
    }
    auto swapchain =
        platform::gpu::Swapchain::make(device, window->makeVulkanSurface(device->vulkanInstance()),
                                       window->drawableWidth(), window->drawableHeight());
    auto floor = MinimalFloorProgram::make(device);
    window->pumpEvents();
    if (swapchain != nullptr && floor != nullptr && floor->presentFrame(*swapchain)) {
        reportFirstFrame();
    }
    return 1;
}

// Starts this program as a child of the given kind; the milliseconds to its first presented
// frame, or none.
std::optional<double> timeStart(std::string_view kind)
{
    int channel[2];
    if (::pipe(channel) != 0) {
        return std::nullopt;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(channel[1], reportDescriptor);
        const std::string kindText(kind);
        ::execl("/proc/self/exe", "bench_render_start", "--child", kindText.c_str(), nullptr);
        std::_Exit(127);
    }
    ::close(channel[1]);
    std::optional<double> milliseconds;
    pollfd readable{channel[0], POLLIN, 0};
    char done = 0;
    if (child > 0 &&
        ::poll(&readable, 1, static_cast<int>(std::chrono::milliseconds(patience).count())) == 1 &&
        ::read(channel[0], &done, 1) == 1) {
        milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    }
    ::close(channel[0]);
    if (child > 0) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    return milliseconds;
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argumentCount, char** arguments)
{
    const std::vector<std::string_view> options(arguments + 1, arguments + argumentCount);
    if (options.size() == 2 && options[0] == "--child") {
        return options[1] == "application" ? runApplication() : runMinimalWindow();
    }
    int rounds = 3;
    if (options.size() == 2 && options[0] == "--rounds") {
        std::from_chars(options[1].data(), options[1].data() + options[1].size(), rounds);
    }
    rounds = std::max(rounds, 1);
    if (!XvfbDisplay::shared().isAvailable()) {
        std::fprintf(stderr, "bench_render_start: %s\n",
                     XvfbDisplay::shared().whyUnavailable().c_str());
        return 1;
    }
    std::string cacheHome =
        (std::filesystem::temp_directory_path() / "bench-render-start-XXXXXX").string();
    if (::mkdtemp(cacheHome.data()) == nullptr) {
        return 1;
    }
    ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    // The application would otherwise look for a sound card.
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::vector<double> application;
    std::vector<double> minimal;
    for (int round = 0; round < rounds + 1; ++round) {
        const auto applicationMs = timeStart("application");
        const auto minimalMs = timeStart("minimal");
        if (!applicationMs || !minimalMs) {
            std::fprintf(stderr, "bench_render_start: a start showed no frame\n");
            return 1;
        }
        if (round == 0) {
            std::printf("cold start-up cache: application %.0f ms, minimal window %.0f ms\n",
                        *applicationMs, *minimalMs);
            continue;
        }
        application.push_back(*applicationMs);
        minimal.push_back(*minimalMs);
    }
    const auto [fewestApplication, mostApplication] =
        std::minmax_element(application.begin(), application.end());
    const auto [fewestMinimal, mostMinimal] = std::minmax_element(minimal.begin(), minimal.end());
    std::printf("warm start-up cache, start to first presented frame over %d starts:\n"
                "application %.0f ms (%.0f-%.0f), minimal window %.0f ms (%.0f-%.0f), "
                "ratio %.1fx\n",
                rounds, median(application), *fewestApplication, *mostApplication, median(minimal),
                *fewestMinimal, *mostMinimal, median(application) / median(minimal));
    std::error_code ignored;
    std::filesystem::remove_all(cacheHome, ignored);
    return 0;
}
