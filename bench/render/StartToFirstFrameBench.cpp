// The time from starting a process to its first presented frame, and the most memory it held
// resident, under the test display (Xvfb when DISPLAY is unset): the board-game application's
// window (its shell, world, vault and renderer, as the application opens them, in a process of
// this program, which links what the application links) beside minimal_vulkan_window, a small
// program of its own that only opens a window and draws one triangle, and beside vkcube when it
// is installed (preloaded with first_present_probe, which reports its first present), both at
// the application's window size, and beside another build's application when one is given.
// Each start is a fresh process, measured the same way, in turns; each presents the same number
// of frames before it exits, and its peak resident memory is the kernel's account of it at
// exit. The application's first start runs with an empty start-up cache, the later ones find
// it filled. Last, one more start of the application, not timed, checks that its first
// presented frame is the complete table: the window's first frame against its second, which no
// start-up work is left to change.

#include "app/entry/BrimmochTarvelApp.h"

#include "tools/CommandLine.h"

#include <iostream>
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/session/VollaryInteractiveMTKView.h"
#include "engine/ui/shell/WindowGroup.h"
#include "platform/core/MainActor.h"

#include "platform/image/PNGCodec.h"

#include "RenderTestSupport.h"
#include "StartReport.h"
#include "XvfbDisplay.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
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
constexpr std::string_view firstPresentProbe = FIRST_PRESENT_PROBE;
// Each frame differs from the one before by one step of the world (the water and the sand
// move), so a complete first frame is about as close to the second as the second is to the
// third; a blank, loading or partial first frame is far further off.
constexpr double firstFrameDecibelsMargin = 3;

// The window's first three frames as the screen recorder's tap hands them over.
class FirstFrames {
public:
    void take(const WindowFrame& frame)
    {
        if (frame.frameNumber >= m_images.size()) {
            return;
        }
        platform::image::RGBA8Image image{frame.width, frame.height, {}};
        image.pixels.resize(std::size_t{frame.width} * frame.height * 4);
        for (std::uint32_t row = 0; row < frame.height; ++row) {
            const std::uint8_t* source = frame.bytes.data() + std::size_t{row} * frame.bytesPerRow;
            std::uint8_t* target = image.pixels.data() + std::size_t{row} * frame.width * 4;
            for (std::uint32_t column = 0; column < frame.width; ++column) {
                // The drawable's bytes are blue, green, red, alpha; the window is opaque.
                target[4 * column] = source[4 * column + 2];
                target[4 * column + 1] = source[4 * column + 1];
                target[4 * column + 2] = source[4 * column];
                target[4 * column + 3] = 255;
            }
        }
        const std::lock_guard lock(m_mutex);
        m_images[frame.frameNumber] = std::move(image);
        m_taken += 1;
    }
    bool hasAll() const { return m_taken.load() >= static_cast<int>(m_images.size()); }
    // Once hasAll holds.
    const platform::image::RGBA8Image& frame(std::size_t number) const { return *m_images[number]; }

private:
    std::mutex m_mutex;
    std::array<std::optional<platform::image::RGBA8Image>, 3> m_images;
    std::atomic<int> m_taken = 0;
};

// The first frame against the second, beside the second against the third; writes the first to
// keptFrame unless that is empty.
int checkFirstFrame(const FirstFrames& frames, const std::string& keptFrame)
{
    const double first = render_test::peakSignalToNoiseRatio(frames.frame(1), frames.frame(0));
    const double second = render_test::peakSignalToNoiseRatio(frames.frame(2), frames.frame(1));
    std::printf("first presented frame against the second: %.2f dB (the second against the "
                "third: %.2f dB)\n",
                first, second);
    if (!keptFrame.empty()) {
        platform::image::writePNG(keptFrame, frames.frame(0));
    }
    if (first < second - firstFrameDecibelsMargin) {
        std::fprintf(stderr,
                     "bench_render_start: the first presented frame is not the complete table "
                     "(%.2f dB of the second, more than %.0f dB under the second's %.2f)\n",
                     first, firstFrameDecibelsMargin, second);
        return 1;
    }
    return 0;
}

// With checkedFrames, the window's first three frames are copied out and compared, and the
// first is kept in the file it names, unless that is empty.
int runApplication(int frames, const std::optional<std::string>& checkedFrames)
{
    BrimmochTarvelApp::prepareStart();
    std::string whyUnavailable;
    auto group = WindowGroup::open(std::string(BrimmochTarvelApp::windowTitle),
                                   BrimmochTarvelApp::body(), &whyUnavailable);
    if (group == nullptr) {
        std::fprintf(stderr, "bench_render_start: %s\n", whyUnavailable.c_str());
        return 1;
    }
    const auto host = group->shell().host();
    const auto firstFrames = std::make_shared<FirstFrames>();
    if (checkedFrames.has_value()) {
        host->renderer()->setWindowFrameListener(
            [firstFrames](const WindowFrame& frame) { firstFrames->take(frame); });
    }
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
    if (checkedFrames.has_value()) {
        if (!mainActor.runUntil([&] { return firstFrames->hasAll(); }, patience)) {
            std::fprintf(stderr, "bench_render_start: the first three frames were not copied\n");
            return 1;
        }
        host->renderer()->setWindowFrameListener({});
        const int status = checkFirstFrame(*firstFrames, *checkedFrames);
        std::fflush(stdout);
        std::_Exit(status);
    }
    // The measurement is over; tearing down would only slow the next start.
    std::_Exit(0);
}

// The program's path when it is on PATH, else none.
std::optional<std::string> programOnPath(std::string_view name)
{
    const char* const path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "";
    while (!folders.empty()) {
        const std::size_t end = std::min(folders.find(':'), folders.size());
        const std::filesystem::path candidate =
            std::filesystem::path(folders.substr(0, end)) / std::string(name);
        if (end > 0 && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        folders.remove_prefix(std::min(end + 1, folders.size()));
    }
    return std::nullopt;
}

struct StartFigures {
    double firstFrameMilliseconds = 0;
    double peakResidentMegabytes = 0;
};

// A program to start: its arguments, variables set in its environment alone, and whether what
// it prints is dropped (vkcube names the device it chose).
enum class Output { shown, dropped };
struct Contender {
    std::vector<std::string> command;
    std::vector<std::string> environment;
    Output output = Output::shown;
};

// Starts the program with its arguments; the milliseconds to its first presented frame and its
// peak resident memory, or none when it showed no frame or did not exit on its own.
std::optional<StartFigures> timeStart(const Contender& contender)
{
    const std::vector<std::string>& command = contender.command;
    int channel[2];
    if (::pipe(channel) != 0) {
        return std::nullopt;
    }
    std::vector<char*> argumentPointers;
    for (const std::string& argument : command) {
        argumentPointers.push_back(const_cast<char*>(argument.c_str()));
    }
    argumentPointers.push_back(nullptr);
    // Made before the clock starts, like the arguments.
    std::vector<std::string> environment = contender.environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        environment.emplace_back(*variable);
    }
    std::vector<char*> environmentPointers;
    for (std::string& variable : environment) {
        environmentPointers.push_back(variable.data());
    }
    environmentPointers.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(channel[1], StartReport::descriptor);
        if (contender.output == Output::dropped) {
            const int nowhere = ::open("/dev/null", O_WRONLY);
            ::dup2(nowhere, STDOUT_FILENO);
            ::dup2(nowhere, STDERR_FILENO);
        }
        ::execve(argumentPointers[0], argumentPointers.data(), environmentPointers.data());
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

// One kind of start and what its warm starts measured.
struct Side {
    std::string name;
    Contender contender;
    std::vector<double> milliseconds;
    std::vector<double> megabytes;
};

void printRows(const std::vector<Side>& sides, std::string_view figure, std::string_view unit,
               std::vector<double> Side::*samples)
{
    const Summary application = summaryOf(sides.front().*samples);
    std::printf("%.*s:\n", static_cast<int>(figure.size()), figure.data());
    for (const Side& side : sides) {
        const Summary summary = summaryOf(side.*samples);
        std::printf("  %-16s %6.0f %.*s (%.0f-%.0f)", side.name.c_str(), summary.median,
                    static_cast<int>(unit.size()), unit.data(), summary.fewest, summary.most);
        if (&side != &sides.front()) {
            std::printf(", application %.1fx", application.median / summary.median);
        }
        std::printf("\n");
    }
}

int main(int argumentCount, char** arguments)
{
    int rounds = 3;
    int frames = 3;
    int childFrames = 3;
    std::string firstFrameFile;
    std::string baseline;
    std::string childFirstFrameFile;
    commandline::CommandLine commandLine(
        "bench_render_start", "Times the application's start to its first presented frame, and "
                              "its peak memory, beside a minimal Vulkan window's and vkcube's.");
    commandLine.wholeNumber("--rounds", rounds, "Starts of each kind (3)", 1);
    commandLine.wholeNumber("--frames", frames, "Presented frames per start (3)", 1);
    commandLine.text("--first-frame", firstFrameFile, "FILE.png",
                     "Keeps the application's first presented frame in this PNG file");
    commandLine.text("--baseline", baseline, "PROGRAM",
                     "Another build's bench_render_start, whose application starts in the same "
                     "turns");
    commandLine.wholeNumber("--child-application", childFrames,
                            "The measured side: runs the application for this many frames", 1);
    commandLine.text("--child-check-first-frame", childFirstFrameFile, "FILE.png",
                     "With --child-application: compares the first three frames instead, "
                     "keeping the first in the file unless it is empty");
    if (const auto reading = commandLine.read(argumentCount, arguments, std::cout, std::cerr);
        reading != commandline::Reading::run) {
        return commandline::exitStatusOf(reading);
    }
    if (commandLine.isGiven("--child-application")) {
        return runApplication(childFrames, commandLine.isGiven("--child-check-first-frame")
                                               ? std::optional(childFirstFrameFile)
                                               : std::nullopt);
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
    const std::string width = std::to_string(WindowGroup::initialWidth);
    const std::string height = std::to_string(WindowGroup::initialHeight);
    std::vector<Side> sides{
        {"application", {{"/proc/self/exe", "--child-application", frameCount}, {}}, {}, {}},
        {"minimal window",
         {{std::string(minimalWindowProgram), "--frames", frameCount}, {}},
         {},
         {}},
    };
    if (!baseline.empty()) {
        sides.push_back({"baseline", {{baseline, "--child-application", frameCount}, {}}, {}, {}});
    }
    if (const auto vkcube = programOnPath("vkcube")) {
        sides.push_back({"vkcube",
                         {{*vkcube, "--c", frameCount, "--width", width, "--height", height},
                          {"LD_PRELOAD=" + std::string(firstPresentProbe)},
                          Output::dropped},
                         {},
                         {}});
    } else {
        std::printf("vkcube is not installed (Debian's vulkan-tools): no row for it\n");
    }
    for (int round = 0; round < rounds + 1; ++round) {
        std::vector<StartFigures> figures;
        for (const Side& side : sides) {
            const auto start = timeStart(side.contender);
            if (!start) {
                std::fprintf(stderr, "bench_render_start: a start of the %s showed no frame\n",
                             side.name.c_str());
                return 1;
            }
            figures.push_back(*start);
        }
        for (std::size_t index = 0; index < sides.size(); ++index) {
            if (round == 0) {
                std::printf("%s %s %.0f ms %.0f MB", index == 0 ? "cold start-up cache:" : ",",
                            sides[index].name.c_str(), figures[index].firstFrameMilliseconds,
                            figures[index].peakResidentMegabytes);
                continue;
            }
            sides[index].milliseconds.push_back(figures[index].firstFrameMilliseconds);
            sides[index].megabytes.push_back(figures[index].peakResidentMegabytes);
        }
        if (round == 0) {
            std::printf("\n");
        }
    }
    std::printf("warm start-up cache, %d starts of each in turns, %d presented frames each, "
                "%u x %u windows:\n",
                rounds, frames, WindowGroup::initialWidth, WindowGroup::initialHeight);
    printRows(sides, "exec to first present", "ms", &Side::milliseconds);
    printRows(sides, "peak resident memory", "MB", &Side::megabytes);
    std::fflush(stdout);
    const bool firstFrameIsComplete = timeStart({{"/proc/self/exe", "--child-application", "3",
                                                  "--child-check-first-frame", firstFrameFile},
                                                 {}})
                                          .has_value();
    std::error_code ignored;
    std::filesystem::remove_all(cacheHome, ignored);
    return firstFrameIsComplete ? 0 : 1;
}
