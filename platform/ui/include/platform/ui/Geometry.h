#pragma once

// The view layer's geometry, in points with the origin at the top-left corner and y growing
// downwards: the drawing layer's points, sizes and rectangles, and the insets and proposals of
// layout.

#include "platform/draw/Geometry.h"

#include <optional>

namespace platform::ui {

// The drawing layer's points, sizes and rectangles.
using draw::Point;
using draw::Rect;
using draw::Size;

struct EdgeInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;

    static constexpr EdgeInsets all(double length) { return {length, length, length, length}; }
    static constexpr EdgeInsets symmetric(double horizontal, double vertical)
    {
        return {vertical, horizontal, vertical, horizontal};
    }
};

// The size a parent offers a child. A missing dimension asks for the child's ideal length, zero
// for its smallest and infinity for its largest.
struct ProposedSize {
    std::optional<double> width;
    std::optional<double> height;

    friend bool operator==(const ProposedSize&, const ProposedSize&) = default;
};

} // namespace platform::ui
