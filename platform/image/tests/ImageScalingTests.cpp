/*
 * Checks premultipliedScaledToFill against values worked out by hand. It covers premultiplying at
 * the same size, interpolating between centres when enlarging, and averaging covered area when
 * shrinking. It also checks that a uniform colour survives any size and that an invalid source
 * gives zeros. The helpers build opaque grey rows and read back the red byte of each pixel.
 */
#include "platform/image/ImageScaling.h"

#include <gtest/gtest.h>

using namespace platform::image;

namespace {

// Alpha 255 leaves colours unchanged by premultiplication, so the expected reds are the plain
// blended values.
RGBA8Image opaqueRow(std::initializer_list<std::uint8_t> values)
{
    RGBA8Image image{static_cast<std::uint32_t>(values.size()), 1, {}};
    for (const std::uint8_t value : values) {
        image.pixels.insert(image.pixels.end(), {value, value, value, 255});
    }
    return image;
}

std::vector<unsigned> reds(const RGBA8Image& image)
{
    std::vector<unsigned> values;
    for (std::size_t index = 0; index < image.pixels.size(); index += 4) {
        values.push_back(image.pixels[index]);
    }
    return values;
}

} // namespace

TEST(ImageScalingTest, AtTheSameSizeOnlyPremultiplies)
{
    // The second pixel has alpha 0 and becomes all zero; the third, with alpha 128, becomes
    // 255×128/255 = 128, 100×128/255 ≈ 50 and 0.
    const RGBA8Image image{3, 1, {200, 100, 50, 255, 255, 255, 255, 0, 255, 100, 0, 128}};
    const RGBA8Image drawn = premultipliedScaledToFill(image, 3, 1);
    EXPECT_EQ(drawn.pixels,
              (std::vector<std::uint8_t>{200, 100, 50, 255, 0, 0, 0, 0, 128, 50, 0, 128}));
}

TEST(ImageScalingTest, EnlargingInterpolatesBetweenPixelCentres)
{
    EXPECT_EQ(reds(premultipliedScaledToFill(opaqueRow({0, 200}), 4, 1)),
              (std::vector<unsigned>{0, 50, 150, 200}));
}

TEST(ImageScalingTest, ShrinkingAveragesTheCoveredPixels)
{
    // Each target covers two source pixels at half weight each: (0+40)/2 = 20 and (100+200)/2 =
    // 150.
    EXPECT_EQ(reds(premultipliedScaledToFill(opaqueRow({0, 40, 100, 200}), 2, 1)),
              (std::vector<unsigned>{20, 150}));
    // Three pixels into two: each target covers one and a half source pixels.
    EXPECT_EQ(reds(premultipliedScaledToFill(opaqueRow({30, 90, 150}), 2, 1)),
              (std::vector<unsigned>{50, 130}));

    RGBA8Image block{2, 2, {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 60, 0, 0, 255}};
    // Both axes halve, so each of the four pixels weighs a quarter: (10+20+30+60)/4 = 30.
    EXPECT_EQ(reds(premultipliedScaledToFill(block, 1, 1)), (std::vector<unsigned>{30}));
}

TEST(ImageScalingTest, UniformImagesStayUniformAtAnySize)
{
    RGBA8Image uniform{7, 3, {}};
    for (int pixel = 0; pixel < 21; ++pixel) {
        uniform.pixels.insert(uniform.pixels.end(), {12, 34, 56, 255});
    }
    // The sizes enlarge both axes, shrink both axes, and keep the width while shrinking the height
    // from 3 to 1.
    for (const auto& [width, height] : {std::pair{1024u, 512u}, {2u, 2u}, {7u, 1u}}) {
        const RGBA8Image drawn = premultipliedScaledToFill(uniform, width, height);
        ASSERT_EQ(drawn.pixels.size(), std::size_t{width} * height * 4);
        for (std::size_t index = 0; index < drawn.pixels.size(); index += 4) {
            ASSERT_EQ(drawn.pixels[index], 12);
            ASSERT_EQ(drawn.pixels[index + 1], 34);
            ASSERT_EQ(drawn.pixels[index + 2], 56);
            ASSERT_EQ(drawn.pixels[index + 3], 255);
        }
    }
}

TEST(ImageScalingTest, AnInvalidImageDrawsNothing)
{
    // Ten bytes cannot fill 4×4 pixels, so the result keeps the requested 2×3 size with every byte
    // zero.
    const RGBA8Image broken{4, 4, std::vector<std::uint8_t>(10, 255)};
    const RGBA8Image drawn = premultipliedScaledToFill(broken, 2, 3);
    EXPECT_EQ(drawn.width, 2u);
    EXPECT_EQ(drawn.pixels, std::vector<std::uint8_t>(2 * 3 * 4, 0));
}
