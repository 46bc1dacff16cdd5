/*
 * Replays the recorded elements of a Path as Cairo path calls on a context, and turns a Paint into
 * the context's source. Most elements map one to one onto a Cairo call; an ellipse is built as a
 * unit circle under a temporary scale. Both are called by the drawing layer's canvas code with a
 * context it already holds.
 */
#include "CanvasAccess.h"

#include "platform/core/Overloaded.h"

#include <cmath>
#include <numbers>
#include <variant>

namespace platform::draw {

namespace {

// Draws a unit circle under a transform that moves it to the bounds' centre and stretches it to
// their half-width and half-height.
void appendEllipse(cairo_t* context, const Rect& bounds)
{
    // A flat or unbounded ellipse would leave the context's transformation singular.
    if (!(bounds.width > 0) || !(bounds.height > 0) || !std::isfinite(bounds.width) ||
        !std::isfinite(bounds.height)) {
        // Such bounds add nothing to the path instead of drawing a degenerate shape.
        return;
    }
    // Cairo stores each path point in device space as it is added, so restoring the matrix keeps
    // the ellipse where it was drawn while the later elements use the caller's transform again.
    cairo_save(context);
    cairo_translate(context, bounds.x + bounds.width / 2, bounds.y + bounds.height / 2);
    cairo_scale(context, bounds.width / 2, bounds.height / 2);
    // Without this, Cairo's arc would begin with a line from the current point left by an earlier
    // element.
    cairo_new_sub_path(context);
    cairo_arc(context, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(context);
    cairo_restore(context);
}

} // namespace

// Elements are replayed in order onto whatever path the context already has; the path is only
// added, never filled or stroked. Cairo's arc draws a line from the current point to the arc's
// start when there is one, which is how consecutive corner arcs turn into a rounded rectangle's
// sides.
void appendPath(cairo_t* context, const Path& path)
{
    for (const Path::Element& element : path.elements()) {
        std::visit(
            Overloaded{
                [&](const Path::MoveTo& move) {
                    cairo_move_to(context, move.point.x, move.point.y);
                },
                [&](const Path::LineTo& line) {
                    cairo_line_to(context, line.point.x, line.point.y);
                },
                [&](const Path::CurveTo& curve) {
                    cairo_curve_to(context, curve.firstControl.x, curve.firstControl.y,
                                   curve.secondControl.x, curve.secondControl.y, curve.end.x,
                                   curve.end.y);
                },
                [&](const Path::Arc& arc) {
                    cairo_arc(context, arc.centre.x, arc.centre.y, arc.radius, arc.startAngle,
                              arc.endAngle);
                },
                [&](const Path::Close&) { cairo_close_path(context); },
                [&](const Path::NewSubpath&) { cairo_new_sub_path(context); },
                [&](const Path::Rectangle& rectangle) {
                    const Rect& rect = rectangle.rect;
                    cairo_rectangle(context, rect.x, rect.y, rect.width, rect.height);
                },
                [&](const Path::Ellipse& ellipse) { appendEllipse(context, ellipse.bounds); },
            },
            element);
    }
}

void setPaint(cairo_t* context, const Paint& paint, const Rect& frame)
{
    if (const auto* color = std::get_if<Color>(&paint)) {
        cairo_set_source_rgba(context, color->red, color->green, color->blue, color->alpha);
        return;
    }
    // A paint that is not a colour is taken to be a linear gradient.
    const auto& gradient = std::get<LinearGradient>(paint);
    // The gradient's points are fractions of the frame: with frame x 10 and width 200, a start x
    // of 0.5 lands at 110 in the context's coordinates.
    cairo_pattern_t* pattern = cairo_pattern_create_linear(
        frame.x + gradient.startPoint.x * frame.width,
        frame.y + gradient.startPoint.y * frame.height, frame.x + gradient.endPoint.x * frame.width,
        frame.y + gradient.endPoint.y * frame.height);
    const Color& start = gradient.startColor;
    const Color& end = gradient.endColor;
    cairo_pattern_add_color_stop_rgba(pattern, 0, start.red, start.green, start.blue, start.alpha);
    cairo_pattern_add_color_stop_rgba(pattern, 1, end.red, end.green, end.blue, end.alpha);
    cairo_set_source(context, pattern);
    // The context holds its own reference to the pattern once it is set, so releasing this one
    // does not free the source in use.
    cairo_pattern_destroy(pattern);
}

} // namespace platform::draw
