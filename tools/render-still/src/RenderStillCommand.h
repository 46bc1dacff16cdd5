#pragma once

// The render-still command line: one offscreen frame of a world, written as a PNG.
//     render-still --out FILE [--width PIXELS] [--height PIXELS] [--world game|test] [--mode N]
// The game world is drawn in the given mode from the game's own mesh vault, with its camera
// settled on the mode's shot. The test world has an empty vault (its stems have no meshes,
// so the frame shows the sky, the terrain and the table). Returns the exit status: 0 on
// success or after --help (whose usage goes to output), 1 when rendering or writing failed, 2
// for a wrong command line. Messages go to errors.

#include "tools/CommandLine.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

enum class RenderStillWorld { game, test };

struct RenderStillOptions {
    std::int64_t width = 1280;
    std::int64_t height = 720;
    std::filesystem::path output;
    RenderStillWorld world = RenderStillWorld::game;
    std::int64_t modeIndex = 0;
};

// The game's modes are 0 to 3.
constexpr std::int64_t renderStillModeCount = 4;

// Sides beyond this are refused on the command line.
constexpr std::int64_t renderStillLargestSide = 8192;

// The options, or the usage in output for --help, or one line in errors saying why the
// command line is wrong.
commandline::ReadOptions<RenderStillOptions>
parseRenderStillArguments(std::span<const std::string_view> arguments, std::ostream& output,
                          std::ostream& errors);

int runRenderStill(std::span<const std::string_view> arguments, std::ostream& output,
                   std::ostream& errors);
