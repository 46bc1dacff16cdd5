/*
 * Records shapes as a list of elements instead of drawing them: every builder appends one element
 * (move, line, curve, arc, close, new subpath, rectangle or ellipse) and returns the path, so
 * calls chain, and the drawing code later replays the list into Cairo. Rectangles and ellipses
 * stay single elements, while rounded rectangles are expanded here into lines with either Bézier
 * corners or circular arcs. The static factories start from an empty path and call the matching
 * builder, and Path::shape picks a builder from a Shape's kind, giving an empty path for a frame
 * with no area.
 */
#include "platform/draw/Path.h"

#include <algorithm>
#include <numbers>

namespace platform::draw {

namespace {

// A continuous corner begins this many radii before the corner.
constexpr double continuousCornerExtent = 1.28;
// Control points at this part of the corner's extent put the middle of the curve where a
// circular arc of the radius would pass, while the curve leaves each edge without a kink.
constexpr double continuousControlFraction = 0.277;

// Runs clockwise on screen (y grows downwards) from the top edge: each side's straight run stops
// `extent` short of both corners, and a cubic curve whose controls sit `c` in from the corner
// along each edge joins it to the next side. For radius 10: extent 12.8 and c ≈ 3.55, so on a
// frame 100 wide at x 0 the top line runs from 12.8 to 87.2 and the first curve's controls are
// (96.45, top) and (100, top + 3.55). The caller keeps `extent` within half the shorter side, so
// no run goes backwards.
void appendContinuousCorners(Path& path, const Rect& frame, double radius)
{
    const double extent = radius * continuousCornerExtent;
    const double c = extent * continuousControlFraction;
    const double left = frame.minX();
    const double top = frame.minY();
    const double right = frame.maxX();
    const double bottom = frame.maxY();
    path.moveTo({left + extent, top})
        .lineTo({right - extent, top})
        .curveTo({right - c, top}, {right, top + c}, {right, top + extent})
        .lineTo({right, bottom - extent})
        .curveTo({right, bottom - c}, {right - c, bottom}, {right - extent, bottom})
        .lineTo({left + extent, bottom})
        .curveTo({left + c, bottom}, {left, bottom - c}, {left, bottom - extent})
        .lineTo({left, top + extent})
        .curveTo({left, top + c}, {left + c, top}, {left + extent, top})
        .close();
}

// Four quarter arcs, clockwise on screen from the top-right, with -π/2 pointing up; the straight
// sides come from Cairo joining each arc's start to the previous arc's end with a line. The radius
// must not exceed half the shorter side; at exactly that the sides shrink away and the shape is a
// capsule.
void appendCircularCorners(Path& path, const Rect& frame, double radius)
{
    path.arc({frame.maxX() - radius, frame.minY() + radius}, radius, -std::numbers::pi / 2, 0)
        .arc({frame.maxX() - radius, frame.maxY() - radius}, radius, 0, std::numbers::pi / 2)
        .arc({frame.minX() + radius, frame.maxY() - radius}, radius, std::numbers::pi / 2,
             std::numbers::pi)
        .arc({frame.minX() + radius, frame.minY() + radius}, radius, std::numbers::pi,
             3 * std::numbers::pi / 2)
        .close();
}

} // namespace

Path Path::rectangle(const Rect& rect)
{
    return Path().addRectangle(rect);
}

Path Path::roundedRectangle(const Rect& rect, double cornerRadius, CornerStyle style)
{
    return Path().addRoundedRectangle(rect, cornerRadius, style);
}

Path Path::ellipse(const Rect& bounds)
{
    return Path().addEllipse(bounds);
}

Path Path::shape(Shape shape, const Rect& frame)
{
    Path path;
    if (frame.width <= 0 || frame.height <= 0) {
        return path;
    }
    // For a circle this is the radius, so a 100 × 60 frame gives a circle of radius 30 about its
    // centre, not an ellipse.
    const double halfSide = std::min(frame.width, frame.height) / 2;
    switch (shape.kind) {
    case ShapeKind::rectangle:
        return path.addRectangle(frame);
    case ShapeKind::circle:
        // Starts a fresh subpath so that, once this path is appended after others, Cairo does not
        // draw a line from their last point to the start of the circle.
        path.m_elements.emplace_back(NewSubpath{});
        return path.arc(frame.center(), halfSide, 0, 2 * std::numbers::pi).close();
    case ShapeKind::capsule:
        return path.addRoundedRectangle(frame, halfSide, CornerStyle::circular);
    case ShapeKind::roundedRectangle:
        // A radius too large for continuous corners in this frame falls back to circular ones
        // inside addRoundedRectangle.
        return path.addRoundedRectangle(frame, shape.cornerRadius, CornerStyle::continuous);
    }
    return path;
}

Path& Path::moveTo(Point point)
{
    m_elements.emplace_back(MoveTo{point});
    return *this;
}

Path& Path::lineTo(Point point)
{
    m_elements.emplace_back(LineTo{point});
    return *this;
}

Path& Path::curveTo(Point firstControl, Point secondControl, Point end)
{
    m_elements.emplace_back(CurveTo{firstControl, secondControl, end});
    return *this;
}

Path& Path::arc(Point centre, double radius, double startAngle, double endAngle)
{
    m_elements.emplace_back(Arc{centre, radius, startAngle, endAngle});
    return *this;
}

Path& Path::close()
{
    m_elements.emplace_back(Close{});
    return *this;
}

Path& Path::addRectangle(const Rect& rect)
{
    m_elements.emplace_back(Rectangle{rect});
    return *this;
}

// Does nothing for a frame with no area; a negative radius counts as 0, which draws square
// corners.
Path& Path::addRoundedRectangle(const Rect& rect, double cornerRadius, CornerStyle style)
{
    if (rect.width <= 0 || rect.height <= 0) {
        return *this;
    }
    const double halfSide = std::min(rect.width, rect.height) / 2;
    const double radius = std::max(cornerRadius, 0.0);
    // Keeps the corners from being joined to the end of whatever came before in this path.
    m_elements.emplace_back(NewSubpath{});
    // Continuous corners that would meet in the middle of a side bend along circles instead.
    if (style == CornerStyle::continuous && radius * continuousCornerExtent <= halfSide) {
        // For a 100 × 40 frame half the shorter side is 20: radius 15 gives extent 19.2, which
        // fits, so the corners are continuous; radius 16 gives 20.48, so it falls back to circular
        // corners of 16, and radius 30 to circular corners of 20, a capsule.
        appendContinuousCorners(*this, rect, radius);
    } else {
        appendCircularCorners(*this, rect, std::min(radius, halfSide));
    }
    return *this;
}

Path& Path::addEllipse(const Rect& bounds)
{
    m_elements.emplace_back(Ellipse{bounds});
    return *this;
}

// The elements are copied as they are, with no new subpath between, so a line or arc that follows
// continues from the other path's last point.
Path& Path::addPath(const Path& other)
{
    m_elements.insert(m_elements.end(), other.m_elements.begin(), other.m_elements.end());
    return *this;
}

} // namespace platform::draw
