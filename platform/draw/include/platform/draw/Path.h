#pragma once

// An outline to fill, stroke or clip to: sub-paths of lines, cubic curves and arcs, built up
// in the canvas's coordinates and replayed when it is drawn.

#include "platform/draw/Geometry.h"
#include "platform/draw/Shape.h"

#include <variant>
#include <vector>

namespace platform::draw {

// How a rounded rectangle bends into its corners: along a quarter circle, or starting earlier
// along each edge and bending smoothly into it.
enum class CornerStyle { circular, continuous };

class Path {
public:
    struct MoveTo {
        Point point;
    };
    struct LineTo {
        Point point;
    };
    struct CurveTo {
        Point firstControl;
        Point secondControl;
        Point end;
    };
    // From `startAngle` to `endAngle` in radians, clockwise on the screen; joined to the pen's
    // place by a line, if there is one.
    struct Arc {
        Point centre;
        double radius = 0;
        double startAngle = 0;
        double endAngle = 0;
    };
    struct Close {};
    // Starts a new sub-path without moving the pen, so the next arc is not joined to the last.
    struct NewSubpath {};
    struct Rectangle {
        Rect rect;
    };
    // A closed sub-path of its own.
    struct Ellipse {
        Rect bounds;
    };
    using Element =
        std::variant<MoveTo, LineTo, CurveTo, Arc, Close, NewSubpath, Rectangle, Ellipse>;

    static Path rectangle(const Rect& rect);
    static Path roundedRectangle(const Rect& rect, double cornerRadius, CornerStyle style);
    static Path ellipse(const Rect& bounds);
    // The shape in the frame; nothing for an empty frame.
    static Path shape(Shape shape, const Rect& frame);

    Path& moveTo(Point point);
    Path& lineTo(Point point);
    Path& curveTo(Point firstControl, Point secondControl, Point end);
    Path& arc(Point centre, double radius, double startAngle, double endAngle);
    Path& close();
    Path& addRectangle(const Rect& rect);
    Path& addRoundedRectangle(const Rect& rect, double cornerRadius, CornerStyle style);
    Path& addEllipse(const Rect& bounds);
    Path& addPath(const Path& other);

    bool isEmpty() const { return m_elements.empty(); }
    const std::vector<Element>& elements() const { return m_elements; }

private:
    std::vector<Element> m_elements;
};

} // namespace platform::draw
