// Offscreen frames of the game in its three games, backgammon, the Royal Game of Ur and Kalah,
// at 1280 x 720 and at the live-device check's 2266 x 1488, each beside the floor of the same
// device: a minimal program that clears and draws one full-screen triangle offscreen. Our frame
// and the floor's take turns in one process, so that a loaded machine slows both alike; the
// table gives the median (and the range) of each and the ratio of the medians, for the frame
// and for the capture's read-back. Also prints the set-up times of the vault (its materials)
// and of the renderer (its shader program and pipelines).
//
// usage: bench_render [--rounds N]   (N frames of each kind per row, 7 unless given)

#include "app/BrimmochTarvelWorld.h"
#include "engine/render/VollaryMetal4Renderer.h"
#include "engine/render/vault/VollaryMeshVault.h"
#include "platform/gpu/Device.h"

#include "MinimalFloorProgram.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>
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

struct Spread {
    double median = 0;
    double lowest = 0;
    double highest = 0;
};

Spread spreadOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const std::size_t middle = samples.size() / 2;
    const double median =
        samples.size() % 2 == 1 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
    return {median, samples.front(), samples.back()};
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

int roundsFrom(int argumentCount, char** arguments)
{
    int rounds = 7;
    for (int index = 1; index + 1 < argumentCount; ++index) {
        const std::string_view name = arguments[index];
        const std::string_view value = arguments[index + 1];
        if (name == "--rounds") {
            std::from_chars(value.data(), value.data() + value.size(), rounds);
        }
    }
    return std::max(rounds, 1);
}

struct RowSamples {
    std::vector<double> ourFrame;
    std::vector<double> floorFrame;
    std::vector<double> ourReadBack;
    std::vector<double> floorReadBack;
};

// Our frame, then the floor's, rounds times; false when a frame failed.
bool sampleRow(VollaryMetal4Renderer& renderer, VollaryWorldProtocol& world,
               MinimalFloorProgram& floor, FrameSize size, int rounds, RowSamples& samples)
{
    // The first frames at a size make its targets.
    renderer.renderOffscreenRetinaFrame(size.width, size.height);
    floor.frameMilliseconds(size.width, size.height);
    for (int round = 0; round < rounds; ++round) {
        world.step(1.0f / 60);
        const auto start = std::chrono::steady_clock::now();
        const auto frame = renderer.renderOffscreenRetinaFrame(size.width, size.height);
        const double wholeMs = millisecondsSince(start);
        const double floorMs = floor.frameMilliseconds(size.width, size.height);
        const double floorReadMs = floor.copyAndReadMilliseconds();
        if (!frame.image || floorMs < 0 || floorReadMs < 0) {
            return false;
        }
        samples.ourFrame.push_back(frame.gpuMs);
        samples.ourReadBack.push_back(wholeMs - frame.gpuMs);
        samples.floorFrame.push_back(floorMs);
        samples.floorReadBack.push_back(floorReadMs);
    }
    return true;
}

void printRow(std::string_view game, FrameSize size, const RowSamples& samples)
{
    const Spread ours = spreadOf(samples.ourFrame);
    const Spread floor = spreadOf(samples.floorFrame);
    const Spread ourRead = spreadOf(samples.ourReadBack);
    const Spread floorRead = spreadOf(samples.floorReadBack);
    std::printf("| %-10.*s | %4u x %4u | %8.1f (%.1f-%.1f) | %6.2f (%.2f-%.2f) | %6.1fx "
                "| %7.1f (%.1f-%.1f) | %6.2f | %6.1fx |\n",
                static_cast<int>(game.size()), game.data(), size.width, size.height, ours.median,
                ours.lowest, ours.highest, floor.median, floor.lowest, floor.highest,
                ours.median / floor.median, ourRead.median, ourRead.lowest, ourRead.highest,
                floorRead.median, ourRead.median / floorRead.median);
    std::fflush(stdout);
}

} // namespace

int main(int argumentCount, char** arguments)
{
    const int rounds = roundsFrom(argumentCount, arguments);
    std::string whyUnavailable;
    auto device = platform::gpu::Device::makeSystemDefault({}, &whyUnavailable);
    if (device == nullptr) {
        std::fprintf(stderr, "bench_render: no GPU device: %s\n", whyUnavailable.c_str());
        return 1;
    }
    auto floor = MinimalFloorProgram::make(device);
    if (floor == nullptr) {
        std::fprintf(stderr, "bench_render: the floor program could not be made\n");
        return 1;
    }
    std::printf("device: %s, %d rounds per row, times in ms: median (lowest-highest)\n\n",
                device->name().c_str(), rounds);
    std::printf("| game       | size        | our frame            | floor frame          "
                "| ratio   | our read-back         | floor  | ratio   |\n"
                "|---|---|---|---|---|---|---|---|\n");
    for (const Game& game : games) {
        auto world = std::make_shared<BrimmochTarvelWorld>(game.modeIndex, matchSeed);
        world->convergeCameraImmediately();
        const auto vaultStart = std::chrono::steady_clock::now();
        auto vault = std::make_shared<VollaryMeshVault>(device, BrimmochTarvelWorld::vaultSpec());
        const double vaultMs = millisecondsSince(vaultStart);
        const auto rendererStart = std::chrono::steady_clock::now();
        auto renderer = VollaryMetal4Renderer::make(device, world, vault);
        const double rendererMs = millisecondsSince(rendererStart);
        if (renderer == nullptr) {
            std::fprintf(stderr, "bench_render: the renderer could not be created\n");
            return 1;
        }
        std::fprintf(stderr, "%.*s: vault set-up %.0f ms, renderer set-up %.0f ms\n",
                     static_cast<int>(game.name.size()), game.name.data(), vaultMs, rendererMs);
        for (const FrameSize size : frameSizes) {
            RowSamples samples;
            if (!sampleRow(*renderer, *world, *floor, size, rounds, samples)) {
                std::fprintf(stderr, "bench_render: a frame could not be rendered\n");
                return 1;
            }
            printRow(game.name, size, samples);
        }
    }
    return 0;
}
