#pragma once

// Small frames with real, drawn text for the tests that run the recogniser: a textured band
// at the top that passes the photoreal audit, and below it one line of text on a dark ground.

#include "platform/draw/Canvas.h"
#include "platform/image/RGBA8Image.h"

#include "RealismQAPixels.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace RealismTextFrames {

inline constexpr std::uint32_t width = 480;
inline constexpr std::uint32_t height = 270;

struct Line {
    std::string_view text;
    double size;
    platform::draw::Color color;
    // The baseline's start, from the top left corner.
    double x;
    double baseline;
};

inline platform::image::RGBA8Image frameWith(const Line& line)
{
    platform::draw::Canvas canvas(width, height);
    canvas.fill({0.08, 0.09, 0.12, 1});
    canvas.fillText(line.text, {"Sans", platform::draw::FontWeight::bold, line.size}, line.color,
                    {line.x, line.baseline});
    platform::image::RGBA8Image frame = canvas.toRGBA8Image();
    // Wood-like grain in the top 60 rows: a tonal range and fine detail, but no letters.
    for (std::uint32_t row = 0; row < 60; ++row) {
        for (std::uint32_t column = 0; column < width; ++column) {
            const auto level = static_cast<std::uint8_t>((column + row / 3) % 4 < 2 ? 70 : 170);
            std::uint8_t* pixel = &frame.pixels[(std::size_t{row} * width + column) * 4];
            pixel[0] = level;
            pixel[1] = static_cast<std::uint8_t>(level - 20);
            pixel[2] = static_cast<std::uint8_t>(level - 40);
        }
    }
    return frame;
}

// A dim label in the lower left: read, but below the contrast the strict rules ask for, and
// clear of the centre.
inline const platform::image::RGBA8Image& dimLabelFrame()
{
    static const platform::image::RGBA8Image frame =
        frameWith({"LOW CONTRAST HUD", 26, {0.2, 0.21, 0.25, 1}, 16, 250});
    return frame;
}

// A bright title across the middle: it covers more of the central play zone than 0.16.
inline const platform::image::RGBA8Image& centralTitleFrame()
{
    static const platform::image::RGBA8Image frame =
        frameWith({"PLAY AGAIN", 44, {1, 1, 1, 1}, 110, 160});
    return frame;
}

} // namespace RealismTextFrames
