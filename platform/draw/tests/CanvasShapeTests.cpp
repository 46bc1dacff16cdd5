/*
 * Pixel tests of Canvas drawing. Each test draws on a small fresh canvas and reads bytes back
 * through alphaAt and redAt, which take four bytes per pixel, red at offset 2 and alpha at offset
 * 3, rows bytesPerRow apart. They check covered area and antialiasing, corner shapes, gradients,
 * strokes, layers, state restoring, degenerate transforms, shadows, and that a layer held to its
 * content draws the same pixels as one spanning the canvas.
 */
#include "platform/draw/Canvas.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using namespace platform::draw;

namespace {

// No bounds check: x and y must lie inside the canvas. Pixel (39, 31) on a 40 by 32 canvas is at
// 31 * bytesPerRow + 156 + 3.
int alphaAt(const Canvas& canvas, std::uint32_t x, std::uint32_t y)
{
    return canvas.pixels()[std::size_t{y} * canvas.bytesPerRow() + std::size_t{x} * 4 + 3];
}

int redAt(const Canvas& canvas, std::uint32_t x, std::uint32_t y)
{
    return canvas.pixels()[std::size_t{y} * canvas.bytesPerRow() + std::size_t{x} * 4 + 2];
}

// The covered area in pixels: the sum of every pixel's alpha over 255.
double coveredArea(const Canvas& canvas)
{
    double sum = 0;
    for (std::uint32_t y = 0; y < canvas.height(); ++y) {
        for (std::uint32_t x = 0; x < canvas.width(); ++x) {
            sum += alphaAt(canvas, x, y) / 255.0;
        }
    }
    return sum;
}

// Colour components are red, green, blue and alpha in 0..1.
constexpr Color opaqueRed{1, 0, 0, 1};

} // namespace

// Expected areas: the rectangle 20.5 by 10 is 205, its last half column antialiased; the ellipse
// with semi-axes 15 and 10 is about 471; 30 by 20 with four radius-6 corners each losing 36 - 9π
// is 600 - (4 - π)·36; π·100 is a circle of diameter 20, the frame's shorter side, with pixel (8,
// 14) left of it. Areas must match within 1 percent.
TEST(CanvasShapes, FillTheirAreaAntialiasedAndNothingBeyond)
{
    struct Case {
        const char* name;
        std::function<void(Canvas&)> draw;
        double area;
        // A pixel the shape leaves empty although its bounding box holds it.
        std::uint32_t emptyX, emptyY;
    };
    const double pi = std::numbers::pi;
    const Case cases[] = {
        {"rectangle",
         [](Canvas& c) {
             c.fillRectangle({4, 6, 20.5, 10}, opaqueRed);
         },
         205, 3, 6},
        {"ellipse",
         [](Canvas& c) {
             c.fillEllipse({4, 4, 30, 20}, opaqueRed);
         },
         pi * 15 * 10, 4, 4},
        {"circular corners",
         [](Canvas& c) {
             c.fillRoundedRectangle({4, 4, 30, 20}, 6, CornerStyle::circular, opaqueRed);
         },
         30 * 20 - (4 - pi) * 36, 4, 4},
        {"circle shape",
         [](Canvas& c) {
             c.fillShape(Shape::circle(), opaqueRed, {4, 4, 30, 20});
         },
         pi * 100, 8, 14},
    };
    for (const Case& shape : cases) {
        Canvas canvas(40, 32);
        shape.draw(canvas);
        EXPECT_NEAR(coveredArea(canvas), shape.area, shape.area * 0.01) << shape.name;
        EXPECT_EQ(alphaAt(canvas, shape.emptyX, shape.emptyY), 0) << shape.name;
        // The far corner stays empty for every shape.
        EXPECT_EQ(alphaAt(canvas, 39, 31), 0) << shape.name;
    }
}

TEST(CanvasShapes, ContinuousCornersBendEarlierThanCircularOnes)
{
    Canvas circular(40, 40);
    // At x = 11 a radius-10 circular corner has already joined the top edge, so that pixel is
    // fully covered.
    circular.fillRoundedRectangle({0, 0, 40, 40}, 10, CornerStyle::circular, opaqueRed);
    Canvas continuous(40, 40);
    continuous.fillRoundedRectangle({0, 0, 40, 40}, 10, CornerStyle::continuous, opaqueRed);
    // Just past where a circular corner has met the edge, a continuous one is still curving.
    EXPECT_EQ(alphaAt(circular, 11, 0), 255);
    EXPECT_LT(alphaAt(continuous, 11, 0), 255);
    EXPECT_LT(coveredArea(continuous), coveredArea(circular));
}

TEST(CanvasShapes, GradientsRunAcrossTheirFrameAndStrokesLayTheirColourOnce)
{
    Canvas canvas(100, 40);
    canvas.fillRectangle({0, 0, 100, 10},
                         LinearGradient{opaqueRed, {0, 0, 1, 1}, {0, 0.5}, {1, 0.5}});
    EXPECT_GT(redAt(canvas, 0, 5), 250);
    EXPECT_NEAR(redAt(canvas, 50, 5), 128, 3);
    EXPECT_LT(redAt(canvas, 99, 5), 5);

    // Two crossing lines in one stroke: the crossing is as translucent as either line.
    const Path cross = Path().moveTo({10, 30}).lineTo({50, 30}).moveTo({30, 15}).lineTo({30, 39});
    canvas.strokePath(cross, {0, 0, 1, 0.5}, 4);
    // One stroke over both lines leaves alpha 128 at the crossing; laying the half-transparent
    // blue twice would give about 191 there.
    EXPECT_EQ(alphaAt(canvas, 30, 30), alphaAt(canvas, 15, 30));
    EXPECT_EQ(alphaAt(canvas, 15, 30), 128);
    // Butt ends stop at the line's end.
    EXPECT_EQ(alphaAt(canvas, 51, 30), 0);
}

TEST(CanvasShapes, ALayerIsLaidOnAsOnePictureAndStateIsRestored)
{
    Canvas canvas(40, 20);
    canvas.drawTransparencyLayer(0.5, [](Canvas& layer) {
        layer.fillRectangle({0, 0, 30, 20}, opaqueRed);
        layer.fillRectangle({10, 0, 30, 20}, opaqueRed);
    });
    // The two opaque rectangles overlap from x = 10 to 30; the overlap at 20 shows the same 128 as
    // x = 5, so the layer is composited once at 0.5.
    EXPECT_EQ(alphaAt(canvas, 5, 5), 128);
    EXPECT_EQ(alphaAt(canvas, 20, 5), 128);

    Canvas moved(40, 20);
    moved.saveState();
    moved.translate(20, 0);
    moved.clip(Path::rectangle({0, 0, 10, 10}));
    moved.fillRectangle({0, 0, 20, 20}, opaqueRed);
    // After restoring, the translation and the clip are gone: the 2 by 2 fill lands at the origin,
    // not at x = 20.
    moved.restoreState();
    EXPECT_EQ(alphaAt(moved, 25, 5), 255);
    EXPECT_EQ(alphaAt(moved, 25, 15), 0);
    moved.fillRectangle({0, 0, 2, 2}, opaqueRed);
    EXPECT_EQ(alphaAt(moved, 1, 1), 255);
}

TEST(CanvasShapes, DegenerateTransformsAndEllipsesLeaveTheCanvasDrawing)
{
    Canvas canvas(20, 20);
    canvas.saveState();
    // A zero scale makes the transform singular and the NaN and infinite values follow; drawing
    // under them must cover nothing, and after restoreState the canvas must draw normally again.
    canvas.scale(0, 1);
    canvas.scale(std::nan(""), 2);
    canvas.translate(INFINITY, 0);
    canvas.fillEllipse({5, 5, 0, 10}, opaqueRed);
    canvas.fillEllipse({5, 5, INFINITY, 10}, opaqueRed);
    canvas.restoreState();
    EXPECT_EQ(coveredArea(canvas), 0);
    canvas.fillRectangle({0, 0, 20, 20}, opaqueRed);
    EXPECT_EQ(alphaAt(canvas, 10, 10), 255);
}

TEST(CanvasShapes, AShadowFallsOffsetUnderItsContent)
{
    Canvas canvas(60, 60);
    const Rect square{10, 10, 20, 20};
    // Black shadow shifted 15 down and right, so it covers 25..45 under the white square at
    // 10..30; (46, 40) lies just past its edge, fainter than (40, 40).
    canvas.drawWithShadow({{0, 0, 0, 1}, 4, 15, 15}, square, [&](Canvas& target) {
        target.fillRectangle(square, Color{1, 1, 1, 1});
    });
    // The content is on top; the shadow shows beyond it, softened at its edge.
    EXPECT_EQ(redAt(canvas, 20, 20), 255);
    EXPECT_GT(alphaAt(canvas, 40, 40), 200);
    EXPECT_EQ(redAt(canvas, 40, 40), 0);
    EXPECT_GT(alphaAt(canvas, 46, 40), 0);
    EXPECT_LT(alphaAt(canvas, 46, 40), alphaAt(canvas, 40, 40));
    EXPECT_EQ(alphaAt(canvas, 5, 50), 0);
}

TEST(CanvasShapes, ALayerHeldToWhatItsContentCoversLeavesThePictureAsASpanningLayer)
{
    // Each content reaches past the box its shape names (a stroke's width, a shadow's blur,
    // text wider than its frame), and is drawn under a transformation and a clip of its own.
    struct Case {
        const char* name;
        std::function<void(Canvas&)> draw;
    };
    const std::vector<Case> cases{
        {"overlapping translucent fills",
         [](Canvas& canvas) {
             canvas.fillRectangle({10.5, 10.25, 30, 20}, Color{0, 0.5, 1, 0.6});
             canvas.fillEllipse({30, 15, 40, 25}, Color{1, 0.2, 0, 0.7});
         }},
        {"a wide stroke",
         [](Canvas& canvas) {
             canvas.strokeRectangle({20, 20, 40, 20}, 9, opaqueRed);
         }},
        {"a blurred shadow",
         [](Canvas& canvas) {
             canvas.drawWithShadow({{0, 0, 0, 0.8}, 6, 3, 4}, {30, 20, 20, 10},
                                   [](Canvas& content) {
                                       content.fillRectangle({30, 20, 20, 10}, opaqueRed);
                                   });
         }},
        {"text wider than its frame",
         [](Canvas& canvas) {
             canvas.drawText("Layered text wider than its frame", Font::system(14), Colors::white,
                             TextFit::naturalWidth, {5, 20, 20, 10});
         }},
        {"rotated and clipped",
         [](Canvas& canvas) {
             canvas.saveState();
             canvas.translate(50, 30);
             canvas.rotate(0.6);
             canvas.clip(Path::rectangle({-30, -30, 45, 60}));
             canvas.fillRectangle({-25, -8, 50, 16}, Color{0.2, 1, 0.4, 0.9});
             canvas.restoreState();
         }},
        {"nothing",
         [](Canvas&) {
         }},
    };
    // Opaque dots in two corners make a layer span the canvas, as a layer without a box of its
    // own would; drawn over the held layer they leave the same pixels.
    const auto dots = [](Canvas& canvas) {
        // After the canvas's translate(3, -2) these land on device pixels (0, 0) and (99, 59),
        // opposite corners of the canvas.
        canvas.fillRectangle({-3, 2, 1, 1}, opaqueRed);
        canvas.fillRectangle({96, 61, 1, 1}, opaqueRed);
    };
    for (const Case& c : cases) {
        Canvas spanning(100, 60);
        Canvas held(100, 60);
        for (Canvas* canvas : {&spanning, &held}) {
            canvas->translate(3, -2);
        }
        spanning.drawTransparencyLayer(1, [&](Canvas& layer) {
            c.draw(layer);
            dots(layer);
        });
        // The held layer gets only the content; the dots are drawn straight on the canvas
        // afterwards, and the whole pixel buffers must match byte for byte.
        held.drawTransparencyLayer(1, c.draw);
        dots(held);
        const auto spanningPixels = spanning.pixels();
        const auto heldPixels = held.pixels();
        EXPECT_TRUE(std::equal(spanningPixels.begin(), spanningPixels.end(), heldPixels.begin(),
                               heldPixels.end()))
            << c.name;
    }
}
