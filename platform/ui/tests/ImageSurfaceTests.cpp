/*
 * Tests rendering views into an ImageSurface. The checks cover how a point size and scale become a
 * pixel size, which sizes are refused, and that drawing starts on transparent pixels. They also
 * cover how shapes fill pixels and how toRGBA8Image turns the surface's premultiplied pixels into
 * straight alpha. A local pixelAt reads raw bytes through bytesPerRow. Its Pixel field order shows
 * the surface storing blue, green, red, alpha. The last test draws two layouts, one after another,
 * into one surface to show that a draw keeps the pixels it does not cover.
 */
#include "platform/ui/ImageSurface.h"
#include "platform/ui/ViewLayout.h"

#include <gtest/gtest.h>

using namespace platform::ui;

namespace {

struct Pixel {
    std::uint8_t blue, green, red, alpha;
    // A defaulted equality lets whole pixels be compared, and printed on failure, in one
    // EXPECT_EQ.
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

Pixel pixelAt(const ImageSurface& image, std::uint32_t x, std::uint32_t y)
{
    const auto pixels = image.pixels();
    // Rows step by bytesPerRow, which may exceed width × 4.
    const std::size_t offset = std::size_t{y} * image.bytesPerRow() + std::size_t{x} * 4;
    return {pixels[offset], pixels[offset + 1], pixels[offset + 2], pixels[offset + 3]};
}

TEST(RenderToImage, DrawsAtTheScaleOverATransparentBackground)
{
    // The insets put 5 points before the 10 × 5 rectangle on each axis and 10 after. That makes 25
    // × 20 points, the whole offer, so nothing is centred.
    const View view = shape(Shape::rectangle(), Color::srgb(1, 0, 0))
                          .frame(10, 5)
                          .padding(EdgeInsets{5, 5, 10, 10});
    const auto image = renderToImage(view, {25, 20}, 2);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width(), 50u);
    EXPECT_EQ(image->height(), 40u);
    // At least 50 pixels × 4 bytes; any row padding is allowed.
    EXPECT_GE(image->bytesPerRow(), 200u);
    // The padded rectangle covers pixels 10 to 29 across and 10 to 19 down.
    EXPECT_EQ(pixelAt(*image, 10, 10), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(*image, 29, 19), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(*image, 30, 19), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(*image, 9, 10), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(*image, 10, 20), (Pixel{0, 0, 0, 0}));
}

TEST(RenderToImage, RoundsUpToWholePixelsAndRefusesImpossibleSizes)
{
    const View view = shape(Shape::rectangle(), Colors::white);
    const auto odd = renderToImage(view, {10.25, 7}, 2);
    ASSERT_TRUE(odd.has_value());
    // 10.25 points × 2 is 20.5 pixels, rounded up to 21.
    EXPECT_EQ(odd->width(), 21u);
    EXPECT_EQ(odd->height(), 14u);
    // Division noise does not add a column: 2266 / 3 points at scale 3 is 2266 pixels.
    const auto exact = renderToImage(view, {2266 / 3.0, 10}, 3);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->width(), 2266u);

    // Refused, in order: zero width, zero scale, negative height, infinite width, NaN scale, a
    // width of 20000 pixels, and 16000 × 16000 pixels.
    EXPECT_FALSE(renderToImage(view, {0, 10}, 2).has_value());
    EXPECT_FALSE(renderToImage(view, {10, 10}, 0).has_value());
    EXPECT_FALSE(renderToImage(view, {10, -1}, 1).has_value());
    EXPECT_FALSE(renderToImage(view, {std::numeric_limits<double>::infinity(), 10}, 1).has_value());
    EXPECT_FALSE(
        renderToImage(view, {10, 10}, std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(renderToImage(view, {20000, 10}, 1).has_value());
    EXPECT_FALSE(renderToImage(view, {16000, 16000}, 1).has_value());
    // The surface factory itself refuses a zero width.
    EXPECT_FALSE(ImageSurface::make(0, 5).has_value());
}

TEST(ImageSurface, GivesStraightAlphaPixelsForImageFiles)
{
    const auto image =
        renderToImage(shape(Shape::rectangle(), Color::srgb(1, 0.5, 0, 0.5)), {2, 1}, 1);
    ASSERT_TRUE(image.has_value());
    const Pixel premultiplied = pixelAt(*image, 0, 0);
    // Half alpha is stored as 128, and red is premultiplied by it: 255 × 0.5 rounds to 128.
    EXPECT_EQ(premultiplied.alpha, 128);
    EXPECT_EQ(premultiplied.red, 128);

    const platform::image::RGBA8Image straight = image->toRGBA8Image();
    ASSERT_TRUE(straight.isValid());
    EXPECT_EQ(straight.width, 2u);
    const std::vector<std::uint8_t> first(straight.pixels.begin(), straight.pixels.begin() + 4);
    EXPECT_EQ(first[0], 255);
    // Green passes through premultiplied rounding (0.5 × 0.5 × 255 = 63.75) and back, so one step
    // of error is allowed.
    EXPECT_NEAR(first[1], 128, 1);
    EXPECT_EQ(first[2], 0);
    // The straight image is in red, green, blue, alpha order, unlike the surface.
    EXPECT_EQ(first[3], 128);
}

TEST(RenderToImage, RoundedRectanglesLeaveTheirCornersOpen)
{
    const auto image =
        renderToImage(shape(Shape::roundedRectangle(10), Colors::white).frame(40, 40), {40, 40}, 1);
    ASSERT_TRUE(image.has_value());
    // Opposite corners fall outside the radius-10 curve and stay fully transparent.
    EXPECT_EQ(pixelAt(*image, 0, 0).alpha, 0);
    EXPECT_EQ(pixelAt(*image, 39, 39).alpha, 0);
    // The top edge's midpoint and the centre are fully covered.
    EXPECT_EQ(pixelAt(*image, 20, 0).alpha, 255);
    EXPECT_EQ(pixelAt(*image, 20, 20).alpha, 255);
    // A continuous corner is still open a little past where a circular one would have closed.
    EXPECT_LT(pixelAt(*image, 2, 2).alpha, 255);
}

TEST(ViewLayout, DrawsAtItsScaleOverWhatTheImageHolds)
{
    // As a window lays its layer over a frame: the second layout keeps what the first drew.
    auto image = ImageSurface::make(20, 10);
    ASSERT_TRUE(image.has_value());
    const View left =
        horizontalStack(VerticalAlignment::center, 0,
                        {shape(Shape::rectangle(), Color::srgb(1, 0, 0)).frame(10, 10), spacer()});
    const View right =
        horizontalStack(VerticalAlignment::center, 0,
                        {spacer(), shape(Shape::rectangle(), Color::srgb(0, 0, 1)).frame(5, 5)});
    // Drawn at scale 1 onto the 20 × 10 surface: red fills pixels 0 to 9 across.
    ViewLayout(left, {20, 10}).draw(*image);
    // Drawn at scale 2, the 10 × 5 point layout covers the whole 20 × 10 surface. Its 5 × 5 blue
    // square lands on pixels 10 to 19 across, and the left half where its spacer stands keeps the
    // red.
    ViewLayout(right, {10, 5}).draw(*image, 2);
    EXPECT_EQ(pixelAt(*image, 0, 0), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(*image, 9, 9), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(*image, 10, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*image, 19, 9), (Pixel{255, 0, 0, 255}));
}

} // namespace
