// The time from starting a process to its first presented frame, and the most memory it held
// resident, under the test display (Xvfb when DISPLAY is unset): the board-game application's
// window (its shell, world, vault and renderer, as the application opens them, in a process of
// this program, which links what the application links) beside minimal_vulkan_window, a small
// program of its own that only opens a window and draws one triangle. Each start is a fresh
// process, measured the same way, in turns; each presents the same number of frames before it
// exits, and its peak resident memory is the kernel's account of it at exit. The application's
// first start runs with an empty start-up cache, the later ones find it filled.

#include "app/entry/BrimmochTarvelApp.h"

#include "tools/CommandLine.h"

#include <iostream>
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/session/VollaryInteractiveMTKView.h"
#include "engine/ui/shell/WindowGroup.h"
#include "platform/core/MainActor.h"

#include "StartReport.h"
#include "XvfbDisplay.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr auto patience = 180s;
constexpr std::string_view minimalWindowProgram = MINIMAL_VULKAN_WINDOW_PROGRAM;

int runApplication(int frames)
{
    std::string whyUnavailable;
    auto group = WindowGroup::open(std::string(BrimmochTarvelApp::windowTitle),
                                   BrimmochTarvelApp::body(), &whyUnavailable);
    if (group == nullptr) {
        std::fprintf(stderr, "bench_render_start: %s\n", whyUnavailable.c_str());
        return 1;
    }
    const auto host = group->shell().host();
    platform::MainActor& mainActor = platform::MainActor::shared();
    group->start(mainActor);
    if (!mainActor.runUntil(
            [&] {
                return group->stageView().drawnFrameCount() > 0 &&
                       host->renderer()->lastRenderFrameMs() > 0.0;
            },
            patience)) {
        return 1;
    }
    StartReport::firstFramePresented();
    const std::int64_t framesDrawn = frames;
    if (!mainActor.runUntil([&] { return group->stageView().drawnFrameCount() > framesDrawn; },
                            patience)) {
        return 1;
    }
    // The measurement is over; tearing down would only slow the next start.
    std::_Exit(0);
}

struct StartFigures {
    double firstFrameMilliseconds = 0;
    double peakResidentMegabytes = 0;
};

// Starts the program with its arguments; the milliseconds to its first presented frame and its
// peak resident memory, or none when it showed no frame or did not exit on its own.
std::optional<StartFigures> timeStart(const std::vector<std::string>& command)
{
    int channel[2];
    if (::pipe(channel) != 0) {
        return std::nullopt;
    }
    std::vector<char*> argumentPointers;
    for (const std::string& argument : command) {
        argumentPointers.push_back(const_cast<char*>(argument.c_str()));
    }
    argumentPointers.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(channel[1], StartReport::descriptor);
        ::execv(argumentPointers[0], argumentPointers.data());
        std::_Exit(127);
    }
    ::close(channel[1]);
    std::optional<StartFigures> figures;
    pollfd readable{channel[0], POLLIN, 0};
    char presented = 0;
    if (child > 0 &&
        ::poll(&readable, 1, static_cast<int>(std::chrono::milliseconds(patience).count())) == 1 &&
        ::read(channel[0], &presented, 1) == 1) {
        figures = StartFigures{
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count()};
    }
    ::close(channel[0]);
    if (child <= 0) {
        return std::nullopt;
    }
    // The child exits by itself once it has presented its frames.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    int status = 0;
    rusage usage{};
    pid_t waited = 0;
    while ((waited = ::wait4(child, &status, WNOHANG, &usage)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        ::poll(nullptr, 0, 20);
    }
    if (waited != child) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return std::nullopt;
    }
    if (!figures || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    figures->peakResidentMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return figures;
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

struct Summary {
    double median = 0;
    double fewest = 0;
    double most = 0;
};

Summary summaryOf(const std::vector<double>& samples)
{
    const auto [fewest, most] = std::minmax_element(samples.begin(), samples.end());
    return {median(samples), *fewest, *most};
}

int main(int argumentCount, char** arguments)
{
    int rounds = 3;
    int frames = 3;
    int childFrames = 3;
    commandline::CommandLine commandLine(
        "bench_render_start", "Times the application's start to its first presented frame, and "
                              "its peak memory, beside a minimal Vulkan window's.");
    commandLine.wholeNumber("--rounds", rounds, "Starts of each kind (3)", 1);
    commandLine.wholeNumber("--frames", frames, "Presented frames per start (3)", 1);
    commandLine.wholeNumber("--child-application", childFrames,
                            "The measured side: runs the application for this many frames", 1);
    if (const auto reading = commandLine.read(argumentCount, arguments, std::cout, std::cerr);
        reading != commandline::Reading::run) {
        return commandline::exitStatusOf(reading);
    }
    if (commandLine.isGiven("--child-application")) {
        return runApplication(childFrames);
    }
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
    const std::string frameCount = std::to_string(frames);
    const std::vector<std::string> application{"/proc/self/exe", "--child-application", frameCount};
    const std::vector<std::string> minimal{std::string(minimalWindowProgram), "--frames",
                                           frameCount};
    std::vector<double> applicationMs, minimalMs, applicationMB, minimalMB;
    for (int round = 0; round < rounds + 1; ++round) {
        const auto applicationStart = timeStart(application);
        const auto minimalStart = timeStart(minimal);
        if (!applicationStart || !minimalStart) {
            std::fprintf(stderr, "bench_render_start: a start showed no frame\n");
            return 1;
        }
        if (round == 0) {
            std::printf("cold start-up cache: application %.0f ms %.0f MB, "
                        "minimal window %.0f ms %.0f MB\n",
                        applicationStart->firstFrameMilliseconds,
                        applicationStart->peakResidentMegabytes,
                        minimalStart->firstFrameMilliseconds, minimalStart->peakResidentMegabytes);
            continue;
        }
        applicationMs.push_back(applicationStart->firstFrameMilliseconds);
        minimalMs.push_back(minimalStart->firstFrameMilliseconds);
        applicationMB.push_back(applicationStart->peakResidentMegabytes);
        minimalMB.push_back(minimalStart->peakResidentMegabytes);
    }
    const Summary timeOfApplication = summaryOf(applicationMs);
    const Summary timeOfMinimal = summaryOf(minimalMs);
    const Summary memoryOfApplication = summaryOf(applicationMB);
    const Summary memoryOfMinimal = summaryOf(minimalMB);
    std::printf("warm start-up cache, %d starts of each, %d presented frames each:\n"
                "exec to first present: application %.0f ms (%.0f-%.0f), minimal window %.0f ms "
                "(%.0f-%.0f), ratio %.1fx\n"
                "peak resident memory: application %.0f MB (%.0f-%.0f), minimal window %.0f MB "
                "(%.0f-%.0f), ratio %.1fx\n",
                rounds, frames, timeOfApplication.median, timeOfApplication.fewest,
                timeOfApplication.most, timeOfMinimal.median, timeOfMinimal.fewest,
                timeOfMinimal.most, timeOfApplication.median / timeOfMinimal.median,
                memoryOfApplication.median, memoryOfApplication.fewest, memoryOfApplication.most,
                memoryOfMinimal.median, memoryOfMinimal.fewest, memoryOfMinimal.most,
                memoryOfApplication.median / memoryOfMinimal.median);
    std::error_code ignored;
    std::filesystem::remove_all(cacheHome, ignored);
    return 0;
}
