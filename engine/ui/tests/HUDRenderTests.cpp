/*
 * Runs one render case per parameter. Each case sets a language, a point area, a scale and how
 * many times action 0 is played before the snapshot. The test checks that the bitmap is the area
 * times the scale, that the title panel is mostly opaque and that the middle of the table stays
 * transparent. It then draws the same view over a gradient backdrop, writes it as a PNG into a
 * temporary folder and reads it back. Layout frames are in points, so each pixel probe multiplies
 * them by the case's scale.
 */
#include "engine/ui/VollaryHUDView.h"
#include "platform/image/PNGCodec.h"
#include "platform/ui/ImageSurface.h"
#include "platform/ui/ViewLayout.h"

#include "TestWorld.h"

#include "TemporaryFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

// The full-size area in points; at scale 2 it renders as 2266 by 1488 pixels.
constexpr platform::ui::Size liveDeviceArea{1133, 744};
constexpr double liveDeviceScale = 2;

// The display over a table-coloured backdrop, so that the written picture shows it as a player
// would see it.
platform::image::RGBA8Image overBackdrop(const VollaryHUDView& view, platform::ui::Size area,
                                         double scale)
{
    using namespace platform::ui;
    const LinearGradient table{
        Color::srgb(0.10, 0.16, 0.24), Color::srgb(0.18, 0.30, 0.20), {0, 0}, {0, 1}};
    // The gradient rectangle comes first in depthStack, so the HUD body is painted above it.
    const auto image =
        renderToImage(depthStack({shape(Shape::rectangle(), table), view.body()}), area, scale);
    // A failed render yields a default-constructed image rather than stopping the test.
    return image.has_value() ? image->toRGBA8Image() : platform::image::RGBA8Image{};
}

// Returns the fourth byte of the pixel at (x, y), which is alpha in the blue, green, red, alpha
// byte order the pixel tests read. The coordinates are pixels, not points, and are truncated, so x
// = 101.7 reads column 101. Callers must pass a point inside the image.
std::uint8_t alphaAt(const platform::ui::ImageSurface& image, double x, double y)
{
    const auto pixels = image.pixels();
    const auto column = static_cast<std::size_t>(x);
    const auto row = static_cast<std::size_t>(y);
    // Rows are stepped by bytesPerRow rather than by width * 4.
    return pixels[row * image.bytesPerRow() + column * 4 + 3];
}

// The name is used both as the test-name suffix and in the PNG file name. The rolls field counts
// how many times action 0 is executed before the snapshot.
struct RenderCase {
    const char* name;
    VollaryLanguage language;
    platform::ui::Size area;
    double scale;
    int rolls;
};

class HUDRenderTest : public testing::TestWithParam<RenderCase> {};

TEST_P(HUDRenderTest, RendersTheDisplayOverATransparentBackgroundAndWritesAPNG)
{
    const RenderCase& render = GetParam();
    TestWorld world(TestWorld::passAndPlayMode);
    // Every roll must succeed. With actionsPerMatch rolls the victory case plays a whole match.
    for (int roll = 0; roll < render.rolls; ++roll) {
        ASSERT_TRUE(world.executeAction(0));
    }
    const VollaryHUDView view(
        VollaryHUDViewState(world, render.language, {.sharePlayActive = true}), {});

    const auto image = platform::ui::renderToImage(view.body(), render.area, render.scale);
    ASSERT_TRUE(image.has_value());
    // For example, 932 by 430 at scale 3 gives a 2796 by 1290 image.
    EXPECT_EQ(image->width(), static_cast<std::uint32_t>(render.area.width * render.scale));
    EXPECT_EQ(image->height(), static_cast<std::uint32_t>(render.area.height * render.scale));

    // The layout is built at the same point area as the render, so its frames are scaled to reach
    // pixels.
    const platform::ui::ViewLayout layout(view.body(), render.area);
    const auto titleBlock = layout.element("titleBlock");
    ASSERT_TRUE(titleBlock.has_value());
    // Panels paint; the table between the top bar and the dock stays uncovered.
    const platform::ui::Point inside = titleBlock->frame.center();
    EXPECT_GT(alphaAt(*image, inside.x * render.scale, inside.y * render.scale), 150);
    // This check applies only without a winner, because a won match puts the victory card at the
    // centre of the area.
    if (!world.winnerHeadlineName()) {
        EXPECT_EQ(alphaAt(*image, image->width() / 2.0, image->height() / 2.0), 0);
    }

    // Written in a folder of its own and read back as a PNG.
    const TemporaryFolder folder;
    // Each case writes its own file name, so cases never share a file.
    const auto file = folder.path() / (std::string("vollary_hud_") + render.name + ".png");
    platform::image::writePNG(file, overBackdrop(view, render.area, render.scale));
    EXPECT_TRUE(platform::image::readPNG(file).has_value());
}

// hindi_compact uses 932 by 430 points at scale 3 after two rolls. The lambda turns each case's
// name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Languages, HUDRenderTest,
    testing::Values(RenderCase{"english", VollaryLanguage::english, liveDeviceArea, liveDeviceScale,
                               1},
                    RenderCase{"hindi", VollaryLanguage::hindi, liveDeviceArea, liveDeviceScale, 1},
                    RenderCase{"hindi_compact", VollaryLanguage::hindi, {932, 430}, 3, 2},
                    RenderCase{"english_victory", VollaryLanguage::english, liveDeviceArea,
                               liveDeviceScale, TestWorld::actionsPerMatch}),
    [](const testing::TestParamInfo<RenderCase>& info) { return std::string(info.param.name); });

} // namespace
