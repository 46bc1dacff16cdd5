/*
 * Draws a fixed set of named symbols with Cairo paths instead of glyphs: a table maps each name to
 * a width-to-height ratio and a drawing function, and die-face names are recognised from their
 * text. drawSymbolInto scales a box one unit high into the frame, draws the symbol in opaque white
 * inside a group, then uses that group as the mask of the requested colour. Working in a group is
 * what lets drawings cut holes in their own earlier shapes with the CLEAR operator without erasing
 * the canvas underneath. Weight only widens strokes, through weightFactor, and symbolSize and
 * isKnownSymbol read the same table.
 */
#include "platform/draw/Symbols.h"

#include "CanvasAccess.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace platform::draw {

namespace {

constexpr double pi = std::numbers::pi;
// A symbol is a little taller than the font's size, as a glyph with its ascender is.
constexpr double heightPerPoint = 1.08;

// Every drawing works in a box one unit high and `aspect` units wide, y growing downwards.
struct SymbolDrawing {
    // The context of the symbol's group, with the unit-box transform already in place.
    cairo_t* context;
    // The box's width in units; a drawing that places shapes by it stays centred in wider or
    // narrower symbols.
    double aspect;
    double lineWidth; // in units, after the weight

    void fill() const { cairo_fill(context); }
    // Width, caps and joins are set on every call, so settings a drawing made directly beforehand,
    // as speaker and crownFill do, do not carry into later strokes.
    void stroke() const
    {
        cairo_set_line_width(context, lineWidth);
        cairo_set_line_cap(context, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(context, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(context);
    }
    // A closed subpath of its own, so it is not joined to the current point and its stroke has no
    // cap gap.
    void circle(double x, double y, double radius) const
    {
        cairo_new_sub_path(context);
        cairo_arc(context, x, y, radius, 0, 2 * pi);
        cairo_close_path(context);
    }
    // The unit circle is scaled into the ellipse, and restoring before any stroke keeps that scale
    // from distorting the line width.
    void ellipse(double x, double y, double radiusX, double radiusY) const
    {
        cairo_save(context);
        cairo_translate(context, x, y);
        cairo_scale(context, radiusX, radiusY);
        cairo_new_sub_path(context);
        cairo_arc(context, 0, 0, 1, 0, 2 * pi);
        cairo_restore(context);
    }
    // Each call starts its own subpath, so several lines can be stroked together without joining.
    void line(double x0, double y0, double x1, double y1) const
    {
        cairo_move_to(context, x0, y0);
        cairo_line_to(context, x1, y1);
    }
    void polygon(std::initializer_list<Point> points) const
    {
        bool first = true;
        for (const Point& point : points) {
            if (first) {
                cairo_move_to(context, point.x, point.y);
            } else {
                cairo_line_to(context, point.x, point.y);
            }
            first = false;
        }
        cairo_close_path(context);
    }
    // What follows cuts through what was drawn before, until `endCutting`.
    void beginCutting() const { cairo_set_operator(context, CAIRO_OPERATOR_CLEAR); }
    void endCutting() const { cairo_set_operator(context, CAIRO_OPERATOR_OVER); }
};

// Multiplies the base line width of 0.085 units: bold gives about 0.115.
double weightFactor(FontWeight weight)
{
    switch (weight) {
    case FontWeight::regular:
        return 1.0;
    case FontWeight::medium:
        return 1.1;
    case FontWeight::semibold:
        return 1.2;
    case FontWeight::bold:
        return 1.35;
    case FontWeight::heavy:
        return 1.5;
    case FontWeight::black:
        return 1.65;
    }
    return 1.0;
}

// A four-pointed star with concave sides.
void star(const SymbolDrawing& d, double x, double y, double radius)
{
    // Control points near the centre's axes pull each curve inwards, giving the four concave sides
    // between the points at top, right, bottom and left.
    const double near = radius * 0.12;
    const double far = radius * 0.38;
    cairo_t* c = d.context;
    cairo_move_to(c, x, y - radius);
    cairo_curve_to(c, x + near, y - far, x + far, y - near, x + radius, y);
    cairo_curve_to(c, x + far, y + near, x + near, y + far, x, y + radius);
    cairo_curve_to(c, x - near, y + far, x - far, y + near, x - radius, y);
    cairo_curve_to(c, x - far, y - near, x - near, y - far, x, y - radius);
    cairo_close_path(c);
}

// The three stars are filled together in one fill.
void sparkles(const SymbolDrawing& d)
{
    star(d, 0.40, 0.58, 0.40);
    star(d, 0.80, 0.20, 0.19);
    star(d, 0.85, 0.82, 0.13);
    d.fill();
}

void arrowUpArrowDownSquare(const SymbolDrawing& d)
{
    // Inset by half the line width so the outer edge of the stroke stays within the unit box; the
    // arrows' lines are stroked separately after it.
    const double inset = d.lineWidth / 2;
    appendPath(d.context, Path::shape(Shape::roundedRectangle(0.22),
                                      {inset, inset, 1 - 2 * inset, 1 - 2 * inset}));
    d.stroke();
    d.line(0.36, 0.74, 0.36, 0.27);
    d.line(0.22, 0.41, 0.36, 0.27);
    d.line(0.50, 0.41, 0.36, 0.27);
    d.line(0.64, 0.26, 0.64, 0.73);
    d.line(0.50, 0.59, 0.64, 0.73);
    d.line(0.78, 0.59, 0.64, 0.73);
    d.stroke();
}

void cameraAperture(const SymbolDrawing& d)
{
    // At the regular weight the rim's centre line lies at radius 0.4575.
    const double outer = 0.5 - d.lineWidth / 2;
    d.circle(0.5, 0.5, outer);
    d.stroke();
    // Six blades: each side of the inner hexagon runs on until it meets the rim.
    constexpr double inner = 0.19;
    for (int blade = 0; blade < 6; ++blade) {
        // Two neighbouring corners of a hexagon of radius `inner`; the blade runs along that side
        // from p0 outward until it reaches the rim.
        const double a0 = blade * pi / 3;
        const double a1 = a0 + pi / 3;
        const Point p0{inner * std::cos(a0), inner * std::sin(a0)};
        const Point p1{inner * std::cos(a1), inner * std::sin(a1)};
        const double dx = p1.x - p0.x;
        const double dy = p1.y - p0.y;
        const double length = std::hypot(dx, dy);
        const Point direction{dx / length, dy / length};
        // |p0 + t·direction| = outer, the positive root.
        const double b = p0.x * direction.x + p0.y * direction.y;
        // Squaring |p0 + t·direction| = outer gives t² + 2bt + (inner² − outer²) = 0, whose roots
        // are −b ± √(b² − (inner² − outer²)); since inner is less than outer the constant is
        // negative and taking the plus sign gives the root ahead of p0.
        const double t = -b + std::sqrt(b * b - (inner * inner - outer * outer));
        d.line(0.5 + p0.x, 0.5 + p0.y, 0.5 + p0.x + t * direction.x, 0.5 + p0.y + t * direction.y);
    }
    d.stroke();
}

void videoFill(const SymbolDrawing& d)
{
    // The body ends at 0.92 and the lens reaches 1.38, inside the 1.4-wide box of its table entry.
    appendPath(d.context, Path::shape(Shape::roundedRectangle(0.14), {0.0, 0.2, 0.92, 0.6}));
    d.fill();
    d.polygon({{1.0, 0.42}, {1.38, 0.22}, {1.38, 0.78}, {1.0, 0.58}});
    d.fill();
}

void gyroscope(const SymbolDrawing& d)
{
    d.circle(0.5, 0.5, 0.5 - d.lineWidth / 2);
    d.stroke();
    cairo_save(d.context);
    cairo_translate(d.context, 0.5, 0.5);
    // The ring is tilted and flattened to 0.36 of its height; restoring before the stroke keeps
    // the flattening from thinning the line, since Cairo strokes with the matrix current at the
    // time of stroking.
    cairo_rotate(d.context, -pi / 7);
    cairo_scale(d.context, 1, 0.36);
    cairo_new_sub_path(d.context);
    cairo_arc(d.context, 0, 0, 0.5 - d.lineWidth / 2, 0, 2 * pi);
    cairo_restore(d.context);
    d.stroke();
    d.circle(0.5, 0.5, 0.09);
    d.fill();
}

void globeFill(const SymbolDrawing& d)
{
    d.circle(0.5, 0.5, 0.5);
    d.fill();
    d.beginCutting();
    // The cut lines are stroked at 0.7 of the weight's width.
    d.ellipse(0.5, 0.5, 0.21, 0.5);
    d.line(0.5, 0.0, 0.5, 1.0);
    d.line(0.0, 0.5, 1.0, 0.5);
    d.line(0.1, 0.26, 0.9, 0.26);
    d.line(0.1, 0.74, 0.9, 0.74);
    // The copy shares the context and changes only the width its stroke uses.
    SymbolDrawing thin = d;
    thin.lineWidth = d.lineWidth * 0.7;
    thin.stroke();
    d.endCutting();
}

// A head above rounded shoulders, `width` wide at the shoulders, standing on `bottom`.
void person(const SymbolDrawing& d, double x, double width, double bottom, double headRadius)
{
    // The shoulders begin 0.62 of the width above the bottom and the head sits 1.25 radii above
    // them: for personFill, width 0.8 on bottom 0.97 gives shoulders at 0.474 and the head's
    // centre at 0.224.
    const double shoulderTop = bottom - width * 0.62;
    d.circle(x, shoulderTop - headRadius * 1.25, headRadius);
    cairo_t* c = d.context;
    const double half = width / 2;
    cairo_new_sub_path(c);
    cairo_move_to(c, x - half, bottom - 0.05);
    cairo_curve_to(c, x - half, shoulderTop + 0.02, x - half * 0.6, shoulderTop, x, shoulderTop);
    cairo_curve_to(c, x + half * 0.6, shoulderTop, x + half, shoulderTop + 0.02, x + half,
                   bottom - 0.05);
    // The bottom corners are rounded by a fixed 0.05 to 0.06 units, whatever the person's size.
    cairo_curve_to(c, x + half, bottom, x + half - 0.05, bottom, x + half - 0.06, bottom);
    cairo_line_to(c, x - half + 0.06, bottom);
    cairo_curve_to(c, x - half + 0.05, bottom, x - half, bottom, x - half, bottom - 0.05);
    cairo_close_path(c);
}

// A person in front of what was drawn before, a gap around it separating the two.
void personInFront(const SymbolDrawing& d, double x, double width, double bottom, double headRadius)
{
    // The person's shape and a 0.14-wide stroke around it are cleared first, leaving 0.07 units of
    // gap on each side, and the person is then filled into the cleared space.
    d.beginCutting();
    person(d, x, width, bottom, headRadius);
    cairo_set_line_width(d.context, 0.14);
    // fill_preserve keeps the path so the same outline can also be stroked.
    cairo_fill_preserve(d.context);
    cairo_stroke(d.context);
    d.endCutting();
    person(d, x, width, bottom, headRadius);
    d.fill();
}

void twoPeople(const SymbolDrawing& d, double offset)
{
    // The person behind is drawn first, so the front one's gap cuts into it.
    person(d, offset + 0.98, 0.62, 0.86, 0.15);
    d.fill();
    personInFront(d, offset + 0.50, 0.80, 0.94, 0.19);
}

void personTwoFill(const SymbolDrawing& d)
{
    twoPeople(d, 0);
}

void speaker(const SymbolDrawing& d)
{
    // Filling and then stroking at 0.06 with round joins rounds the corners and grows the shape by
    // 0.03 on each side.
    d.polygon({{0.02, 0.34}, {0.2, 0.34}, {0.5, 0.08}, {0.5, 0.92}, {0.2, 0.66}, {0.02, 0.66}});
    cairo_set_line_width(d.context, 0.06);
    cairo_set_line_join(d.context, CAIRO_LINE_JOIN_ROUND);
    cairo_fill_preserve(d.context);
    cairo_stroke(d.context);
}

void speakerWaveFill(const SymbolDrawing& d)
{
    speaker(d);
    cairo_new_sub_path(d.context);
    // The waves are arcs 45 degrees either side of the speaker's right edge at x 0.5.
    cairo_arc(d.context, 0.5, 0.5, 0.26, -pi / 4, pi / 4);
    d.stroke();
    cairo_new_sub_path(d.context);
    cairo_arc(d.context, 0.5, 0.5, 0.52, -pi / 4, pi / 4);
    d.stroke();
}

// A line through `points` over what was drawn before, with a gap along both its sides.
void strokeInFront(const SymbolDrawing& d, std::initializer_list<Point> points)
{
    // The path is traced twice because the cutting stroke uses it up.
    const auto trace = [&] {
        // With no current point, the first line_to only moves there.
        cairo_new_sub_path(d.context);
        for (const Point& point : points) {
            cairo_line_to(d.context, point.x, point.y);
        }
    };
    d.beginCutting();
    trace();
    SymbolDrawing gap = d;
    // A stroke 2.6 times the line's width clears 0.8 widths on each side beyond the line drawn
    // afterwards.
    gap.lineWidth = d.lineWidth * 2.6;
    gap.stroke();
    d.endCutting();
    trace();
    d.stroke();
}

void slash(const SymbolDrawing& d, Point from, Point to)
{
    strokeInFront(d, {from, to});
}

void speakerSlashFill(const SymbolDrawing& d)
{
    speaker(d);
    slash(d, {0.06, 0.04}, {0.92, 0.96});
}

void personFill(const SymbolDrawing& d)
{
    person(d, d.aspect / 2, 0.8, 0.97, 0.2);
    d.fill();
}

void personFillCheckmark(const SymbolDrawing& d)
{
    person(d, 0.42, 0.8, 0.97, 0.2);
    d.fill();
    SymbolDrawing tick = d;
    // The tick is at least 0.11 wide and ends 0.07 from the right of the 1.3-wide box.
    tick.lineWidth = std::max(d.lineWidth, 0.11);
    strokeInFront(tick, {{0.84, 0.73}, {0.99, 0.88}, {d.aspect - 0.07, 0.56}});
}

// A filled disc with `cut` taken out of it in the drawing's own line width or wider.
void discWithCut(const SymbolDrawing& d, void (*cut)(const SymbolDrawing&))
{
    // The cut uses the drawing's width or 0.1, whichever is wider: 0.1 at the regular weight,
    // about 0.14 at black.
    d.circle(0.5, 0.5, 0.5);
    d.fill();
    d.beginCutting();
    SymbolDrawing cutting = d;
    cutting.lineWidth = std::max(d.lineWidth, 0.1);
    cut(cutting);
    d.endCutting();
}

void minusCircleFill(const SymbolDrawing& d)
{
    discWithCut(d, [](const SymbolDrawing& cut) {
        cut.line(0.27, 0.5, 0.73, 0.5);
        cut.stroke();
    });
}

void plusCircleFill(const SymbolDrawing& d)
{
    discWithCut(d, [](const SymbolDrawing& cut) {
        cut.line(0.27, 0.5, 0.73, 0.5);
        cut.line(0.5, 0.27, 0.5, 0.73);
        cut.stroke();
    });
}

void chevronRightCircleFill(const SymbolDrawing& d)
{
    discWithCut(d, [](const SymbolDrawing& cut) {
        // An open path stroked with a round join at its point.
        cairo_move_to(cut.context, 0.42, 0.27);
        cairo_line_to(cut.context, 0.64, 0.5);
        cairo_line_to(cut.context, 0.42, 0.73);
        cut.stroke();
    });
}

void personCropCircleFill(const SymbolDrawing& d)
{
    discWithCut(d, [](const SymbolDrawing& cut) {
        cut.circle(0.5, 0.38, 0.17);
        cut.fill();
        // The shoulders run out to a thin rim left at the bottom of the disc.
        cairo_save(cut.context);
        // The clip keeps the shoulders within radius 0.43, leaving a rim of 0.07 around them;
        // restoring removes the clip again.
        cut.circle(0.5, 0.5, 0.43);
        cairo_clip(cut.context);
        cut.ellipse(0.5, 0.98, 0.36, 0.3);
        cut.fill();
        cairo_restore(cut.context);
    });
}

void boltCircleFill(const SymbolDrawing& d)
{
    discWithCut(d, [](const SymbolDrawing& cut) {
        cut.polygon(
            {{0.6, 0.13}, {0.3, 0.56}, {0.48, 0.56}, {0.4, 0.87}, {0.7, 0.44}, {0.52, 0.44}});
        cut.fill();
    });
}

// Five bars, short to tallest and back, narrower than the cut's usual line so that the gaps
// between them stay open at small sizes.
void waveformCircleFill(const SymbolDrawing& d)
{
    discWithCut(d, [](const SymbolDrawing& cut) {
        constexpr std::array<double, 5> halfHeights{0.07, 0.16, 0.24, 0.16, 0.07};
        constexpr double spacing = 0.14;
        for (std::size_t bar = 0; bar < halfHeights.size(); ++bar) {
            // Places the bars at 0.22, 0.36, 0.5, 0.64 and 0.78.
            const double x = 0.5 + (static_cast<double>(bar) - 2) * spacing;
            cut.line(x, 0.5 - halfHeights[bar], x, 0.5 + halfHeights[bar]);
        }
        SymbolDrawing bars = cut;
        bars.lineWidth = 0.08;
        bars.stroke();
    });
}

// Three bumps on a flat base, the middle one the largest.
void icloudFill(const SymbolDrawing& d)
{
    constexpr double base = 0.86;
    constexpr double left = 0.26;
    constexpr double leftRadius = 0.22;
    // For the 1.44-wide box this puts the right bump's centre at 1.14.
    const double right = d.aspect - 0.3;
    constexpr double rightRadius = 0.26;
    d.circle(left, base - leftRadius, leftRadius);
    d.circle(0.7, 0.48, 0.34);
    d.circle(right, base - rightRadius, rightRadius);
    // The rectangle fills in between the bumps' centres; Cairo draws arcs and rectangles turning
    // the same way, so the default nonzero fill joins the overlaps instead of leaving holes.
    cairo_rectangle(d.context, left, 0.5, right - left, base - 0.5);
    d.fill();
}

void recordCircle(const SymbolDrawing& d)
{
    // The ring is inset by half its line width to stay within the unit box.
    d.circle(0.5, 0.5, 0.5 - d.lineWidth / 2);
    d.stroke();
    d.circle(0.5, 0.5, 0.28);
    d.fill();
}

void squareOnCircle(const SymbolDrawing& d)
{
    // The circle reaches to the box's right and bottom edges at 1.0.
    d.circle(0.62, 0.62, 0.38 - d.lineWidth / 2);
    d.stroke();
    // The square stands in front: the circle's line stops short of its edge.
    const Rect square{0.04, 0.04, 0.56, 0.56};
    d.beginCutting();
    appendPath(d.context, Path::shape(Shape::roundedRectangle(0.1), square));
    SymbolDrawing gap = d;
    gap.lineWidth = d.lineWidth * 3;
    cairo_fill_preserve(d.context);
    // Filled and stroked at three times the width, the cleared area reaches 1.5 widths beyond the
    // square's edge; the square's own outline covers half a width of that, leaving a gap of one
    // width.
    gap.stroke();
    d.endCutting();
    appendPath(d.context, Path::shape(Shape::roundedRectangle(0.1), square));
    d.stroke();
}

void video(const SymbolDrawing& d)
{
    const double inset = d.lineWidth / 2;
    // The body's stroke is inset by half the line width so it stays within the body's area.
    appendPath(d.context, Path::shape(Shape::roundedRectangle(0.14),
                                      {inset, 0.2 + inset, 0.92 - 2 * inset, 0.6 - 2 * inset}));
    d.stroke();
    d.polygon({{1.0, 0.42}, {1.36, 0.24}, {1.36, 0.76}, {1.0, 0.58}});
    d.stroke();
}

void personAndBackgroundDotted(const SymbolDrawing& d)
{
    const double inset = d.lineWidth / 2;
    appendPath(d.context, Path::shape(Shape::roundedRectangle(0.16),
                                      {inset, inset, d.aspect - 2 * inset, 1 - 2 * inset}));
    // Round dots: dashes of no length with round caps.
    const std::array<double, 2> dots{0.0, d.lineWidth * 2.2};
    cairo_set_dash(d.context, dots.data(), static_cast<int>(dots.size()), 0);
    d.stroke();
    cairo_set_dash(d.context, nullptr, 0, 0);
    personInFront(d, d.aspect / 2, 0.62, 0.9, 0.15);
}

// A microphone standing in a box `width` wide from `left`.
void microphone(const SymbolDrawing& d, double left, double width)
{
    const double centre = left + width / 2;
    // A capsule 0.3 wide and 0.6 tall; the arc from 0 to π runs through the bottom in y-down
    // coordinates, forming the cradle below it.
    appendPath(d.context, Path::shape(Shape::capsule(), {centre - 0.15, 0.0, 0.3, 0.6}));
    d.fill();
    cairo_new_sub_path(d.context);
    cairo_arc(d.context, centre, 0.42, 0.26, 0, pi);
    d.line(centre, 0.68, centre, 0.92);
    d.line(centre - 0.16, 0.92, centre + 0.16, 0.92);
    d.stroke();
}

void micFill(const SymbolDrawing& d)
{
    // In the 0.72-wide box this centres the microphone at 0.36.
    microphone(d, 0, d.aspect);
}

void micSlashFill(const SymbolDrawing& d)
{
    microphone(d, 0, d.aspect);
    // The slash runs corner to corner, its gap cutting through the microphone drawn before it.
    slash(d, {0.06, 0.06}, {d.aspect - 0.06, 0.94});
}

void sparklesTvFill(const SymbolDrawing& d)
{
    // The screen spans the full width, with the stand centred under it.
    appendPath(d.context, Path::shape(Shape::roundedRectangle(0.14), {0.0, 0.06, d.aspect, 0.74}));
    d.fill();
    appendPath(d.context,
               Path::shape(Shape::roundedRectangle(0.03), {d.aspect / 2 - 0.22, 0.86, 0.44, 0.08}));
    d.fill();
    // The stars are cut out of the screen, not drawn on it.
    d.beginCutting();
    star(d, 0.5, 0.46, 0.24);
    star(d, 0.86, 0.26, 0.11);
    star(d, 0.88, 0.62, 0.08);
    d.fill();
    d.endCutting();
}

void flameFill(const SymbolDrawing& d)
{
    const double x = d.aspect / 2;
    cairo_t* c = d.context;
    // The outer flame is drawn from its bottom centre, up its left side to a tip left of centre,
    // and down its right side.
    cairo_move_to(c, x, 1.0);
    cairo_curve_to(c, x - 0.38, 1.0, x - 0.44, 0.62, x - 0.26, 0.42);
    cairo_curve_to(c, x - 0.14, 0.3, x - 0.06, 0.18, x - 0.03, 0.0);
    cairo_curve_to(c, x + 0.2, 0.16, x + 0.4, 0.38, x + 0.4, 0.64);
    cairo_curve_to(c, x + 0.4, 0.86, x + 0.22, 1.0, x, 1.0);
    cairo_close_path(c);
    d.fill();
    // The flame's hotter heart, left open.
    d.beginCutting();
    cairo_move_to(c, x, 0.92);
    cairo_curve_to(c, x - 0.16, 0.92, x - 0.2, 0.76, x - 0.1, 0.62);
    cairo_curve_to(c, x - 0.04, 0.7, x + 0.04, 0.66, x + 0.06, 0.54);
    cairo_curve_to(c, x + 0.18, 0.66, x + 0.18, 0.92, x, 0.92);
    cairo_close_path(c);
    d.fill();
    d.endCutting();
}

void scope(const SymbolDrawing& d)
{
    // The ring and the four ticks are stroked together, the ticks stopping 0.06 units short of it.
    d.circle(0.5, 0.5, 0.36);
    d.line(0.5, 0.0, 0.5, 0.3);
    d.line(0.5, 0.7, 0.5, 1.0);
    d.line(0.0, 0.5, 0.3, 0.5);
    d.line(0.7, 0.5, 1.0, 0.5);
    d.stroke();
    d.circle(0.5, 0.5, 0.06);
    d.fill();
}

void dieFaceFill(const SymbolDrawing& d, int face)
{
    appendPath(d.context, Path::shape(Shape::roundedRectangle(0.2), {0.03, 0.03, 0.94, 0.94}));
    d.fill();
    constexpr double low = 0.28;
    constexpr double mid = 0.5;
    constexpr double high = 0.72;
    // Odd faces have the centre pip, faces from 2 add one diagonal, from 4 the other, and 6 adds
    // the middle row's two: face 5 gives the centre and the four corners.
    std::vector<Point> pips;
    if (face % 2 == 1) {
        pips.push_back({mid, mid});
    }
    if (face >= 2) {
        pips.push_back({high, low});
        pips.push_back({low, high});
    }
    if (face >= 4) {
        pips.push_back({low, low});
        pips.push_back({high, high});
    }
    if (face == 6) {
        pips.push_back({low, mid});
        pips.push_back({high, mid});
    }
    d.beginCutting();
    for (const Point& pip : pips) {
        d.circle(pip.x, pip.y, 0.085);
    }
    d.fill();
    d.endCutting();
}

void crownFill(const SymbolDrawing& d)
{
    // The crown's outline, whose side points reach 0.05 and 1.2 within the 1.25-wide box.
    d.polygon({{0.14, 0.74},
               {0.05, 0.26},
               {0.38, 0.5},
               {0.625, 0.12},
               {0.87, 0.5},
               {1.2, 0.26},
               {1.11, 0.74}});
    // A 0.05-wide stroke with round joins rounds the crown's points and corners.
    cairo_set_line_width(d.context, 0.05);
    cairo_set_line_join(d.context, CAIRO_LINE_JOIN_ROUND);
    cairo_fill_preserve(d.context);
    cairo_stroke(d.context);
    d.circle(0.05, 0.22, 0.07);
    d.circle(0.625, 0.08, 0.07);
    d.circle(1.2, 0.22, 0.07);
    d.fill();
    appendPath(d.context, Path::shape(Shape::roundedRectangle(0.04), {0.14, 0.8, 0.97, 0.14}));
    d.fill();
}

void arrowClockwiseCircleFill(const SymbolDrawing& d)
{
    d.circle(0.5, 0.5, 0.5);
    d.fill();
    d.beginCutting();
    constexpr double radius = 0.25;
    // The gap sits just right of the top, where the head points into it.
    const double start = -pi / 2 + 1.0;
    const double end = -pi / 2 + 2 * pi - 0.2;
    cairo_new_sub_path(d.context);
    cairo_arc(d.context, 0.5, 0.5, radius, start, end);
    SymbolDrawing arc = d;
    arc.lineWidth = 0.1;
    arc.stroke();
    // `along` is the arc's direction at its end and `across` points out from the centre, so the
    // head's tip lies 0.2 units ahead and its base is 0.3 units wide across the ring.
    const Point tip{0.5 + radius * std::cos(end), 0.5 + radius * std::sin(end)};
    const Point along{-std::sin(end), std::cos(end)};
    const Point across{std::cos(end), std::sin(end)};
    d.polygon({{tip.x + along.x * 0.2, tip.y + along.y * 0.2},
               {tip.x + across.x * 0.15, tip.y + across.y * 0.15},
               {tip.x - across.x * 0.15, tip.y - across.y * 0.15}});
    d.fill();
    d.endCutting();
}

// Sound waves on both sides of a centre, opening outwards.
void sideWaves(const SymbolDrawing& d, double x, double y, std::initializer_list<double> radii)
{
    // Each arc spans π/5 either side of straight right or straight left, and each is stroked on
    // its own.
    for (const double radius : radii) {
        cairo_new_sub_path(d.context);
        cairo_arc(d.context, x, y, radius, -pi / 5, pi / 5);
        d.stroke();
        cairo_new_sub_path(d.context);
        cairo_arc(d.context, x, y, radius, pi - pi / 5, pi + pi / 5);
        d.stroke();
    }
}

void personTwoWaveTwoFill(const SymbolDrawing& d)
{
    cairo_save(d.context);
    // The people are drawn at 0.78 of their size, their gap stroke shrinking with them, while the
    // waves after the restore are drawn at full size.
    cairo_translate(d.context, 0.23, 0.12);
    cairo_scale(d.context, 0.78, 0.78);
    twoPeople(d, 0);
    cairo_restore(d.context);
    sideWaves(d, 0.82, 0.55, {0.62, 0.8});
}

void sharePlay(const SymbolDrawing& d)
{
    person(d, 0.65, 0.46, 0.92, 0.14);
    d.fill();
    // The waves are centred about the person's head height.
    sideWaves(d, 0.65, 0.42, {0.34, 0.56});
}

void playCircleFill(const SymbolDrawing& d)
{
    d.circle(0.5, 0.5, 0.5);
    d.fill();
    d.beginCutting();
    // The triangle is cut out of the disc, pointing right.
    d.polygon({{0.39, 0.28}, {0.74, 0.5}, {0.39, 0.72}});
    d.fill();
    d.endCutting();
}

std::optional<int> dieFace(std::string_view name)
{
    constexpr std::string_view prefix = "die.face.";
    constexpr std::string_view suffix = ".fill";
    // The name must be exactly the prefix, one character and the suffix: "die.face.3.fill" gives
    // 3, while "die.face.7.fill" and "die.face.10.fill" give nothing.
    if (name.size() != prefix.size() + 1 + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return std::nullopt;
    }
    const char digit = name[prefix.size()];
    if (digit < '1' || digit > '6') {
        return std::nullopt;
    }
    return digit - '0';
}

using Drawing = void (*)(const SymbolDrawing&);

struct SymbolEntry {
    std::string_view name;
    double aspect;
    Drawing draw;
};

// Searched in order by exact name; die faces are not listed and draw in a square box.
constexpr std::array<SymbolEntry, 32> symbols{{
    {"sparkles", 1.0, sparkles},
    {"arrow.up.arrow.down.square", 1.0, arrowUpArrowDownSquare},
    {"camera.aperture", 1.0, cameraAperture},
    {"video.fill", 1.4, videoFill},
    {"gyroscope", 1.0, gyroscope},
    {"globe.americas.fill", 1.0, globeFill},
    {"person.2.fill", 1.5, personTwoFill},
    {"person.fill", 0.9, personFill},
    {"person.fill.checkmark", 1.3, personFillCheckmark},
    {"speaker.wave.2.fill", 1.2, speakerWaveFill},
    {"speaker.slash.fill", 1.0, speakerSlashFill},
    {"crown.fill", 1.25, crownFill},
    {"arrow.clockwise.circle.fill", 1.0, arrowClockwiseCircleFill},
    {"person.2.wave.2.fill", 1.65, personTwoWaveTwoFill},
    {"shareplay", 1.3, sharePlay},
    {"play.circle.fill", 1.0, playCircleFill},
    {"person.crop.circle.fill", 1.0, personCropCircleFill},
    {"minus.circle.fill", 1.0, minusCircleFill},
    {"plus.circle.fill", 1.0, plusCircleFill},
    {"chevron.right.circle.fill", 1.0, chevronRightCircleFill},
    {"record.circle", 1.0, recordCircle},
    {"square.on.circle", 1.0, squareOnCircle},
    {"video", 1.4, video},
    {"person.and.background.dotted", 1.3, personAndBackgroundDotted},
    {"mic.fill", 0.72, micFill},
    {"mic.slash.fill", 0.9, micSlashFill},
    {"sparkles.tv.fill", 1.2, sparklesTvFill},
    {"flame.fill", 0.85, flameFill},
    {"scope", 1.0, scope},
    {"bolt.circle.fill", 1.0, boltCircleFill},
    {"waveform.circle.fill", 1.0, waveformCircleFill},
    {"icloud.fill", 1.44, icloudFill},
}};

const SymbolEntry* findSymbol(std::string_view name)
{
    const auto found = std::find_if(symbols.begin(), symbols.end(),
                                    [&](const SymbolEntry& entry) { return entry.name == name; });
    // Null when no entry has the name.
    return found == symbols.end() ? nullptr : &*found;
}

} // namespace

bool isKnownSymbol(std::string_view name)
{
    return findSymbol(name) != nullptr || dieFace(name).has_value();
}

// A name with no table entry, a die face or unknown, gets a square: at font size 20, "video" is
// 30.24 × 21.6 and an unknown name 21.6 × 21.6.
Size symbolSize(std::string_view name, const Font& font)
{
    const double height = font.size * heightPerPoint;
    const SymbolEntry* entry = findSymbol(name);
    return {height * (entry ? entry->aspect : 1.0), height};
}

void drawSymbolInto(cairo_t* context, std::string_view name, const Rect& frame, const Color& color,
                    FontWeight weight)
{
    const SymbolEntry* entry = findSymbol(name);
    const std::optional<int> face = dieFace(name);
    // Unknown names and frames with no area draw nothing.
    if ((!entry && !face) || frame.width <= 0 || frame.height <= 0) {
        return;
    }
    const double aspect = entry ? entry->aspect : 1.0;
    // The drawing is scaled to the frame's height and centred across its width.
    const double unit = std::min(frame.height, frame.width / aspect);
    cairo_save(context);
    cairo_translate(context, frame.center().x - unit * aspect / 2, frame.center().y - unit / 2);
    cairo_scale(context, unit, unit);
    // The group is as large as the clip: without one it would span the whole canvas, and the
    // mask below would be laid over every pixel of it. Strokes reach past the unit box by half
    // their width, far less than this margin, so the clip never cuts the drawing.
    constexpr double clipMargin = 0.5;
    cairo_new_path(context);
    cairo_rectangle(context, -clipMargin, -clipMargin, aspect + 2 * clipMargin, 1 + 2 * clipMargin);
    cairo_clip(context);
    // Everything drawn up to the pop goes into the group, so CLEAR in the drawings only cuts the
    // symbol's own shapes.
    cairo_push_group(context);
    cairo_set_source_rgba(context, 1, 1, 1, 1);
    // The line width is in units, so at unit 20 the regular weight strokes 1.7 device units wide.
    const SymbolDrawing drawing{context, aspect, 0.085 * weightFactor(weight)};
    // Drops any path left in the context so it does not end up in the symbol.
    cairo_new_path(context);
    if (face) {
        dieFaceFill(drawing, *face);
    } else {
        entry->draw(drawing);
    }
    // The white drawing becomes the mask of the symbol's colour.
    cairo_pattern_t* mask = cairo_pop_group(context);
    cairo_set_source_rgba(context, color.red, color.green, color.blue, color.alpha);
    // Only the group's alpha counts, so the colour shows where the white drawing is, scaled by the
    // colour's own alpha.
    cairo_mask(context, mask);
    cairo_pattern_destroy(mask);
    // Removes the transform and the clip.
    cairo_restore(context);
}

} // namespace platform::draw
