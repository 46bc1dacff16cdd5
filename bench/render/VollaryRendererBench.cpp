// Offscreen frames of the game in its three games, backgammon, the Royal Game of Ur and Kalah,
// at 1280 x 720 and at the live-device check's 2266 x 1488, each beside the floor of the same
// device: a minimal program that clears and draws one full-screen triangle offscreen and reads
// it back. A frame is measured whole, from the call to the image in memory, as wall time and as
// the process's CPU time (every thread of the driver counted: its raster threads do the work).
// Our frame and the floor's take turns in one process, so that a loaded machine slows both
// alike; the table gives the medians (and the range of the wall time) and both ratios. The
// process takes the application's allocator settings, and each game's frame reuses the pixel
// storage of the image before, as a caller of many frames does.
//
// Given another build's bench_render with --baseline, that build serves the same frames from
// a child process, in turn with ours and the floor's, and its figures and our CPU time as a
// share of its CPU time join each row: two builds measured in one run. The set-up times of the
// vault and the renderer go to errors. Last, the first frame of each mode at both sizes is
// compared with the reference pictures of tools/render-still (their PSNR in dB).

#include "app/BrimmochTarvelWorld.h"

#include "tools/CommandLine.h"

#include <iostream>
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/vault/VollaryMeshVault.h"
#include "platform/core/LargeBlocks.h"
#include "platform/gpu/Device.h"
#include "platform/image/PNGCodec.h"

#include "MinimalFloorProgram.h"
#include "RenderTestSupport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Game {
    std::string_view name;
    std::int64_t modeIndex;
};

struct FrameSize {
    std::uint32_t width;
    std::uint32_t height;
};

constexpr std::array<Game, 3> games{{{"backgammon", 0}, {"Royal Ur", 1}, {"Kalah", 2}}};
constexpr std::array<FrameSize, 2> frameSizes{{{1280, 720}, {2266, 1488}}};
constexpr std::uint64_t matchSeed = 0xB5120262600;

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    return samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

double processCPUMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

// The wall and process CPU milliseconds of one frame.
struct FrameCost {
    double wallMs = 0;
    double cpuMs = 0;
};

template <typename Work> std::optional<FrameCost> measure(Work&& work)
{
    const double cpuStart = processCPUMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    if (!work()) {
        return std::nullopt;
    }
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return FrameCost{wallMs, processCPUMilliseconds() - cpuStart};
}

// One game's world, vault and renderer, and the image of its last frame, handed back for the
// next one as a caller of many frames does.
struct GameScene {
    std::shared_ptr<BrimmochTarvelWorld> world;
    std::shared_ptr<VollaryMeshVault> vault;
    std::shared_ptr<VollaryMetal4Renderer> renderer;
    platform::image::RGBA8Image lastImage;
};

std::optional<GameScene> makeGameScene(const std::shared_ptr<platform::gpu::Device>& device,
                                       std::int64_t modeIndex)
{
    GameScene scene;
    scene.world = std::make_shared<BrimmochTarvelWorld>(modeIndex, matchSeed);
    scene.world->convergeCameraImmediately();
    const auto vaultStart = std::chrono::steady_clock::now();
    scene.vault = std::make_shared<VollaryMeshVault>(device, BrimmochTarvelWorld::vaultSpec());
    const auto rendererStart = std::chrono::steady_clock::now();
    scene.renderer = VollaryMetal4Renderer::make(device, scene.world, scene.vault);
    if (scene.renderer == nullptr) {
        return std::nullopt;
    }
    const auto end = std::chrono::steady_clock::now();
    std::fprintf(stderr, "mode %lld: vault set-up %.0f ms, renderer set-up %.0f ms\n",
                 static_cast<long long>(modeIndex),
                 std::chrono::duration<double, std::milli>(rendererStart - vaultStart).count(),
                 std::chrono::duration<double, std::milli>(end - rendererStart).count());
    return scene;
}

// The next frame of the scene: the world stepped by one display frame, then rendered.
std::optional<FrameCost> measureGameFrame(GameScene& scene, FrameSize size)
{
    scene.world->step(1.0f / 60);
    return measure([&] {
        auto frame = scene.renderer->renderOffscreenRetinaFrame(size.width, size.height,
                                                                std::move(scene.lastImage));
        if (!frame.image) {
            return false;
        }
        scene.lastImage = std::move(*frame.image);
        return true;
    });
}

std::optional<FrameCost> measureFloorFrame(MinimalFloorProgram& floor, FrameSize size)
{
    return measure([&] {
        return floor.frameMilliseconds(size.width, size.height) >= 0 &&
               floor.copyAndReadMilliseconds() >= 0;
    });
}

std::shared_ptr<platform::gpu::Device> makeDevice()
{
    std::string whyUnavailable;
    auto device = platform::gpu::Device::makeSystemDefault({}, &whyUnavailable);
    if (device == nullptr) {
        std::fprintf(stderr, "bench_render: no GPU device: %s\n", whyUnavailable.c_str());
    }
    return device;
}

// The child's side of --baseline.
int serveFrames()
{
    const auto device = makeDevice();
    if (device == nullptr) {
        return 1;
    }
    std::map<std::int64_t, GameScene> scenes;
    char line[128];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        long long mode = 0;
        unsigned width = 0;
        unsigned height = 0;
        std::optional<FrameCost> cost;
        if (std::sscanf(line, "%lld %u %u", &mode, &width, &height) == 3) {
            if (!scenes.contains(mode)) {
                if (auto scene = makeGameScene(device, mode)) {
                    scenes.emplace(mode, std::move(*scene));
                }
            }
            if (const auto found = scenes.find(mode); found != scenes.end()) {
                cost = measureGameFrame(found->second, {width, height});
            }
        }
        if (cost) {
            std::printf("%.3f %.3f\n", cost->wallMs, cost->cpuMs);
        } else {
            std::printf("failed\n");
        }
        std::fflush(stdout);
    }
    return 0;
}

// Another build's bench_render in --serve mode, in a scratch start-up cache of its own so that
// the two builds never read each other's cache.
class BaselineServer {
public:
    static std::unique_ptr<BaselineServer> start(const std::filesystem::path& program)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0) {
            return nullptr;
        }
        if (::pipe(fromChild) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return nullptr;
        }
        std::string cacheHome =
            (std::filesystem::temp_directory_path() / "bench-render-baseline-XXXXXX").string();
        if (::mkdtemp(cacheHome.data()) == nullptr) {
            return nullptr;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(toChild[0], STDIN_FILENO);
            ::dup2(fromChild[1], STDOUT_FILENO);
            ::close(toChild[1]);
            ::close(fromChild[0]);
            ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
            // Its meshes are the ones its own build wrote beside it.
            ::execl(program.c_str(), "bench_render", "--serve", nullptr);
            std::_Exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        std::unique_ptr<BaselineServer> server(new BaselineServer());
        server->m_child = child;
        server->m_cacheHome = cacheHome;
        server->m_requests = ::fdopen(toChild[1], "w");
        server->m_answers = ::fdopen(fromChild[0], "r");
        if (child < 0 || server->m_requests == nullptr || server->m_answers == nullptr) {
            return nullptr;
        }
        return server;
    }

    ~BaselineServer()
    {
        if (m_requests != nullptr) {
            std::fclose(m_requests);
        }
        if (m_answers != nullptr) {
            std::fclose(m_answers);
        }
        if (m_child > 0) {
            int status = 0;
            ::waitpid(m_child, &status, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_cacheHome, ignored);
    }
    BaselineServer(const BaselineServer&) = delete;
    BaselineServer& operator=(const BaselineServer&) = delete;

    std::optional<FrameCost> measureFrame(std::int64_t modeIndex, FrameSize size)
    {
        std::fprintf(m_requests, "%lld %u %u\n", static_cast<long long>(modeIndex), size.width,
                     size.height);
        std::fflush(m_requests);
        char line[128];
        FrameCost cost;
        if (std::fgets(line, sizeof line, m_answers) == nullptr ||
            std::sscanf(line, "%lf %lf", &cost.wallMs, &cost.cpuMs) != 2) {
            return std::nullopt;
        }
        return cost;
    }

private:
    BaselineServer() = default;

    pid_t m_child = -1;
    std::string m_cacheHome;
    std::FILE* m_requests = nullptr;
    std::FILE* m_answers = nullptr;
};

struct Samples {
    std::vector<double> wallMs;
    std::vector<double> cpuMs;

    void add(const FrameCost& cost)
    {
        wallMs.push_back(cost.wallMs);
        cpuMs.push_back(cost.cpuMs);
    }
};

struct RowSamples {
    Samples ours;
    Samples floor;
    Samples baseline;
};

// Ours, the floor's and the baseline's frame in turn, rounds times, after one frame of each
// that makes the targets of the size; false when a frame failed.
bool sampleRow(GameScene& scene, std::int64_t modeIndex, MinimalFloorProgram& floor,
               BaselineServer* baseline, FrameSize size, int rounds, RowSamples& samples)
{
    for (int round = 0; round <= rounds; ++round) {
        // The baseline goes first every other round: the frame after another process's tends
        // to run on colder caches.
        const bool baselineFirst = baseline != nullptr && round % 2 == 1;
        std::optional<FrameCost> baselineCost = FrameCost{};
        if (baselineFirst) {
            baselineCost = baseline->measureFrame(modeIndex, size);
        }
        const auto ours = measureGameFrame(scene, size);
        const auto floorCost = measureFloorFrame(floor, size);
        if (baseline != nullptr && !baselineFirst) {
            baselineCost = baseline->measureFrame(modeIndex, size);
        }
        if (!ours || !floorCost || !baselineCost) {
            return false;
        }
        if (round == 0) {
            continue;
        }
        samples.ours.add(*ours);
        samples.floor.add(*floorCost);
        samples.baseline.add(*baselineCost);
    }
    return true;
}

void printHeader(bool withBaseline)
{
    std::printf("| game       | size        | our wall              | our CPU  | floor wall "
                "| floor CPU | wall ratio | CPU ratio |");
    if (withBaseline) {
        std::printf(" baseline wall | baseline CPU | CPU vs baseline |");
    }
    std::printf("\n|---|---|---|---|---|---|---|---|");
    if (withBaseline) {
        std::printf("---|---|---|");
    }
    std::printf("\n");
}

void printRow(std::string_view game, FrameSize size, const RowSamples& samples, bool withBaseline)
{
    const double ourWall = median(samples.ours.wallMs);
    const double ourCPU = median(samples.ours.cpuMs);
    const double floorWall = median(samples.floor.wallMs);
    const double floorCPU = median(samples.floor.cpuMs);
    const auto [fewest, most] =
        std::minmax_element(samples.ours.wallMs.begin(), samples.ours.wallMs.end());
    std::printf("| %-10.*s | %4u x %4u | %7.1f (%.1f-%.1f) | %8.1f | %10.2f | %9.2f | %9.1fx "
                "| %8.1fx |",
                static_cast<int>(game.size()), game.data(), size.width, size.height, ourWall,
                *fewest, *most, ourCPU, floorWall, floorCPU, ourWall / floorWall,
                ourCPU / floorCPU);
    if (withBaseline) {
        const double baselineCPU = median(samples.baseline.cpuMs);
        std::printf(" %13.1f | %12.1f | %14.2fx |", median(samples.baseline.wallMs), baselineCPU,
                    ourCPU / baselineCPU);
    }
    std::printf("\n");
    std::fflush(stdout);
}

struct ReferencePicture {
    std::int64_t modeIndex;
    std::string_view name;
};

constexpr std::array<ReferencePicture, 4> referencePictures{
    {{0, "backgammon"}, {1, "royal-ur"}, {2, "kalah"}, {3, "backgammon-versus-computer"}}};

constexpr double leastReferenceDecibels = 40;

// What comparing the first frames with their references found.
enum class ReferenceComparison { allWithin, oneBelow, frameFailed };

// The first frame of each mode at each size against its reference; a frame under 40 dB, or
// without its reference, is below.
ReferenceComparison printReferencePSNR(const std::shared_ptr<platform::gpu::Device>& device)
{
    ReferenceComparison comparison = ReferenceComparison::allWithin;
    std::printf("\nPSNR of the first frame against the reference pictures, dB\n\n"
                "| mode | picture | 1280 x 720 | 2266 x 1488 |\n|---|---|---|---|\n");
    for (const ReferencePicture& picture : referencePictures) {
        auto scene = makeGameScene(device, picture.modeIndex);
        if (!scene) {
            return ReferenceComparison::frameFailed;
        }
        std::printf("| %lld | %.*s |", static_cast<long long>(picture.modeIndex),
                    static_cast<int>(picture.name.size()), picture.name.data());
        for (const FrameSize size : frameSizes) {
            const auto frame = scene->renderer->renderOffscreenRetinaFrame(size.width, size.height);
            if (!frame.image) {
                return ReferenceComparison::frameFailed;
            }
            const auto reference = platform::image::readPNG(
                std::filesystem::path(RENDER_STILL_REFERENCE_FRAMES) /
                (std::string(picture.name) + "-" + std::to_string(size.width) + "x" +
                 std::to_string(size.height) + ".png"));
            if (reference) {
                const double decibels =
                    render_test::peakSignalToNoiseRatio(*reference, *frame.image);
                std::printf(" %.2f%s |", decibels,
                            decibels < leastReferenceDecibels ? " (under 40)" : "");
                if (decibels < leastReferenceDecibels) {
                    comparison = ReferenceComparison::oneBelow;
                }
            } else {
                std::printf(" no reference |");
                comparison = ReferenceComparison::oneBelow;
            }
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    return comparison;
}

struct Arguments {
    int rounds = 7;
    std::filesystem::path baseline;
    bool serve = false;
};

commandline::ReadOptions<Arguments> argumentsFrom(int argumentCount, char** arguments)
{
    commandline::ReadOptions<Arguments> read;
    Arguments& parsed = read.options;
    std::string baseline;
    commandline::CommandLine commandLine(
        "bench_render", "Times offscreen frames of the three games at 1280 x 720 and 2266 x 1488 "
                        "beside a minimal program's, and compares the first frames with the "
                        "reference pictures.");
    commandLine.wholeNumber("--rounds", parsed.rounds, "Frames of each kind per row (7)", 1);
    commandLine.text("--baseline", baseline, "PATH",
                     "Another build's bench_render, measured in turn with this one");
    commandLine.flag("--serve", parsed.serve,
                     "The baseline's side: reads \"MODE WIDTH HEIGHT\" lines and answers "
                     "\"WALL_MS CPU_MS\", or \"failed\"");
    read.reading = commandLine.read(argumentCount, arguments, std::cout, std::cerr);
    parsed.baseline = baseline;
    return read;
}

} // namespace

int main(int argumentCount, char** arguments)
{
    const commandline::ReadOptions<Arguments> read = argumentsFrom(argumentCount, arguments);
    if (read.reading != commandline::Reading::run) {
        return commandline::exitStatusOf(read.reading);
    }
    const Arguments& options = read.options;
    // The renderer's frames run under the application's allocator settings for them.
    platform::LargeBlocks::placeForTheFrames();
    if (options.serve) {
        return serveFrames();
    }
    // A child that dies must not take this process with it on the next request.
    std::signal(SIGPIPE, SIG_IGN);
    const auto device = makeDevice();
    if (device == nullptr) {
        return 1;
    }
    auto floor = MinimalFloorProgram::make(device);
    if (floor == nullptr) {
        std::fprintf(stderr, "bench_render: the floor program could not be made\n");
        return 1;
    }
    std::unique_ptr<BaselineServer> baseline;
    if (!options.baseline.empty()) {
        baseline = BaselineServer::start(options.baseline);
        if (baseline == nullptr) {
            std::fprintf(stderr, "bench_render: %s could not be started\n",
                         options.baseline.c_str());
            return 1;
        }
    }
    std::printf("device: %s, %d rounds per row; a frame from the call to the image in memory; "
                "medians in ms (the wall time's range)\n\n",
                device->name().c_str(), options.rounds);
    printHeader(baseline != nullptr);
    for (const Game& game : games) {
        auto scene = makeGameScene(device, game.modeIndex);
        if (!scene) {
            std::fprintf(stderr, "bench_render: the renderer could not be created\n");
            return 1;
        }
        for (const FrameSize size : frameSizes) {
            RowSamples samples;
            if (!sampleRow(*scene, game.modeIndex, *floor, baseline.get(), size, options.rounds,
                           samples)) {
                std::fprintf(stderr, "bench_render: a frame could not be rendered\n");
                return 1;
            }
            printRow(game.name, size, samples, baseline != nullptr);
        }
    }
    switch (printReferencePSNR(device)) {
    case ReferenceComparison::frameFailed:
        std::fprintf(stderr, "bench_render: a first frame could not be rendered\n");
        return 1;
    case ReferenceComparison::oneBelow:
        std::fprintf(stderr, "bench_render: a first frame is under 40 dB of its reference picture "
                             "(or has none)\n");
        return 1;
    case ReferenceComparison::allWithin:
        break;
    }
    return 0;
}
