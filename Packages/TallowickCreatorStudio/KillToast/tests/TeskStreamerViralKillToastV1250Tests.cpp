/*
 * Tests of the kill toast, laid out and rendered at one pixel per point in a 320 × 60 area. An
 * absent or empty callout draws nothing and takes no space. The bookmark switches the symbol, the
 * accent colour and the tag. The border stays inside the padded capsule over a downward shadow.
 * The callout is tracked, and the timed body fades without moving.
 */
#include "TallowickCreatorStudio/KillToast/TeskStreamerViralKillToastV1250.h"

#include "platform/image/RGBA8Image.h"
#include "platform/ui/ImageSurface.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

using namespace platform::ui;

namespace {

constexpr Size area{320, 60};

// The toast laid out and drawn at one pixel per point in the same area, so that the layout's
// frames name the image's pixels.
struct RenderedToast {
    // body() is built twice, once for the layout and once for the image. Both must give the same
    // toast for the frames to name the drawn pixels.
    explicit RenderedToast(const TeskStreamerViralKillToastV1250& toast)
        : layout(toast.body(), area)
        , image(renderToImage(toast.body(), area, 1)->toRGBA8Image())
    {
    }

    // Truncates the point to a whole pixel and reads its four RGBA bytes, row-major at four bytes
    // a pixel. The offset is not range-checked, so callers keep x and y inside the area.
    std::array<int, 4> pixel(double x, double y) const
    {
        const auto offset =
            (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4;
        return {image.pixels[offset], image.pixels[offset + 1], image.pixels[offset + 2],
                image.pixels[offset + 3]};
    }

    ViewLayout layout;
    platform::image::RGBA8Image image;
};

bool isCyan(const std::array<int, 4>& rgba)
{
    // A loose hue test for the cyan accent (100, 210, 255 in sRGB): blue above red by over 60 and
    // green above red by over 40. This leaves room for the border's 0.65 opacity.
    return rgba[2] > rgba[0] + 60 && rgba[1] > rgba[0] + 40;
}

bool isOrange(const std::array<int, 4>& rgba)
{
    // For the orange accent (255, 159, 10): red above blue by over 60 and green above blue by over
    // 20.
    return rgba[0] > rgba[2] + 60 && rgba[1] > rgba[2] + 20;
}

bool isRed(const std::array<int, 4>& rgba)
{
    // For the red tag fill (255, 69, 58) at 0.85 opacity: a high red with both other channels low.
    return rgba[0] > 180 && rgba[1] < 110 && rgba[2] < 110;
}

} // namespace

TEST(TeskStreamerViralKillToastV1250, DrawsNothingAndTakesNoSpaceWithoutACallout)
{
    // Covers all four combinations of a missing or empty callout with either bookmark value, since
    // the bookmark must not make the toast appear.
    for (const std::optional<std::string>& callout :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        for (const bool clipBookmarked : {false, true}) {
            const RenderedToast rendered(TeskStreamerViralKillToastV1250(callout, clipBookmarked));
            EXPECT_TRUE(rendered.layout.elements().empty());
            // Every byte zero means every pixel is fully transparent, shadow included.
            EXPECT_TRUE(std::all_of(rendered.image.pixels.begin(), rendered.image.pixels.end(),
                                    [](std::uint8_t byte) { return byte == 0; }));
            // Beside a fixed part the empty toast adds no width and no spacing.
            const ViewLayout row(
                horizontalStack(VerticalAlignment::center, 0,
                                {TeskStreamerViralKillToastV1250(callout, clipBookmarked).body(),
                                 View().frame(40, 10).tag("fixed")}),
                area);
            // With spacing 0 and no width from the toast, the 40-point view is centred alone: x =
            // (320 − 40) / 2 = 140.
            EXPECT_EQ(row.element("fixed")->frame.x, (area.width - 40) / 2);
        }
    }
}

TEST(TeskStreamerViralKillToastV1250, AccentSymbolBorderAndTagFollowTheBookmark)
{
    struct Case {
        bool clipBookmarked;
        const char* symbol;
        bool (*isAccent)(const std::array<int, 4>&);
    };
    for (const Case& testCase :
         {Case{false, "scope", isCyan}, Case{true, "flame.fill", isOrange}}) {
        SCOPED_TRACE(testCase.symbol);
        const RenderedToast rendered(
            TeskStreamerViralKillToastV1250(std::string("HEADSHOT"), testCase.clipBookmarked));
        const auto elements = rendered.layout.elements();
        const auto symbolElement =
            std::find_if(elements.begin(), elements.end(), [](const LayoutElement& element) {
                return element.kind == ElementKind::symbol;
            });
        // The symbol's name is read from the layout, because its rendered pixels could not tell
        // the two names apart.
        ASSERT_NE(symbolElement, elements.end());
        EXPECT_EQ(symbolElement->content, testCase.symbol);
        EXPECT_TRUE(isKnownSymbol(symbolElement->content)) << "drawn, not left blank";

        const auto callout = rendered.layout.element("killToastCallout");
        ASSERT_TRUE(callout.has_value());
        EXPECT_TRUE(std::any_of(elements.begin(), elements.end(), [](const LayoutElement& e) {
            return e.kind == ElementKind::text && e.content == "HEADSHOT";
        }));

        // The border's colour at the capsule's left and right ends.
        const Rect toast = rendered.layout.element("killToast")->frame;
        // Half a point in from either end, on the middle row, lands inside the 1.2-point stroke,
        // which reaches the capsule's outer edge.
        EXPECT_TRUE(testCase.isAccent(rendered.pixel(toast.minX() + 0.5, toast.center().y)));
        EXPECT_TRUE(testCase.isAccent(rendered.pixel(toast.maxX() - 0.5, toast.center().y)));

        const auto tag = rendered.layout.element("killToastClipTag");
        // The tag exists exactly when the clip is bookmarked; ASSERT stops the case before tag is
        // used when that fails.
        ASSERT_EQ(tag.has_value(), testCase.clipBookmarked);
        if (tag) {
            EXPECT_TRUE(std::any_of(elements.begin(), elements.end(), [](const LayoutElement& e) {
                return e.kind == ElementKind::text && e.content == "CLIP READY";
            }));
            // Three points in from the tag's left edge lies inside its 6-point padding, so the
            // fill shows rather than the label.
            EXPECT_TRUE(isRed(rendered.pixel(tag->frame.minX() + 3, tag->frame.center().y)));
            // The last item in the row ends 14 points from the toast's edge: 13.4 of inner padding
            // plus the 0.6 inset.
            EXPECT_NEAR(toast.maxX() - tag->frame.maxX(), 14, 1e-5);
        } else {
            EXPECT_NEAR(toast.maxX() - callout->frame.maxX(), 14, 1e-5);
        }
    }
}

TEST(TeskStreamerViralKillToastV1250, BorderStaysInsideThePaddedCapsuleOverItsShadow)
{
    const RenderedToast rendered(TeskStreamerViralKillToastV1250(std::string("ACE"), false));
    const Rect toast = rendered.layout.element("killToast")->frame;
    const Rect callout = rendered.layout.element("killToastCallout")->frame;
    // The toast is 7 points taller than the callout above it and 7 below.
    EXPECT_DOUBLE_EQ(toast.height, callout.height + 14);
    // The material shows between the border and the text.
    const auto material = rendered.pixel(toast.minX() + 10, toast.center().y);
    EXPECT_GT(material[3], 0);
    EXPECT_LT(material[3], 255);
    // The shadow falls 4 points down: darker under the capsule than over it, and gone far off.
    const auto below = rendered.pixel(toast.center().x, toast.maxY() + 3);
    const auto above = rendered.pixel(toast.center().x, toast.minY() - 3);
    EXPECT_GT(below[3], 30);
    EXPECT_LT(below[0] + below[1] + below[2], 30) << "black";
    EXPECT_LT(above[3], below[3]);
    // The area's top corners are beyond the shadow's reach, so they stay fully transparent.
    EXPECT_EQ(rendered.pixel(1, 1)[3], 0);
    EXPECT_EQ(rendered.pixel(area.width - 2, 1)[3], 0);
}

TEST(TeskStreamerViralKillToastV1250, CalloutIsTrackedByEightTenthsOfAPointBetweenLetters)
{
    const std::string word = "DOUBLE KILL";
    const double tracked = RenderedToast(TeskStreamerViralKillToastV1250(word, false))
                               .layout.element("killToastCallout")
                               ->frame.width;
    const double plain =
        ViewLayout(text(word, Font::system(12, FontWeight::black, FontDesign::rounded),
                        Colors::white, TextFit::naturalWidth)
                       .tag("plain"),
                   area)
            .element("plain")
            ->frame.width;
    // "DOUBLE KILL" has 11 characters and so 10 gaps. At 0.8 each, the tracked text is 8 points
    // wider, within 0.1.
    EXPECT_NEAR(tracked - plain, 0.8 * static_cast<double>(word.size() - 1), 0.1);
}

TEST(TeskStreamerViralKillToastV1250, FadesInAndOutThroughItsTransition)
{
    const TeskStreamerViralKillToastV1250 toast(std::string("HEADSHOT"), true);
    // Starting at one second keeps start and every offset from it clear of the clock's zero.
    const platform::Instant start{std::chrono::seconds(1)};
    const Rect frame = ViewLayout(toast.body(), area).element("killToast")->frame;
    const auto materialAlpha = [&](const Fade& fade, std::chrono::milliseconds since) {
        const auto image = renderToImage(toast.body(fade, start + since), area, 1)->toRGBA8Image();
        const auto x = static_cast<std::size_t>(frame.minX() + 10);
        const auto y = static_cast<std::size_t>(frame.center().y);
        return static_cast<int>(image.pixels[(y * image.width + x) * 4 + 3]);
    };
    const Fade fadeIn{FadeDirection::in, start};
    const Fade fadeOut{FadeDirection::out, start};
    // The alpha at the end of the fade in serves as the full value the other samples are measured
    // against.
    const int full = materialAlpha(fadeIn, Fade::standardDuration);
    ASSERT_GT(full, 100);
    EXPECT_EQ(materialAlpha(fadeIn, {}), 0);
    // Half the duration gives half the alpha, within 2, so the fade is expected to be linear in
    // time.
    EXPECT_NEAR(materialAlpha(fadeIn, Fade::standardDuration / 2), full / 2.0, 2);
    // A quarter of the way through the fade out leaves three quarters of the full alpha.
    EXPECT_NEAR(materialAlpha(fadeOut, Fade::standardDuration / 4), full * 0.75, 2);
    EXPECT_EQ(materialAlpha(fadeOut, Fade::standardDuration), 0);
    // Faded or not, it stays in its place.
    EXPECT_EQ(ViewLayout(toast.body(fadeIn, start), area).element("killToast")->frame, frame);
}

TEST(TeskStreamerViralKillToastV1250, ShowsACalloutOfASingleSpace)
{
    const RenderedToast rendered(TeskStreamerViralKillToastV1250(std::string(" "), false));
    const auto toast = rendered.layout.element("killToast");
    ASSERT_TRUE(toast.has_value());
    // 28 points is the horizontal padding alone, so a wider toast shows the space, symbol and
    // spacing were laid out.
    EXPECT_GT(toast->frame.width, 28);
}
