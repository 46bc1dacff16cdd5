#pragma once

// The render-still command line: one offscreen frame of a world, written as a PNG.
//     render-still --out FILE [--width PIXELS] [--height PIXELS]
// The world is the engine's test world, with an empty mesh vault (its stems have no meshes,
// so the frame shows the sky, the terrain and the table). Returns the exit status: 0 on
// success, 1 when rendering or writing failed, 2 for a wrong command line. Messages go to
// errors; nothing else is printed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

struct RenderStillOptions {
    std::int64_t width = 1280;
    std::int64_t height = 720;
    std::filesystem::path output;
};

// Sides beyond this are refused on the command line.
constexpr std::int64_t renderStillLargestSide = 8192;

// None, with the reason in errors, for a wrong command line.
std::optional<RenderStillOptions>
parseRenderStillArguments(std::span<const std::string_view> arguments, std::ostream& errors);

int runRenderStill(std::span<const std::string_view> arguments, std::ostream& errors);
