/*
 * These tests check the image filters against hand-built pictures. Images are row-major RGBA, four
 * bytes per pixel, and masks hold one byte per pixel. Mirroring, stretching, blurring and masked
 * blending are each checked on small images where the expected bytes can be worked out by hand.
 * Each filter is also checked on input it cannot use: empty masks, and masks whose size differs
 * from the picture.
 */
#include "platform/vision/ImageFilters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using platform::image::RGBA8Image;
using platform::vision::GrayscaleImage;

// Appends the same four bytes width × height times, so pixels ends up with width × height × 4
// entries.
RGBA8Image filled(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba)
{
    RGBA8Image image{width, height, {}};
    for (std::uint32_t index = 0; index < width * height; ++index) {
        image.pixels.insert(image.pixels.end(), rgba.begin(), rgba.end());
    }
    return image;
}

// Byte offset of a pixel's red channel. For example, (1, 1) in a 3-wide image is (1 × 3 + 1) × 4 =
// 16.
const std::uint8_t* pixelAt(const RGBA8Image& image, std::uint32_t column, std::uint32_t row)
{
    return &image.pixels[(row * image.width + column) * 4];
}

} // namespace

TEST(ImageFilters, MirrorsPicturesAndMasksLeftToRight)
{
    // Only two red bytes are marked. Column c mirrors to column width − 1 − c, so (0, 0) goes to
    // (2, 0), while (1, 1) is the middle column and stays put.
    RGBA8Image image = filled(3, 2, {0, 0, 0, 255});
    image.pixels[0] = 10;           // (0, 0)
    image.pixels[(3 + 1) * 4] = 20; // (1, 1)
    const RGBA8Image mirrored = platform::vision::mirroredLeftToRight(image);
    EXPECT_EQ(pixelAt(mirrored, 2, 0)[0], 10);
    EXPECT_EQ(pixelAt(mirrored, 1, 1)[0], 20);
    EXPECT_EQ(pixelAt(mirrored, 0, 0)[0], 0);

    const GrayscaleImage mask{3, 2, {1, 2, 3, 4, 5, 6}};
    // Each row is reversed on its own. The first row {1, 2, 3} becomes {3, 2, 1}, and the second
    // row does the same.
    EXPECT_EQ(platform::vision::mirroredLeftToRight(mask),
              (GrayscaleImage{3, 2, {3, 2, 1, 6, 5, 4}}));
}

TEST(ImageFilters, StretchesAMaskOfAnySizeToTheFrame)
{
    // A 2 × 1 mask stretched to 8 × 4: every row must run from 255 down to 0 without ever rising.
    const GrayscaleImage stretched =
        platform::vision::stretched(GrayscaleImage{2, 1, {255, 0}}, 8, 4);
    ASSERT_EQ(stretched.width, 8u);
    ASSERT_EQ(stretched.height, 4u);
    for (std::uint32_t row = 0; row < 4; ++row) {
        const std::uint8_t* values = &stretched.values[row * 8];
        EXPECT_EQ(values[0], 255);
        EXPECT_EQ(values[7], 0);
        for (int column = 1; column < 8; ++column) {
            EXPECT_LE(values[column], values[column - 1]) << "a linear ramp in between";
        }
    }
    // A 0 × 0 mask and a 0-wide mask must both give a mask of the requested 4 × 2 size, all 8
    // values zero.
    for (const GrayscaleImage& empty : {GrayscaleImage{}, GrayscaleImage{0, 3, {}}}) {
        EXPECT_EQ(platform::vision::stretched(empty, 4, 2),
                  (GrayscaleImage{4, 2, std::vector<std::uint8_t>(8)}))
            << "no mask selects nothing";
    }
}

TEST(ImageFilters, BlursWithTheGivenSigmaAndExtendsTheEdges)
{
    const double sigma = 14;
    const RGBA8Image uniform = filled(96, 64, {200, 100, 50, 255});
    // The blur must give back a uniform picture exactly. Any darkening at the border would show
    // that pixels beyond the edge were counted as zero instead of extended.
    EXPECT_EQ(platform::vision::gaussianBlurred(uniform, sigma), uniform)
        << "the border is not darkened by what lies beyond it";

    // A step from 0 to 255 at x = 128: a Gaussian of sigma 14 makes it the normal distribution
    // function across the step.
    RGBA8Image step = filled(256, 32, {0, 0, 0, 255});
    for (std::uint32_t row = 0; row < 32; ++row) {
        for (std::uint32_t column = 128; column < 256; ++column) {
            step.pixels[(row * 256 + column) * 4] = 255;
        }
    }
    // Only the red channel changes across the step. Rows are alike, so row 16 is as good as any.
    const RGBA8Image blurred = platform::vision::gaussianBlurred(step, sigma);
    for (const int offset : {-28, -14, 0, 14, 28}) {
        const double x = 128 + offset;
        // The + 0.5 measures from the pixel's centre to the step. At offset 0 this gives 255 × 0.5
        // × erfc(−0.5 / 19.8) ≈ 131. At offset −14 it gives about 43. The test allows 8 either
        // way.
        const double expected = 255 * 0.5 * std::erfc(-(x + 0.5 - 128) / (sigma * std::sqrt(2.0)));
        EXPECT_NEAR(pixelAt(blurred, static_cast<std::uint32_t>(x), 16)[0], expected, 8)
            << "at " << offset << " pixels from the step";
    }
}

TEST(ImageFilters, BlendsThroughTheMaskOnPremultipliedColour)
{
    const RGBA8Image person = filled(2, 1, {200, 100, 40, 255});
    const GrayscaleImage mask{2, 1, {255, 128}};

    const RGBA8Image cutout =
        platform::vision::blendedWithMask(person, platform::vision::transparentImage(2, 1), mask);
    // The second pixel's mask of 128 becomes its alpha. Its colour stays 200, 100, 40 and is not
    // darkened to the premultiplied value.
    EXPECT_EQ(cutout.pixels, (std::vector<std::uint8_t>{200, 100, 40, 255, 200, 100, 40, 128}))
        << "over nothing the colour stays and the mask becomes the alpha";

    const RGBA8Image black = filled(2, 1, {0, 0, 0, 255});
    const RGBA8Image mixed = platform::vision::blendedWithMask(person, black, mask);
    // Over opaque black, the mask of 128 scales the colour: 200 × 128 / 255 ≈ 100 and 100 × 128 /
    // 255 ≈ 50. Alpha stays 255.
    EXPECT_EQ(mixed.pixels[4 + 3], 255);
    EXPECT_NEAR(mixed.pixels[4], 100, 1);
    EXPECT_NEAR(mixed.pixels[5], 50, 1);

    const RGBA8Image halfClear = filled(2, 1, {0, 0, 200, 128});
    const RGBA8Image overHalfClear = platform::vision::blendedWithMask(
        platform::vision::transparentImage(2, 1), halfClear, GrayscaleImage{2, 1, {0, 0}});
    // A zero mask must give back the half-clear background byte for byte, its colour included,
    // even though its alpha is only 128.
    EXPECT_EQ(overHalfClear, halfClear) << "a zero mask gives the background";

    // A 1 × 1 mask against a 2 × 1 picture is a size mismatch, so the input comes back unchanged.
    EXPECT_EQ(platform::vision::blendedWithMask(person, black, GrayscaleImage{1, 1, {0}}), person)
        << "sizes that differ leave the input";
}
