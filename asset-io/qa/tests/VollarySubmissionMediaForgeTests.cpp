/*
 * Tests compositeLiveHUD, which draws the live HUD for a VollaryHUDViewState over a captured RGBA
 * frame at a given pixels-per-point scale, in one of two CompositeAlpha modes. The result must
 * keep the frame's size and be fully opaque. Transparent parts of the frame must show the
 * background or blend over it, the HUD must land in its title and dock bars, and the centre must
 * stay untouched. An empty optional comes back for an empty or pixel-less frame or an unusable
 * scale. Small helpers build flat frames and read single pixels for these checks.
 */
#include "asset-io/qa/VollarySubmissionMediaForge.h"

#include "engine/ui/VollaryHUDView.h"
#include "platform/ui/ViewLayout.h"

#include "TestWorld.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

using platform::image::RGBA8Image;
using VollarySubmissionMediaForge::CompositeAlpha;
using Pixel = std::array<std::uint8_t, 4>;

// The background as 8-bit values: 0.04, 0.06 and 0.08 of 255, rounded.
constexpr Pixel backgroundPixel{10, 15, 20, 255};

RGBA8Image flatFrame(std::uint32_t width, std::uint32_t height, Pixel colour)
{
    RGBA8Image frame{width, height, {}};
    frame.pixels.reserve(static_cast<std::size_t>(width) * height * 4);
    // The pixel count is taken in 64 bits so that width × height cannot wrap around.
    for (std::uint64_t pixel = 0; pixel < std::uint64_t{width} * height; ++pixel) {
        frame.pixels.insert(frame.pixels.end(), colour.begin(), colour.end());
    }
    return frame;
}

Pixel pixelAt(const RGBA8Image& image, double x, double y)
{
    // Fractional coordinates are truncated to whole pixels, so a point position times the scale
    // reads the pixel that contains it.
    const std::size_t offset =
        (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4;
    return {image.pixels[offset], image.pixels[offset + 1], image.pixels[offset + 2],
            image.pixels[offset + 3]};
}

bool allOpaque(const RGBA8Image& image)
{
    // Starts at index 3 and steps by 4, so only the alpha byte of each pixel is read.
    for (std::size_t index = 3; index < image.pixels.size(); index += 4) {
        if (image.pixels[index] != 255) {
            return false;
        }
    }
    return true;
}

class VollarySubmissionMediaForgeTest : public testing::Test {
protected:
    VollaryHUDViewState liveDeviceState() const
    {
        // An English HUD state built from the fixture's pass-and-play test world.
        return VollaryHUDViewState(m_world, VollaryLanguage::english);
    }

    TestWorld m_world{TestWorld::passAndPlayMode};
};

struct SizeCase {
    std::uint32_t width;
    std::uint32_t height;
    double scale;
    CompositeAlpha opaqueRGB;
};

TEST_F(VollarySubmissionMediaForgeTest, KeepsTheFrameSizeAndIsOpaqueForEveryScaleAndFormat)
{
    // Sizes that are not multiples of the scale still give the frame's exact size.
    const SizeCase cases[] = {
        {640, 400, 1, CompositeAlpha::opaque},
        {1133, 745, 2, CompositeAlpha::premultiplied},
        {1001, 431, 3, CompositeAlpha::opaque},
        {2266, 1488, 2, CompositeAlpha::opaque},
        {700, 500, 2.5, CompositeAlpha::premultiplied},
    };
    for (const SizeCase& sizeCase : cases) {
        SCOPED_TRACE(std::to_string(sizeCase.width) + "x" + std::to_string(sizeCase.height) + " @" +
                     std::to_string(sizeCase.scale));
        const auto result = VollarySubmissionMediaForge::compositeLiveHUD(
            flatFrame(sizeCase.width, sizeCase.height, {90, 120, 60, 255}), liveDeviceState(),
            sizeCase.scale, sizeCase.opaqueRGB);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->width, sizeCase.width);
        EXPECT_EQ(result->height, sizeCase.height);
        EXPECT_TRUE(result->isValid());
        EXPECT_TRUE(allOpaque(*result));
    }
}

TEST_F(VollarySubmissionMediaForgeTest, ShowsTheBackgroundWhereTheFrameIsTransparent)
{
    for (const CompositeAlpha opaqueRGB : {CompositeAlpha::opaque, CompositeAlpha::premultiplied}) {
        const auto result = VollarySubmissionMediaForge::compositeLiveHUD(
            flatFrame(1200, 800, {255, 255, 255, 0}), liveDeviceState(), 2, opaqueRGB);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(pixelAt(*result, 600, 400), backgroundPixel);
    }

    // A half-transparent frame blends over the background rather than replacing it.
    const auto blended = VollarySubmissionMediaForge::compositeLiveHUD(
        flatFrame(1200, 800, {210, 215, 220, 128}), liveDeviceState(), 2, CompositeAlpha::opaque);
    ASSERT_TRUE(blended.has_value());
    const Pixel centre = pixelAt(*blended, 600, 400);
    // With alpha 128, red is (210·128 + 10·127) / 255 ≈ 110 and blue is (220·128 + 20·127) / 255 ≈
    // 120. The tolerance of 2 absorbs rounding.
    EXPECT_NEAR(centre[0], (210 * 128 + 10 * 127) / 255, 2);
    EXPECT_NEAR(centre[2], (220 * 128 + 20 * 127) / 255, 2);
}

TEST_F(VollarySubmissionMediaForgeTest, PaintsTheHUDInItsBarsAndLeavesTheCentreUntouched)
{
    constexpr Pixel flat{128, 128, 128, 255};
    struct LayoutCase {
        std::uint32_t width;
        std::uint32_t height;
        double scale;
    };
    // The regular layout and, below 520 points high, the compact one.
    for (const LayoutCase layoutCase : {LayoutCase{2266, 1488, 2}, LayoutCase{2796, 1290, 3}}) {
        SCOPED_TRACE(layoutCase.scale);
        const VollaryHUDViewState state = liveDeviceState();
        const auto result = VollarySubmissionMediaForge::compositeLiveHUD(
            flatFrame(layoutCase.width, layoutCase.height, flat), state, layoutCase.scale,
            CompositeAlpha::opaque);
        ASSERT_TRUE(result.has_value());

        // Lays out the same view separately to find where the bars are in points. Multiplying by
        // the scale gives the pixel to test.
        const VollaryHUDView view(state, {});
        const platform::ui::ViewLayout layout(view.body(), {layoutCase.width / layoutCase.scale,
                                                            layoutCase.height / layoutCase.scale});
        for (const char* bar : {"titleBlock", "bottomDock"}) {
            SCOPED_TRACE(bar);
            const auto element = layout.element(bar);
            ASSERT_TRUE(element.has_value());
            const platform::ui::Point inside = element->frame.center();
            EXPECT_NE(pixelAt(*result, inside.x * layoutCase.scale, inside.y * layoutCase.scale),
                      flat);
        }
        // The centre pixel keeps the flat grey, so the HUD leaves the middle of the frame alone.
        EXPECT_EQ(pixelAt(*result, layoutCase.width / 2.0, layoutCase.height / 2.0), flat);
    }
}

TEST_F(VollarySubmissionMediaForgeTest, GivesNothingForAnEmptyFrameOrAnUnusableScale)
{
    const VollaryHUDViewState state = liveDeviceState();
    EXPECT_FALSE(VollarySubmissionMediaForge::compositeLiveHUD(RGBA8Image{}, state, 2,
                                                               CompositeAlpha::opaque));
    // A size whose pixels are missing is as unusable as no size at all.
    EXPECT_FALSE(VollarySubmissionMediaForge::compositeLiveHUD(RGBA8Image{64, 64, {}}, state, 2,
                                                               CompositeAlpha::premultiplied));
    // A zero, negative or infinite scale gives no result.
    for (const double scale : {0.0, -2.0, std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(VollarySubmissionMediaForge::compositeLiveHUD(
            flatFrame(64, 64, {1, 2, 3, 255}), state, scale, CompositeAlpha::opaque));
    }
}

} // namespace
