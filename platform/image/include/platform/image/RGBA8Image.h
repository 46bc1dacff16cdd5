#pragma once

// An 8-bit RGBA bitmap in memory: rows from the top, four bytes per pixel.

#include <cstdint>
#include <vector>

namespace platform::image {

struct RGBA8Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // r, g, b, a per pixel, width × height pixels without row padding.
    std::vector<std::uint8_t> pixels;

    // Whether the size is non-zero and the pixels fill it exactly.
    bool isValid() const;

    friend bool operator==(const RGBA8Image&, const RGBA8Image&) = default;
};

} // namespace platform::image
