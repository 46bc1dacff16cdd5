#pragma once

// Small pictures the realism tests build pixel by pixel.

#include "platform/image/RGBA8Image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace RealismFixtures {

using Pixel = std::array<std::uint8_t, 4>;

inline constexpr Pixel black{0, 0, 0, 255};
inline constexpr Pixel white{255, 255, 255, 255};
inline constexpr Pixel magenta{255, 0, 255, 255};

inline Pixel grey(std::uint8_t level)
{
    return {level, level, level, 255};
}

// width × height pixels, each the colour `colourAt` gives for its column and row.
inline platform::image::RGBA8Image
picture(std::uint32_t width, std::uint32_t height,
        const std::function<Pixel(std::uint32_t column, std::uint32_t row)>& colourAt)
{
    platform::image::RGBA8Image image{width, height, {}};
    image.pixels.reserve(std::size_t{width} * height * 4);
    for (std::uint32_t row = 0; row < height; ++row) {
        for (std::uint32_t column = 0; column < width; ++column) {
            const Pixel pixel = colourAt(column, row);
            image.pixels.insert(image.pixels.end(), pixel.begin(), pixel.end());
        }
    }
    return image;
}

inline platform::image::RGBA8Image flat(std::uint32_t width, std::uint32_t height, Pixel colour)
{
    return picture(width, height, [colour](std::uint32_t, std::uint32_t) { return colour; });
}

// A 10 × 10 picture (one sample per pixel) whose first `count` pixels in reading order are
// `special` and the rest `rest`.
inline platform::image::RGBA8Image firstPixels(int count, Pixel special, Pixel rest)
{
    return picture(10, 10, [=](std::uint32_t column, std::uint32_t row) {
        return static_cast<int>(row * 10 + column) < count ? special : rest;
    });
}

} // namespace RealismFixtures
