#pragma once

// Points, sizes and rectangles of the view layer, in points with the origin at the top-left
// corner and y growing downwards.

#include <optional>

namespace platform::ui {

struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;

    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    Point center() const { return {x + width / 2, y + height / 2}; }
    Size size() const { return {width, height}; }
    // Edges on the left and top belong to the rectangle, those on the right and bottom do not.
    bool contains(Point point) const
    {
        return point.x >= x && point.x < maxX() && point.y >= y && point.y < maxY();
    }
    bool contains(const Rect& other) const
    {
        return other.x >= x && other.y >= y && other.maxX() <= maxX() && other.maxY() <= maxY();
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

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
