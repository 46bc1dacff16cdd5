#pragma once

// A drawing colour: red, green, blue and alpha from 0 to 1, not premultiplied.

namespace platform::draw {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace platform::draw
