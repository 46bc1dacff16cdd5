/*
 * Adds shape outlines to a cairo path within a frame and paints them. Rounded rectangles get
 * smooth continuous corners when the enlarged corner fits and circular arcs otherwise, and
 * capsules are circular corners of half the shorter side. Fill and stroke wrap path building and
 * paint setup in a saved cairo state.
 */
#include "ShapeDrawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

namespace platform::ui {

namespace {

// Control points at this part of the corner's extent put the middle of the curve where a
// circular arc of the radius would pass, while the curve leaves each edge without a kink.
constexpr double continuousControlFraction = 0.277;

// Each corner starts 1.28 radii before the corner and is a cubic curve whose control points lie c
// from the corner along both edges; for radius 10 the extent is 12.8 and c is about 3.5.
void appendContinuousRoundedRectangle(cairo_t* context, const Rect& frame, double radius)
{
    const double extent = radius * continuousCornerExtent;
    const double c = extent * continuousControlFraction;
    const double left = frame.minX();
    const double top = frame.minY();
    const double right = frame.maxX();
    const double bottom = frame.maxY();
    cairo_new_sub_path(context);
    cairo_move_to(context, left + extent, top);
    cairo_line_to(context, right - extent, top);
    cairo_curve_to(context, right - c, top, right, top + c, right, top + extent);
    cairo_line_to(context, right, bottom - extent);
    cairo_curve_to(context, right, bottom - c, right - c, bottom, right - extent, bottom);
    cairo_line_to(context, left + extent, bottom);
    cairo_curve_to(context, left + c, bottom, left, bottom - c, left, bottom - extent);
    cairo_line_to(context, left, top + extent);
    cairo_curve_to(context, left, top + c, left + c, top, left + extent, top);
    cairo_close_path(context);
}

// Four quarter arcs run clockwise on screen from the top right; cairo joins each arc to the
// current point with a straight line, which forms the edges.
void appendCircularRoundedRectangle(cairo_t* context, const Rect& frame, double radius)
{
    constexpr double pi = std::numbers::pi;
    cairo_new_sub_path(context);
    cairo_arc(context, frame.maxX() - radius, frame.minY() + radius, radius, -pi / 2, 0);
    cairo_arc(context, frame.maxX() - radius, frame.maxY() - radius, radius, 0, pi / 2);
    cairo_arc(context, frame.minX() + radius, frame.maxY() - radius, radius, pi / 2, pi);
    cairo_arc(context, frame.minX() + radius, frame.minY() + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(context);
}

} // namespace

void appendShapePath(cairo_t* context, Shape shape, const Rect& frame)
{
    // A zero or negative size adds nothing, so fill and stroke then paint nothing.
    if (frame.width <= 0 || frame.height <= 0) {
        return;
    }
    const double halfSide = std::min(frame.width, frame.height) / 2;
    switch (shape.kind) {
    case ShapeKind::rectangle:
        cairo_rectangle(context, frame.x, frame.y, frame.width, frame.height);
        return;
    case ShapeKind::circle: {
        const Point centre = frame.center();
        cairo_new_sub_path(context);
        cairo_arc(context, centre.x, centre.y, halfSide, 0, 2 * std::numbers::pi);
        cairo_close_path(context);
        return;
    }
    case ShapeKind::capsule:
        appendCircularRoundedRectangle(context, frame, halfSide);
        return;
    case ShapeKind::roundedRectangle: {
        const double radius = std::max(shape.cornerRadius, 0.0);
        // For a 40 by 20 frame half the side is 10: radius 7 (extent 8.96) gets continuous
        // corners, radius 8 falls back to circular corners, and radius 15 is clamped to 10, giving
        // a capsule.
        if (radius * continuousCornerExtent <= halfSide) {
            appendContinuousRoundedRectangle(context, frame, radius);
        } else {
            appendCircularRoundedRectangle(context, frame, std::min(radius, halfSide));
        }
        return;
    }
    }
}

void setPaint(cairo_t* context, const Paint& paint, const Rect& frame)
{
    if (const auto* color = std::get_if<Color>(&paint)) {
        cairo_set_source_rgba(context, color->red, color->green, color->blue, color->alpha);
        return;
    }
    // Gradient points are fractions of the frame: with x at 10 and width 100, a start x of 0.5
    // lands at 60.
    const auto& gradient = std::get<LinearGradient>(paint);
    cairo_pattern_t* pattern = cairo_pattern_create_linear(
        frame.x + gradient.startPoint.x * frame.width,
        frame.y + gradient.startPoint.y * frame.height, frame.x + gradient.endPoint.x * frame.width,
        frame.y + gradient.endPoint.y * frame.height);
    const Color& start = gradient.startColor;
    const Color& end = gradient.endColor;
    cairo_pattern_add_color_stop_rgba(pattern, 0, start.red, start.green, start.blue, start.alpha);
    cairo_pattern_add_color_stop_rgba(pattern, 1, end.red, end.green, end.blue, end.alpha);
    cairo_set_source(context, pattern);
    // cairo_set_source takes its own reference, so the pattern lives on until the source is
    // replaced.
    cairo_pattern_destroy(pattern);
}

void fillShape(cairo_t* context, Shape shape, const Paint& paint, const Rect& frame)
{
    // Saving and restoring keeps the source and path changes from leaking to the caller, and the
    // new path drops any path already in the context.
    cairo_save(context);
    cairo_new_path(context);
    appendShapePath(context, shape, frame);
    setPaint(context, paint, frame);
    cairo_fill(context);
    cairo_restore(context);
}

void strokeShape(cairo_t* context, Shape shape, Color color, double lineWidth, const Rect& frame)
{
    if (lineWidth <= 0) {
        return;
    }
    cairo_save(context);
    cairo_new_path(context);
    appendShapePath(context, shape, frame);
    cairo_set_source_rgba(context, color.red, color.green, color.blue, color.alpha);
    cairo_set_line_width(context, lineWidth);
    cairo_stroke(context);
    cairo_restore(context);
}

} // namespace platform::ui
