#pragma once

// Shapes that fill or outline a frame, and the paints they are filled with. Rounded rectangles
// and capsules have continuous corners: the curve starts earlier along each edge than a circular
// arc would and bends smoothly into it.

#include "platform/draw/Color.h"

#include <variant>

namespace platform::draw {

enum class ShapeKind { rectangle, roundedRectangle, capsule, circle };

struct Shape {
    ShapeKind kind = ShapeKind::rectangle;
    double cornerRadius = 0; // rounded rectangles only

    static constexpr Shape rectangle() { return {ShapeKind::rectangle, 0}; }
    static constexpr Shape roundedRectangle(double cornerRadius)
    {
        return {ShapeKind::roundedRectangle, cornerRadius};
    }
    static constexpr Shape capsule() { return {ShapeKind::capsule, 0}; }
    // The largest circle centred in the frame.
    static constexpr Shape circle() { return {ShapeKind::circle, 0}; }
};

// A position inside a frame: (0, 0) its top-leading corner, (1, 1) its bottom-trailing corner.
struct UnitPoint {
    double x = 0;
    double y = 0;

    static constexpr UnitPoint topLeading() { return {0, 0}; }
    static constexpr UnitPoint bottomTrailing() { return {1, 1}; }
};

struct LinearGradient {
    Color startColor;
    Color endColor;
    UnitPoint startPoint = UnitPoint::topLeading();
    UnitPoint endPoint = UnitPoint::bottomTrailing();
};

// A gradient's unit points refer to the frame it is filled in.
using Paint = std::variant<Color, LinearGradient>;

} // namespace platform::draw
