/*
 * Renders views with effects into images and checks chosen pixels. It covers image content modes,
 * clip shapes, shadows, text tracking, fade timing, named symbols and truncated text. rendered()
 * turns a view into straight-alpha RGBA bytes, pixelAt reads one pixel, bands builds test bitmaps
 * of coloured stripes, and inkColumns finds how far drawing reaches to the right. Tests rendered
 * at scale 2 multiply their point coordinates by the scale before reading pixels, since the image
 * then has two pixels per point.
 */
#include "platform/image/RGBA8Image.h"
#include "platform/ui/Fade.h"
#include "platform/ui/ImageSurface.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewLayout.h"

#include "Layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace platform::ui;
using platform::image::RGBA8Image;

namespace {

using Rgba = std::array<int, 4>;

// Channels in red, green, blue, alpha order, matching the order pixelAt reads them.
constexpr Rgba red{255, 0, 0, 255};
constexpr Rgba green{0, 255, 0, 255};
constexpr Rgba blue{0, 0, 255, 255};
constexpr Rgba transparent{0, 0, 0, 0};

// Straight-alpha pixels of a view rendered into `area` at `scale`.
RGBA8Image rendered(const View& view, Size area, double scale = 1)
{
    // When rendering fails, a failed expectation is recorded and an empty image is returned.
    const auto image = renderToImage(view, area, scale);
    EXPECT_TRUE(image.has_value());
    return image ? image->toRGBA8Image() : RGBA8Image{};
}

Rgba pixelAt(const RGBA8Image& image, double x, double y)
{
    // Coordinates are truncated to whole pixels, so (10.7, 2.2) reads pixel 10 of row 2. Callers
    // keep x below the width and y below the height.
    const std::size_t offset =
        (static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 4;
    return {image.pixels[offset], image.pixels[offset + 1], image.pixels[offset + 2],
            image.pixels[offset + 3]};
}

// A bitmap of vertical bands, one pixel high per row, `bandWidth` pixels wide each.
std::shared_ptr<const RGBA8Image> bands(const std::vector<Rgba>& colors, std::uint32_t bandWidth,
                                        std::uint32_t height)
{
    // Rows are appended top to bottom, each repeating the colour sequence. For example,
    // bands({red, green, blue}, 10, 10) is 30 × 10 pixels with red in columns 0–9.
    auto bitmap = std::make_shared<RGBA8Image>();
    bitmap->width = bandWidth * static_cast<std::uint32_t>(colors.size());
    bitmap->height = height;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (const Rgba& color : colors) {
            for (std::uint32_t x = 0; x < bandWidth; ++x) {
                bitmap->pixels.insert(bitmap->pixels.end(), color.begin(), color.end());
            }
        }
    }
    return bitmap;
}

// The rightmost column with ink in it.
int inkColumns(const RGBA8Image& image)
{
    // Stays −1 when no pixel's alpha exceeds 40; the threshold ignores faint antialiased edges.
    int rightmost = -1;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (pixelAt(image, x, y)[3] > 40) {
                rightmost = std::max(rightmost, static_cast<int>(x));
            }
        }
    }
    return rightmost;
}

TEST(ImageView, FitsOrFillsItsFrameAndKeepsItsPixelsStraight)
{
    struct Probe {
        Point point;
        Rgba expected;
    };
    struct Case {
        const char* what;
        std::shared_ptr<const RGBA8Image> bitmap;
        ContentMode mode;
        std::vector<Probe> probes;
    };
    // 30 × 10 pixels of red, green and blue bands, drawn into a 20 × 20 frame.
    const auto threeBands = bands({red, green, blue}, 10, 10);
    // Keeps the 30 × 10 size but only 12 bytes, far fewer than the 1200 that size needs.
    auto mismatched = std::make_shared<RGBA8Image>(*threeBands);
    mismatched->pixels.resize(12);
    // With fill, 30 × 10 is scaled by 2 to 60 × 20 and centred, so the frame shows source columns
    // 10–19: green only. With fit, it is scaled by 20 / 30 to 20 × 6.7 and centred vertically
    // between y 6.7 and 13.3. That puts y 2 and 18 in the empty bands, and x 2, 10 and 18 in the
    // red, green and blue bands.
    const Case cases[] = {
        {"fill keeps the middle band and crops the sides",
         threeBands,
         ContentMode::fill,
         {{{1, 10}, green}, {{10, 1}, green}, {{18, 18}, green}}},
        {"fit shows every band with empty bands above and below",
         threeBands,
         ContentMode::fit,
         {{{2, 10}, red},
          {{10, 10}, green},
          {{18, 10}, blue},
          {{10, 2}, transparent},
          {{10, 18}, transparent}}},
        {"a half transparent pixel keeps its colour",
         bands({{200, 100, 50, 128}}, 1, 1),
         ContentMode::fill,
         {{{10, 10}, {200, 100, 50, 128}}}},
        {"pixels that do not fill the size draw nothing",
         mismatched,
         ContentMode::fill,
         {{{10, 10}, transparent}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const RGBA8Image image =
            rendered(platform::ui::image(testCase.bitmap, testCase.mode).frame(20, 20), {20, 20});
        for (const Probe& probe : testCase.probes) {
            const Rgba seen = pixelAt(image, probe.point.x, probe.point.y);
            for (std::size_t channel = 0; channel < 4; ++channel) {
                // A tolerance of 3 absorbs rounding from premultiplying and unpremultiplying.
                EXPECT_NEAR(seen[channel], probe.expected[channel], 3)
                    << "at " << probe.point.x << ", " << probe.point.y << " channel " << channel;
            }
        }
    }

    // Offered no size, the bitmap takes its pixel size in points; offered one, it takes that.
    const View picture = platform::ui::image(threeBands, ContentMode::fit);
    LayoutEngine engine;
    // Each axis takes the proposed length where one is given, else the bitmap's pixel size, so
    // {50, none} gives 50 × 10.
    EXPECT_EQ(engine.sizeThatFits(*picture.node(), {}), (Size{30, 10}));
    EXPECT_EQ(engine.sizeThatFits(*picture.node(), {50, std::nullopt}), (Size{50, 10}));
    const auto elements = ViewLayout(picture, {100, 100}).elements();
    ASSERT_EQ(elements.size(), 1U);
    EXPECT_EQ(elements.front().kind, ElementKind::image);
    // Laid out in a 100 × 100 area, the image is a single element filling it.
    EXPECT_EQ(elements.front().frame, (Rect{0, 0, 100, 100}));
}

TEST(ClipShape, CutsTheViewToTheShapeOverItsFrame)
{
    const auto white = bands({{255, 255, 255, 255}}, 40, 40);
    struct Case {
        Shape shape;
        bool cornerShows;
    };
    for (const Case& testCase :
         {Case{Shape::circle(), false}, Case{Shape::roundedRectangle(16), false},
          Case{Shape::rectangle(), true}}) {
        // At scale 2, the 40-point frame is 80 × 80 pixels. Pixel (2, 2) is one point in from the
        // corner, which the circle and the 16-point rounded corner cut away. Pixel (40, 1) sits
        // half a point inside the top edge's middle.
        const RGBA8Image image = rendered(
            platform::ui::image(white, ContentMode::fill).frame(40, 40).clipShape(testCase.shape),
            {40, 40}, 2);
        EXPECT_EQ(pixelAt(image, 2, 2)[3] > 0, testCase.cornerShows);
        EXPECT_EQ(pixelAt(image, 40, 40)[3], 255);
        EXPECT_EQ(pixelAt(image, 40, 1)[3], 255) << "the middle of an edge stays";
    }
}

TEST(Shadow, DarkensBelowRightOfTheBoxAndNotAFarCorner)
{
    const View box = shape(Shape::rectangle(), Colors::white)
                         .frame(20, 20)
                         .shadow(Colors::black.opacity(0.5), 6, 4, 4)
                         .tag("box");
    // Both scales probe the same points, since at() multiplies by the scale.
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const RGBA8Image image = rendered(box, {80, 80}, scale);
        const auto at = [&](double x, double y) {
            return pixelAt(image, x * scale, y * scale);
        };
        // The box covers 30 to 50 in both directions and is drawn over its own shadow.
        EXPECT_EQ(at(40, 40), (Rgba{255, 255, 255, 255}));
        const Rgba belowRight = at(52, 52);
        EXPECT_GT(belowRight[3], 40);
        EXPECT_LT(belowRight[0], 10) << "the shadow is black";
        EXPECT_GT(at(52, 40)[3], 40) << "beside the box's right edge";
        EXPECT_LT(at(28, 28)[3], belowRight[3] / 2) << "the offset moves it down and right";
        EXPECT_EQ(at(2, 2)[3], 0);
        EXPECT_EQ(at(78, 78)[3], 0);
    }
    // The shadow adds pixels but leaves the box's layout frame unchanged.
    EXPECT_EQ(ViewLayout(box, {80, 80}).element("box")->frame, (Rect{30, 30, 20, 20}));
}

TEST(TextTracking, WidensTheTextByTheTrackingBetweenItsCharacters)
{
    const std::string word = "TRACKING";
    const Font font = Font::system(12, FontWeight::black, FontDesign::rounded);
    const auto wordView = [&](double tracking, TextFit fit) {
        return text(word, font, Colors::white, fit, tracking).tag("word");
    };
    const double plain =
        ViewLayout(wordView(0, TextFit::naturalWidth), {400, 40}).element("word")->frame.width;
    const double tracked =
        ViewLayout(wordView(0.8, TextFit::naturalWidth), {400, 40}).element("word")->frame.width;
    // Tracking goes between characters only, so eight letters widen by 0.8 × 7 = 5.6 points. The
    // word is ASCII, so its byte count equals its character count.
    EXPECT_NEAR(tracked - plain, 0.8 * static_cast<double>(word.size() - 1), 0.1);

    // Drawn as measured: the ink reaches further by the same amount, and a truncating text
    // given exactly its tracked width is drawn whole.
    const auto leading = [&](const View& view) {
        // The spacer pushes the text to the left edge, so both words start their ink at the same
        // column.
        return horizontalStack(VerticalAlignment::center, 0, {view, spacer()});
    };
    const int plainInk =
        inkColumns(rendered(leading(wordView(0, TextFit::naturalWidth)), {200, 30}));
    const int trackedInk =
        inkColumns(rendered(leading(wordView(0.8, TextFit::naturalWidth)), {200, 30}));
    EXPECT_NEAR(trackedInk - plainInk, 0.8 * static_cast<double>(word.size() - 1), 1.5);
    // Truncation measures with tracking included, so a frame exactly as wide as the tracked width
    // draws the same pixels as the natural-width text.
    EXPECT_EQ(
        rendered(leading(wordView(0.8, TextFit::truncate).frame(tracked, 20)), {200, 30}),
        rendered(leading(wordView(0.8, TextFit::naturalWidth).frame(tracked, 20)), {200, 30}));
}

TEST(Fade, OpacityRunsOverItsDurationAndHoldsOutsideIt)
{
    using std::chrono::milliseconds;
    // A start 5 s after the clock's zero keeps the −50 ms case at a positive instant.
    const platform::Instant start{std::chrono::seconds(5)};
    struct Case {
        milliseconds since;
        double fadeIn;
        bool running;
    };
    // The values run linearly over 200 ms: 0.25 at 50 ms and 0.5 at 100 ms. Before the start the
    // fade holds at 0 and is not running; at 200 ms and later it holds at 1 and has stopped. A
    // fade out is always 1 minus the fade in.
    for (const Case& testCase :
         {Case{milliseconds(-50), 0, false}, Case{milliseconds(0), 0, true},
          Case{milliseconds(50), 0.25, true}, Case{milliseconds(100), 0.5, true},
          Case{milliseconds(200), 1, false}, Case{milliseconds(900), 1, false}}) {
        SCOPED_TRACE(testCase.since.count());
        const platform::Instant now = start + testCase.since;
        const Fade fadeIn{FadeDirection::in, start};
        const Fade fadeOut{FadeDirection::out, start};
        EXPECT_DOUBLE_EQ(fadeIn.opacity(now), testCase.fadeIn);
        EXPECT_DOUBLE_EQ(fadeOut.opacity(now), 1 - testCase.fadeIn);
        EXPECT_EQ(fadeIn.isRunning(now), testCase.running);
    }
    EXPECT_EQ(Fade::standardDuration, milliseconds(200));
    // A zero duration is finished from its first instant.
    EXPECT_DOUBLE_EQ((Fade{FadeDirection::in, start, {}}.opacity(start)), 1) << "no duration";
}

TEST(Symbols, CreatorStudioSymbolsAreDrawn)
{
    for (const char* name : {"person.crop.circle.fill", "minus.circle.fill", "plus.circle.fill",
                             "chevron.right.circle.fill", "record.circle", "square.on.circle",
                             "video", "person.and.background.dotted", "mic.fill", "mic.slash.fill",
                             "sparkles.tv.fill", "flame.fill", "scope"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(isKnownSymbol(name));
        const RGBA8Image image =
            rendered(symbol(name, Font::system(20), Colors::white), {40, 40}, 1);
        int opaque = 0;
        // Every fourth byte from offset 3 is an alpha byte; alpha above 128 counts as opaque.
        for (std::size_t offset = 3; offset < image.pixels.size(); offset += 4) {
            opaque += image.pixels[offset] > 128 ? 1 : 0;
        }
        // More than a speck, less than the whole box: a shape with holes or outlines.
        EXPECT_GT(opaque, 40);
        // Of the 1600 pixels, more than 40 and fewer than 440 must be opaque.
        EXPECT_LT(opaque, 20 * 22);
    }
}

TEST(Symbols, SheetAndLobbySymbolsHaveTheirPartsAndCutOuts)
{
    // Points in the symbol's own box: one unit high, as wide as the symbol is.
    struct Case {
        const char* name;
        std::vector<Point> filled;
        std::vector<Point> clear;
    };
    const std::vector<Case> cases = {
        {"person.fill", {{0.45, 0.22}, {0.45, 0.8}}, {{0.06, 0.1}, {0.84, 0.1}}},
        // The gap around the checkmark cuts into the bust.
        {"person.fill.checkmark", {{0.42, 0.22}, {0.4, 0.8}, {0.99, 0.88}}, {{0.76, 0.73}}},
        {"bolt.circle.fill", {{0.5, 0.06}, {0.2, 0.5}, {0.8, 0.6}}, {{0.5, 0.5}, {0.48, 0.7}}},
        // The middle bump stands highest; below the base nothing is drawn.
        {"icloud.fill", {{0.7, 0.2}, {1.0, 0.8}, {0.12, 0.76}}, {{0.1, 0.3}, {0.7, 0.93}}},
        // The middle bar is taller than its neighbours, with the disc between them.
        {"waveform.circle.fill",
         {{0.57, 0.5}, {0.64, 0.75}, {0.5, 0.06}},
         {{0.5, 0.5}, {0.5, 0.7}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_TRUE(isKnownSymbol(testCase.name));
        const Size area{120, 80};
        const View view = symbol(testCase.name, Font::system(60), Colors::white);
        const auto drawn = ViewLayout(view, area).elements();
        ASSERT_EQ(drawn.size(), 1u);
        // The symbol's single laid-out frame is the box the case points are measured in.
        const Rect frame = drawn[0].frame;
        const RGBA8Image image = rendered(view, area);
        // Both coordinates scale by the frame's height. For a frame at x 10, y 5 and 60 high,
        // (0.45, 0.22) reads pixel (10 + 27, 5 + 13.2), that is (37, 18).
        const auto alphaAt = [&](Point point) {
            return pixelAt(image, frame.x + point.x * frame.height,
                           frame.y + point.y * frame.height)[3];
        };
        for (const Point& point : testCase.filled) {
            // The thresholds 200 and 55 leave room for antialiased edges near the probes.
            EXPECT_GT(alphaAt(point), 200) << point.x << ", " << point.y;
        }
        for (const Point& point : testCase.clear) {
            EXPECT_LT(alphaAt(point), 55) << point.x << ", " << point.y;
        }
    }
}

} // namespace

TEST(TextView, ATruncatedTextStaysInsideItsFrame)
{
    const std::string longText = "A very long banner headline that cannot fit";
    const View view = horizontalStack(
        VerticalAlignment::center, 0,
        {text(longText, Font::system(14, FontWeight::black), Colors::white).frame(80, 20),
         spacer()});
    // At scale 2 the 200 × 20 area is 400 × 40 pixels, and the 80-point text frame ends at pixel
    // column 160.
    const auto image = renderToImage(view, {200, 20}, 2);
    ASSERT_TRUE(image.has_value());
    const auto pixels = image->pixels();
    bool inkInside = false;
    for (std::uint32_t y = 0; y < image->height(); ++y) {
        for (std::uint32_t x = 0; x < image->width(); ++x) {
            const std::uint8_t alpha = pixels[y * image->bytesPerRow() + x * 4 + 3];
            // The spacer keeps the text at the left, so any ink from column 160 onward would mean
            // the text ran past its frame.
            if (x >= 160) {
                EXPECT_EQ(alpha, 0) << x << "," << y;
            } else if (alpha > 0) {
                inkInside = true;
            }
        }
    }
    EXPECT_TRUE(inkInside);
}
