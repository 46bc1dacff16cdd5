#include "NumberAtlas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

struct Ink {
    int opaquePixels = 0;
    // Opaque pixels of a colour other than the expected one.
    int strayPixels = 0;
    double meanX = 0;
};

// Premultiplied blue, green, red bytes of an opaque colour.
using Bytes = std::array<int, 3>;
constexpr Bytes darkBrown{15, 26, 38};
constexpr Bytes red{31, 41, 209};
constexpr Bytes gold{41, 173, 235};

bool matches(const std::uint8_t* pixel, const Bytes& color)
{
    return std::abs(pixel[0] - color[0]) <= 1 && std::abs(pixel[1] - color[1]) <= 1 &&
           std::abs(pixel[2] - color[2]) <= 1;
}

// The opaque pixels inside the gold frame of number n's cell.
Ink inkOfCell(const std::vector<std::uint8_t>& atlas, int n, const Bytes& color)
{
    const int column = (n - 1) % 10;
    const int row = (n - 1) / 10;
    const int left = static_cast<int>(std::ceil(NumberAtlas::cellSize * column + 12));
    const int top = static_cast<int>(std::ceil(NumberAtlas::cellSize * row + 12));
    Ink ink;
    double sumX = 0;
    for (int y = top; y < top + 78; ++y) {
        for (int x = left; x < left + 78; ++x) {
            const std::uint8_t* pixel = &atlas[(static_cast<std::size_t>(y) * 1024 + x) * 4];
            if (pixel[3] != 255) {
                continue;
            }
            ++ink.opaquePixels;
            sumX += x;
            if (!matches(pixel, color)) {
                ++ink.strayPixels;
            }
        }
    }
    ink.meanX = ink.opaquePixels > 0 ? sumX / ink.opaquePixels : 0;
    return ink;
}

const std::vector<std::uint8_t>& atlas()
{
    static const std::vector<std::uint8_t> pixels = NumberAtlas::draw();
    return pixels;
}

} // namespace

TEST(NumberAtlas, IsAFullBitmapWithTransparentGutters)
{
    ASSERT_EQ(atlas().size(), 1024u * 1024 * 4);
    // The gutter between the frames of two cells stays transparent.
    for (int y = 0; y < 1024; y += 7) {
        EXPECT_EQ(atlas()[(static_cast<std::size_t>(y) * 1024 + 100) * 4 + 3], 0);
    }
}

TEST(NumberAtlas, EveryCellIsFramedInGold)
{
    for (const int n : {1, 10, 55, 91, 100}) {
        const int column = (n - 1) % 10;
        const int row = (n - 1) / 10;
        const auto x = static_cast<std::size_t>(NumberAtlas::cellSize * column + 10);
        const auto y = static_cast<std::size_t>(NumberAtlas::cellSize * row + 50);
        const std::uint8_t* pixel = &atlas()[(y * 1024 + x) * 4];
        EXPECT_EQ(pixel[3], 255) << n;
        EXPECT_TRUE(matches(pixel, gold)) << n;
    }
}

TEST(NumberAtlas, NumbersSitInTheirCellsInTheirColours)
{
    struct Case {
        int n;
        Bytes color;
    };
    // 1 is the top-left cell, 10 the top-right, 100 the bottom-right.
    for (const Case& test : {Case{1, darkBrown}, Case{6, red}, Case{8, red}, Case{10, darkBrown},
                             Case{64, darkBrown}, Case{91, darkBrown}, Case{100, gold}}) {
        const Ink ink = inkOfCell(atlas(), test.n, test.color);
        EXPECT_GT(ink.opaquePixels, 60) << test.n;
        EXPECT_EQ(ink.strayPixels, 0) << test.n;
        // Centred by the measured line width.
        const double centre = NumberAtlas::cellSize * ((test.n - 1) % 10) + 51.2;
        EXPECT_NEAR(ink.meanX, centre, 5) << test.n;
    }
}

TEST(NumberAtlas, DrawsTheSamePixelsIntoOnesItIsGivenAndRefusesTooFew)
{
    // Pixels of a buffer held before: what the atlas leaves transparent is cleared too.
    std::vector<std::uint8_t> given(atlas().size(), 0xab);
    ASSERT_TRUE(NumberAtlas::draw(given));
    EXPECT_TRUE(given == atlas());

    std::vector<std::uint8_t> tooFew(atlas().size() - 4, 0xab);
    EXPECT_FALSE(NumberAtlas::draw(tooFew));
    EXPECT_TRUE(std::ranges::all_of(tooFew, [](std::uint8_t byte) { return byte == 0xab; }));
}
