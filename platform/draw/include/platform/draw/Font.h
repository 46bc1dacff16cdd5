#pragma once

// A font request: a family (a fontconfig name such as "Sans"), a weight and a size in pixels.
// The closest installed face is used.

#include <string>

namespace platform::draw {

enum class FontWeight {
    regular,
    bold,
    heavy,
};

struct Font {
    std::string family = "Sans";
    FontWeight weight = FontWeight::regular;
    // Em size in pixels of the canvas (a point at 72 dots per inch).
    double pixelSize = 12;
};

} // namespace platform::draw
