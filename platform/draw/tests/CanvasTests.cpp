/*
 * Tests Canvas, which draws into pixels stored as premultiplied blue, green, red and alpha bytes,
 * four per pixel, in rows of bytesPerRow bytes. The canvas either owns those bytes or borrows them
 * from the caller. The helpers pixelAt and inkBounds read results back by byte offset, so every
 * check reads the bytes as they are stored. The tests cover construction, borrowed storage,
 * strokes, text, fills, image drawing, refused input, and how closely a picture reduced once
 * matches drawing the full picture.
 */
#include "platform/draw/Canvas.h"

#include "platform/image/ImageScaling.h"
#include "platform/image/PNGCodec.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <span>
#include <vector>

using namespace platform::draw;

namespace {

// Fields follow the byte order in memory, and they are ints so that differences in EXPECT_NEAR
// cannot wrap around.
struct Pixel {
    int blue, green, red, alpha;
};

Pixel pixelAt(const Canvas& canvas, std::uint32_t x, std::uint32_t y)
{
    const auto pixels = canvas.pixels();
    // Row y starts at y times bytesPerRow, and each pixel takes 4 bytes; on the 8-by-4 canvas, (3,
    // 2) is at 2 * 32 + 12 = 76.
    const std::size_t offset = std::size_t{y} * canvas.bytesPerRow() + std::size_t{x} * 4;
    return {pixels[offset], pixels[offset + 1], pixels[offset + 2], pixels[offset + 3]};
}

// The bounding box of the pixels with any coverage, as (left, top, right, bottom).
std::array<std::uint32_t, 4> inkBounds(const Canvas& canvas)
{
    // Starts inverted, with left at width, top at height and right and bottom at 0, so the first
    // inked pixel replaces all four; on an empty canvas left stays greater than right.
    std::array<std::uint32_t, 4> bounds{canvas.width(), canvas.height(), 0, 0};
    for (std::uint32_t y = 0; y < canvas.height(); ++y) {
        for (std::uint32_t x = 0; x < canvas.width(); ++x) {
            if (pixelAt(canvas, x, y).alpha > 0) {
                bounds = {std::min(bounds[0], x), std::min(bounds[1], y), std::max(bounds[2], x),
                          std::max(bounds[3], y)};
            }
        }
    }
    return bounds;
}

} // namespace

TEST(Canvas, StartsTransparentAndRefusesImpossibleSizes)
{
    const Canvas canvas(8, 4);
    ASSERT_TRUE(canvas.isValid());
    // 8 pixels of 4 bytes gives 32 with no padding, and 4 such rows give the 128 bytes below.
    EXPECT_EQ(canvas.bytesPerRow(), 32u);
    ASSERT_EQ(canvas.pixels().size(), 128u);
    for (const std::uint8_t byte : canvas.pixels()) {
        EXPECT_EQ(byte, 0);
    }
    EXPECT_FALSE(Canvas(0, 4).isValid());
    // A side of 20000 is larger than any canvas allows.
    EXPECT_FALSE(Canvas(20000, 4).isValid());
    // A refused canvas has no pixels to read.
    EXPECT_TRUE(Canvas(0, 4).pixels().empty());
}

TEST(Canvas, DrawsIntoBorrowedPixelsClearedFirstAndRefusesTooFew)
{
    // Four bytes past the 128 the canvas needs, all 0xAB, show that the canvas clears only its own
    // bytes.
    std::vector<std::uint8_t> pixels(8 * 4 * 4 + 4, 0xAB);
    {
        Canvas canvas(std::span(pixels), 8, 4);
        ASSERT_TRUE(canvas.isValid());
        EXPECT_EQ(canvas.pixels().data(), pixels.data());
        ASSERT_EQ(canvas.pixels().size(), 128u);
        // Columns 0 and 1, every row.
        canvas.fillRectangle({0, 0, 2, 4}, Color{0, 0, 1, 1});
        // Moved, it still draws into the same pixels.
        Canvas moved = std::move(canvas);
        // Columns 6 and 7, drawn through the moved canvas.
        moved.fillRectangle({6, 0, 2, 4}, Color{0, 0, 1, 1});
        EXPECT_EQ(moved.pixels().data(), pixels.data());
    }
    // Blue where drawn, clear elsewhere, and the bytes past the canvas left as they were.
    for (std::uint32_t x = 0; x < 8; ++x) {
        const bool isDrawn = x < 2 || x >= 6;
        EXPECT_EQ(pixels[std::size_t{x} * 4], isDrawn ? 255 : 0) << x;
        // Row 3 starts at byte 96, and +3 is the alpha byte.
        EXPECT_EQ(pixels[std::size_t{3} * 32 + x * 4 + 3], isDrawn ? 255 : 0) << x;
    }
    // Byte 128 is the first past the canvas.
    EXPECT_EQ(pixels[128], 0xAB);

    std::vector<std::uint8_t> few(127, 0xAB);
    // 127 bytes is one short of 8 * 4 * 4; the refusal leaves the buffer uncleared.
    EXPECT_FALSE(Canvas(std::span(few), 8, 4).isValid());
    EXPECT_EQ(few.front(), 0xAB);
    // A zero width is refused even when there are enough bytes.
    EXPECT_FALSE(Canvas(std::span(pixels), 0, 4).isValid());
}

TEST(Canvas, StrokesPremultipliedBlueGreenRedAlpha)
{
    Canvas canvas(20, 20);
    // A 2-wide stroke centred on the edge at x = 5 spans 4 to 6. Premultiplied at alpha 0.5, red 1
    // becomes 128 and green 0.5 becomes 64.
    canvas.strokeRectangle({5, 5, 10, 10}, 2, {1, 0.5, 0, 0.5});
    // On the left edge the stroke covers x from 4 to 6 fully.
    const Pixel edge = pixelAt(canvas, 4, 10);
    EXPECT_EQ(edge.alpha, 128);
    EXPECT_NEAR(edge.red, 128, 1);
    EXPECT_NEAR(edge.green, 64, 1);
    EXPECT_EQ(edge.blue, 0);
    // (10, 10) lies within the rectangle's interior, far from any edge.
    EXPECT_EQ(pixelAt(canvas, 10, 10).alpha, 0) << "the inside stays empty";
    EXPECT_EQ(pixelAt(canvas, 1, 10).alpha, 0) << "the outside stays empty";
}

TEST(Canvas, TextSitsOnItsBaselineAndMatchesItsMeasuredWidth)
{
    Canvas canvas(200, 100);
    const Font font{"Sans", FontWeight::heavy, 40};
    const TextExtent extent = canvas.measureText("88", font);
    EXPECT_GT(extent.width, 30);
    EXPECT_GT(extent.height, 35);
    // The baseline is measured down from the top, so it lies in the lower part of the extent but
    // inside its height.
    EXPECT_GT(extent.baseline, 25);
    EXPECT_LT(extent.baseline, extent.height);
    EXPECT_GT(canvas.measureText("888", font).width, extent.width);

    // (50, 70) is the left end of the baseline, and the colour is opaque blue.
    canvas.fillText("88", font, {0, 0, 1, 1}, {50, 70});
    const auto [left, top, right, bottom] = inkBounds(canvas);
    EXPECT_GE(left, 50u);
    EXPECT_LE(right, 50 + extent.width + 1);
    // One row of antialiasing below baseline row 70 is allowed.
    EXPECT_LE(bottom, 71u) << "digits do not reach below the baseline";
    EXPECT_GT(bottom, 66u);
    // With bottom near 70 and top above 50, the ink is at least about 17 rows tall at size 40.
    EXPECT_LT(top, 50u);
    int opaquePixels = 0;
    for (std::uint32_t y = top; y <= bottom; ++y) {
        for (std::uint32_t x = left; x <= right; ++x) {
            const Pixel ink = pixelAt(canvas, x, y);
            EXPECT_EQ(ink.red, 0);
            // Opaque blue premultiplied by any coverage leaves blue equal to alpha.
            EXPECT_EQ(ink.blue, ink.alpha) << "blue, premultiplied";
            opaquePixels += ink.alpha == 255 ? 1 : 0;
        }
    }
    EXPECT_GT(opaquePixels, 100) << "a heavy face fills whole strokes";
}

TEST(Canvas, FillsAndDrawsStraightImagesPremultiplied)
{
    Canvas canvas(6, 4);
    // Opaque blue over the whole canvas.
    canvas.fill({0, 0, 1, 1});
    // r, g, b, a: opaque red, then half-covered white.
    const platform::image::RGBA8Image image{2, 1, {255, 0, 0, 255, 255, 255, 255, 128}};
    // A 2-by-1 destination at (2, 1) maps the image one pixel to one pixel, onto (2, 1) and (3,
    // 1).
    ASSERT_TRUE(canvas.drawImage(image, {2, 1, 2, 1}));
    EXPECT_EQ(pixelAt(canvas, 0, 0).blue, 255) << "the fill stays outside the image";
    EXPECT_EQ(pixelAt(canvas, 0, 0).alpha, 255);
    const Pixel red = pixelAt(canvas, 2, 1);
    EXPECT_EQ(red.red, 255);
    EXPECT_EQ(red.blue, 0);
    // Half white over blue: 128 of white and 127 of the blue beneath.
    const Pixel mixed = pixelAt(canvas, 3, 1);
    // Red is 255 * 128 / 255 = 128; blue is 128 from the white plus 255 * 127 / 255 = 127 of the
    // blue beneath, giving 255.
    EXPECT_EQ(mixed.red, 128);
    EXPECT_EQ(mixed.blue, 255);
    EXPECT_EQ(mixed.alpha, 255);
    // Row 2 lies below the image and keeps the plain fill.
    EXPECT_EQ(pixelAt(canvas, 3, 2).red, 0);
}

// A whole-canvas opaque picture is written without compositing; it must give the pixels the
// composite gives, and a picture that is not opaque or a translated canvas must still composite.
TEST(Canvas, DrawsWholeCanvasPicturesAsCompositingWould)
{
    constexpr std::uint32_t width = 7;
    constexpr std::uint32_t height = 5;
    platform::image::RGBA8Image picture{width, height,
                                        std::vector<std::uint8_t>(width * height * 4)};
    for (std::size_t offset = 0; offset < picture.pixels.size(); ++offset) {
        // Every alpha byte is 255, and the colour bytes vary as offset * 37, truncated to a byte.
        picture.pixels[offset] = offset % 4 == 3 ? 255 : static_cast<std::uint8_t>(offset * 37);
    }
    platform::image::RGBA8Image translucent = picture;
    // Byte 7 is the alpha of the second pixel, so this copy is no longer opaque.
    translucent.pixels[7] = 100;

    for (const bool shifted : {false, true}) {
        for (const platform::image::RGBA8Image* image : {&picture, &translucent}) {
            Canvas canvas(width, height);
            canvas.fill({0, 0, 1, 1});
            if (shifted) {
                // Shifting by one column moves the picture's last column off the canvas and leaves
                // column 0 with the fill.
                canvas.translate(1, 0);
            }
            ASSERT_TRUE(canvas.drawImage(*image, {0, 0, width, height}));
            for (std::uint32_t y = 0; y < height; ++y) {
                for (std::uint32_t x = shifted ? 1 : 0; x < width; ++x) {
                    // Canvas column x shows picture column x - 1 once the canvas is shifted.
                    const std::uint32_t sourceX = shifted ? x - 1 : x;
                    const std::uint8_t* expected =
                        image->pixels.data() + (std::size_t{y} * width + sourceX) * 4;
                    const Pixel pixel = pixelAt(canvas, x, y);
                    const auto over = [&](int component, int beneath) {
                        // Straight "over" with rounding. For component 200 at alpha 100 over 255:
                        // (20000 + 39525 + 127) / 255 = 233.
                        return (component * expected[3] + beneath * (255 - expected[3]) + 127) /
                               255;
                    };
                    // Red and green beneath are 0 because the fill is pure blue.
                    EXPECT_NEAR(pixel.red, over(expected[0], 0), 1) << x << ", " << y;
                    EXPECT_NEAR(pixel.green, over(expected[1], 0), 1) << x << ", " << y;
                    EXPECT_NEAR(pixel.blue, over(expected[2], 255), 1) << x << ", " << y;
                    EXPECT_EQ(pixel.alpha, 255);
                }
            }
            if (shifted) {
                EXPECT_EQ(pixelAt(canvas, 0, 0).blue, 255) << "left of the shifted picture";
            }
        }
    }
}

TEST(Canvas, StretchesAnImageToItsRectangleWithoutAFadedBorder)
{
    Canvas source(1, 1);
    source.fill({0, 1, 0, 1});
    // A 1-by-1 premultiplied view of opaque green, borrowed from the source canvas's bytes.
    const PremultipliedPixels green{source.pixels(), 1, 1, source.bytesPerRow()};
    Canvas canvas(8, 8);
    // Stretched to 5 by 3 at (1, 2). Each covered pixel must stay fully opaque rather than fade
    // toward the transparent outside, and pixels outside the rectangle stay 0.
    ASSERT_TRUE(canvas.drawImage(green, {1, 2, 5, 3}));
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
            const bool inside = x >= 1 && x < 6 && y >= 2 && y < 5;
            const Pixel pixel = pixelAt(canvas, x, y);
            EXPECT_EQ(pixel.alpha, inside ? 255 : 0) << x << ", " << y;
            EXPECT_EQ(pixel.green, inside ? 255 : 0) << x << ", " << y;
        }
    }
}

TEST(Canvas, RefusesMalformedImagesAndEmptyRectanglesAndKeepsDrawing)
{
    const std::vector<std::uint8_t> bytes(2 * 2 * 4, 255);
    // 2 by 2 with rows of 8 bytes, exactly the 16 bytes given.
    const PremultipliedPixels wellFormed{bytes, 2, 2, 8};
    struct Refusal {
        const char* name;
        PremultipliedPixels image;
        Rect destination;
    };
    const Refusal refusals[] = {
        {"rows shorter than the width", {bytes, 2, 2, 4}, {0, 0, 4, 4}},
        {"a row length Cairo cannot take", {bytes, 1, 2, 6}, {0, 0, 4, 4}},
        {"too few bytes for the last row", {std::span(bytes).first(12), 2, 2, 8}, {0, 0, 4, 4}},
        {"no pixels", {{}, 0, 0, 0}, {0, 0, 4, 4}},
        {"a side beyond a canvas's", {bytes, 20000, 1, 80000}, {0, 0, 4, 4}},
        {"an empty rectangle", wellFormed, {0, 0, 0, 4}},
        {"a mirrored rectangle", wellFormed, {4, 0, -4, 4}},
        {"a rectangle without a size", wellFormed, {0, 0, std::nan(""), 4}},
    };
    Canvas canvas(4, 4);
    for (const Refusal& refusal : refusals) {
        EXPECT_FALSE(canvas.drawImage(refusal.image, refusal.destination)) << refusal.name;
    }
    // Three bytes cannot hold a 2-by-2 image.
    EXPECT_FALSE(canvas.drawImage(platform::image::RGBA8Image{2, 2, {1, 2, 3}}, {0, 0, 4, 4}));
    // A zero-sized canvas refuses to draw even a well-formed image.
    EXPECT_FALSE(Canvas(0, 0).drawImage(wellFormed, {0, 0, 4, 4}));
    for (const std::uint8_t byte : canvas.pixels()) {
        EXPECT_EQ(byte, 0) << "a refused image draws nothing";
    }
    // The refusals left the canvas able to draw.
    EXPECT_TRUE(canvas.drawImage(wellFormed, {0, 0, 4, 4})) << "the canvas still draws";
    EXPECT_EQ(pixelAt(canvas, 3, 3).alpha, 255);
}

// A picture reduced once to the largest size it is drawn at must draw as the picture itself
// does at the sizes a clip zooms it through: a real photograph, as large as a game capture.
TEST(Canvas, APictureReducedOnceDrawsAsTheWholePicture)
{
    // The test depends on a photograph read from a fixed system path.
    const auto photograph =
        platform::image::readPNG("/usr/lib/python3/dist-packages/skimage/data/astronaut.png");
    ASSERT_TRUE(photograph) << "the astronaut picture of python3-skimage is missing";
    constexpr std::uint32_t width = 1920;
    constexpr std::uint32_t height = 1080;
    const platform::image::RGBA8Image picture =
        platform::image::premultipliedScaledToFill(*photograph, width, height);
    constexpr std::uint32_t largestWidth = 1190;
    // 1190 * 1080 / 1920 is 669.375, which integer division truncates to 669; the + 1 makes it
    // 670.
    const PremultipliedImage reduced(picture, largestWidth, largestWidth * height / width + 1);
    ASSERT_EQ(reduced.pixels().width, largestWidth);

    // Every drawn width is below 1190, so the reduced picture is only ever scaled down.
    for (const double drawnWidth : {1101.6, 1140.0, 1188.0}) {
        // The x position is centred, then shifted by 7.3, and y is 640.5, so drawing starts off
        // pixel boundaries. At 1140 wide, x is -30 + 7.3 = -22.7 and the height is 641.25.
        const Rect placed{(1080 - drawnWidth) / 2 + 7.3, 640.5, drawnWidth,
                          drawnWidth * height / width};
        // 1080 wide by 1920 tall.
        Canvas direct(1080, 1920);
        Canvas prepared(1080, 1920);
        ASSERT_TRUE(direct.drawImage(picture, placed));
        ASSERT_TRUE(prepared.drawImage(reduced.pixels(), placed));
        double squaredError = 0;
        const auto first = direct.pixels();
        const auto second = prepared.pixels();
        for (std::size_t offset = 0; offset < first.size(); ++offset) {
            const double difference = double(first[offset]) - double(second[offset]);
            squaredError += difference * difference;
        }
        // Over the picture's own pixels only, not the empty canvas around it.
        const double coveredShare = placed.width * placed.height / (1080.0 * 1920.0);
        const double meanSquaredError = squaredError / (double(first.size()) * coveredShare);
        const double peakSignalToNoise = 10 * std::log10(255.0 * 255.0 / meanSquaredError);
        // A ratio above 40 dB means a mean squared error below 255² / 10⁴, about 6.5.
        EXPECT_GT(peakSignalToNoise, 40.0) << drawnWidth;
    }
}
