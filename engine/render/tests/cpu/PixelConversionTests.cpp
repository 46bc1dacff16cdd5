/*
 * Tests the conversion of BGRX bytes to RGBA with alpha forced to 255. Only whole pixels are
 * converted, and only up to the shorter of the two spans.
 */
#include "PixelConversion.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

TEST(PixelConversion, SwapsRedAndBlueAndMakesEveryPixelOpaqueInBlocksAndTheTail)
{
    // Lengths below, at and beyond a block, and one that ends inside a pixel.
    for (const std::size_t pixels : {std::size_t{1}, std::size_t{16}, std::size_t{37}}) {
        std::vector<std::byte> bgrx(pixels * 4 + 3);
        for (std::size_t at = 0; at < bgrx.size(); ++at) {
            // The bytes within one pixel all differ, so a wrong swap shows.
            bgrx[at] = static_cast<std::byte>(at * 7 + 1);
        }
        // Three spare bytes past the last whole pixel are prefilled with 0xAB and must survive
        // untouched.
        std::vector<std::uint8_t> rgba(pixels * 4 + 3, 0xAB);
        PixelConversion::convertBGRXToOpaqueRGBA(bgrx, rgba);
        for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
            const std::size_t at = pixel * 4;
            ASSERT_EQ(rgba[at], static_cast<std::uint8_t>(bgrx[at + 2])) << pixel;
            ASSERT_EQ(rgba[at + 1], static_cast<std::uint8_t>(bgrx[at + 1])) << pixel;
            ASSERT_EQ(rgba[at + 2], static_cast<std::uint8_t>(bgrx[at])) << pixel;
            ASSERT_EQ(rgba[at + 3], 255) << pixel;
        }
        // The partial pixel at the end is left alone.
        for (std::size_t at = pixels * 4; at < rgba.size(); ++at) {
            EXPECT_EQ(rgba[at], 0xAB);
        }
    }
}

TEST(PixelConversion, StopsAtTheShorterSpan)
{
    const std::vector<std::byte> bgrx(64, std::byte{9});
    std::vector<std::uint8_t> rgba(8, 0);
    // The input holds sixteen pixels but the output has room for two, so only two are written.
    PixelConversion::convertBGRXToOpaqueRGBA(bgrx, rgba);
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{9, 9, 9, 255, 9, 9, 9, 255}));
}
