/*
 * Tests the stock controls (switch, segmented picker, text field, sheet container and bordered
 * button) by laying each out in a ViewLayout and checking the frames of its tagged parts. Each
 * test also presses the control through activateButton and counts what its callback receives. Some
 * tests read a pixel from a scale-1 rendering to check colour. The helpers fetch a tagged frame or
 * a text element by exact content. They record a non-fatal failure instead of stopping, so one
 * missing part does not hide the checks after it.
 */
#include "platform/ui/BorderedButton.h"
#include "platform/ui/ImageSurface.h"
#include "platform/ui/SegmentedPicker.h"
#include "platform/ui/SheetContainer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewLayout.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

Rect controlFrameOf(const ViewLayout& layout, const std::string& tag)
{
    // A missing tag fails the expectation with the tag in the message, then yields an empty Rect
    // so the caller can go on.
    const auto element = layout.element(tag);
    EXPECT_TRUE(element.has_value()) << tag;
    return element ? element->frame : Rect{};
}

std::optional<LayoutElement> textElement(const ViewLayout& layout, const std::string& content)
{
    // Returns the first text element, in the layout's element order, whose content matches
    // exactly; a partial match does not count.
    for (const LayoutElement& element : layout.elements()) {
        if (element.kind == ElementKind::text && element.content == content) {
            return element;
        }
    }
    return std::nullopt;
}

// The straight-alpha colour of the pixel at a point of a layout drawn at scale 1.
std::array<std::uint8_t, 4> pixelAt(const View& view, Size size, Point point)
{
    // Each call renders the view afresh. Scale 1 makes a point coordinate the same as a pixel
    // coordinate.
    const auto image = renderToImage(view, size, 1);
    EXPECT_TRUE(image.has_value());
    if (!image) {
        return {};
    }
    const auto rgba = image->toRGBA8Image();
    // Point coordinates are cut to whole pixels. Four bytes a pixel with no row padding, so on a
    // 38-wide image the point (19, 3) is at byte (3 × 38 + 19) × 4 = 532.
    const std::size_t index =
        (static_cast<std::size_t>(point.y) * rgba.width + static_cast<std::size_t>(point.x)) * 4;
    return {rgba.pixels[index], rgba.pixels[index + 1], rgba.pixels[index + 2],
            rgba.pixels[index + 3]};
}

TEST(Switch, ShowsItsValueAndOnlyAsksForTheOpposite)
{
    // Both states are checked, so a switch that always drew one way or always asked for one value
    // fails.
    for (const bool isOn : {false, true}) {
        std::vector<bool> requested;
        const View view = toggleSwitch(isOn, [&](bool value) { requested.push_back(value); });
        const ViewLayout layout(view, {38, 22});
        const Rect track = controlFrameOf(layout, SwitchTags::track);
        const Rect knob = controlFrameOf(layout, SwitchTags::knob);
        if (isOn) {
            EXPECT_GT(knob.center().x, track.center().x) << "on: the knob sits at the trailing end";
        } else {
            EXPECT_LT(knob.center().x, track.center().x) << "off: the knob sits at the leading end";
        }
        // A press anywhere on the track toggles; the switch does not set its own value but asks
        // once for the opposite one.
        EXPECT_TRUE(layout.activateButton(track.center()));
        EXPECT_EQ(requested, std::vector<bool>{!isOn});
        // The track is green only while on.
        const auto trackPixel = pixelAt(view, {38, 22}, {19, 3});
        // The sample is three points down, in the horizontal middle of the 38-wide track. It
        // counts as green when green is above 150 and red below 100, and that must hold exactly
        // when the switch is on.
        EXPECT_EQ(trackPixel[1] > 150 && trackPixel[0] < 100, isOn)
            << "pixel " << int(trackPixel[0]) << "," << int(trackPixel[1]) << ","
            << int(trackPixel[2]);
    }
}

TEST(SegmentedPicker, PressingASegmentSelectsItsValue)
{
    const std::vector<PickerSegment> segments = {{0, "4P Co-Op & 3D Voice"},
                                                 {1, "Community Raid Maps"}};
    std::vector<std::int64_t> selected;
    const View picker =
        segmentedPicker(segments, 0, [&](std::int64_t value) { selected.push_back(value); },
                        {.label = "Mode", .font = Font::body()});
    const ViewLayout layout(picker, {500, 40});
    // The label is laid out as its own text, followed by a colon.
    ASSERT_TRUE(textElement(layout, "Mode:").has_value());
    // Each segment is tagged with the shared prefix followed by its title, so the titles must
    // differ for the tags to be unique.
    const Rect first = controlFrameOf(layout, std::string(segmentTagPrefix) + segments[0].title);
    const Rect second = controlFrameOf(layout, std::string(segmentTagPrefix) + segments[1].title);
    // The 1e-9 allows for rounding where one segment ends and the next begins.
    EXPECT_LE(first.maxX(), second.minX() + 1e-9) << "segments stand side by side in order";
    EXPECT_DOUBLE_EQ(first.y, second.y);

    EXPECT_TRUE(layout.activateButton(second.center()));
    EXPECT_TRUE(layout.activateButton(first.center()));
    // The callback gets the pressed segment's value even when it is the one already selected, as
    // the second press (value 0) shows.
    EXPECT_EQ(selected, (std::vector<std::int64_t>{1, 0}));

    // Only the chosen segment is raised off the track.
    const auto brightness = [&](std::int64_t selection) {
        const View drawn = segmentedPicker(segments, selection, {}, {.label = "Mode"});
        // The sample point is three points inside the first segment's leading edge, on its centre
        // line, taken from the layout above at the same 500 × 40 size.
        const auto pixel = pixelAt(drawn, {500, 40}, {first.minX() + 3, first.center().y});
        // Red times alpha: a raised (lighter, opaque) segment scores higher than the bare track.
        return int(pixel[0]) * int(pixel[3]);
    };
    EXPECT_GT(brightness(0), brightness(1));
}

TEST(TextField, DrawsTheCaretAndCompositionWhereTheyStand)
{
    TextFieldState state("NYC-6AVE");
    state.setFocused(true);
    // The caret steps back one character, so it sits before the final "E".
    state.pressKey(TextEditingKey::moveLeft);
    // The composition is drawn at the caret, so the text splits into "NYC-6AV", the composition,
    // the caret and "E", in that order.
    state.setComposition("か");
    int presses = 0;
    const View field = textField(state, {.placeholder = "Room Code"}, [&] { ++presses; });
    const ViewLayout layout(field, {300, 40});

    const Rect outer = controlFrameOf(layout, TextFieldTags::field);
    // The field is offered 300 points but is expected to lay out exactly 160 wide.
    EXPECT_DOUBLE_EQ(outer.width, 160) << "the field keeps its width";
    const auto before = textElement(layout, "NYC-6AV");
    const auto after = textElement(layout, "E");
    ASSERT_TRUE(before && after);
    const Rect composition = controlFrameOf(layout, TextFieldTags::composition);
    const Rect caret = controlFrameOf(layout, TextFieldTags::caret);
    EXPECT_LE(before->frame.maxX(), composition.minX());
    EXPECT_LE(composition.maxX(), caret.minX()) << "the caret follows the composed text";
    EXPECT_LE(caret.maxX(), after->frame.minX());
    // The field holds text, so no placeholder is laid out.
    EXPECT_FALSE(layout.element(TextFieldTags::placeholder).has_value());

    EXPECT_TRUE(layout.activateButton(outer.center()));
    EXPECT_EQ(presses, 1);
}

TEST(TextField, ShowsThePlaceholderOnlyWhileEmptyAndTheCaretOnlyWhileFocused)
{
    TextFieldState state;
    // The layout is rebuilt on each call so that it reflects the state's latest changes.
    const auto layoutOf = [&] {
        return ViewLayout(textField(state, {.placeholder = "Room Code"}, {}), {200, 40});
    };
    EXPECT_TRUE(layoutOf().element(TextFieldTags::placeholder).has_value());
    EXPECT_FALSE(layoutOf().element(TextFieldTags::caret).has_value());

    state.setFocused(true);
    EXPECT_TRUE(layoutOf().element(TextFieldTags::caret).has_value());
    // Focus alone does not hide the placeholder; only content does.
    EXPECT_TRUE(layoutOf().element(TextFieldTags::placeholder).has_value());

    state.setComposition("n");
    EXPECT_FALSE(layoutOf().element(TextFieldTags::placeholder).has_value())
        << "a composition in progress is content";
    state.insertText("ñ");
    // After the insert, a text element whose whole content is the inserted character is expected.
    EXPECT_TRUE(textElement(layoutOf(), "ñ").has_value());
}

TEST(SheetContainer, FramesItsContentUnderATitleBarWithItsConfirmingButton)
{
    int confirmed = 0;
    const View content = text("Body", Font::body(), Colors::primary).tag("content");
    const View sheet = sheetContainer({.title = "Sootmire Squad & Raids",
                                       .confirmationAction = SheetToolbarButton{"Done",
                                                                                [&] {
                                                                                    ++confirmed;
                                                                                }},
                                       .minimumSize = {520, 460}},
                                      content);
    // The sheet is presented over an empty view in a 1000 × 800 area, with no dismiss action.
    const ViewLayout presented(View().sheet(true, sheet, {}), {1000, 800});
    const Rect frame = controlFrameOf(presented, SheetContainerTags::sheet);
    EXPECT_GE(frame.width, 520);
    EXPECT_GE(frame.height, 460);
    const auto title = textElement(presented, "Sootmire Squad & Raids");
    ASSERT_TRUE(title.has_value());
    const Rect done = controlFrameOf(presented, SheetContainerTags::confirmationAction);
    EXPECT_LT(title->frame.maxX(), done.minX()) << "the button stands trailing in the title bar";
    // The one-point allowance lets the content touch the bar's bottom edge.
    EXPECT_GT(controlFrameOf(presented, "content").minY(), done.maxY() - 1)
        << "content below the bar";

    EXPECT_TRUE(presented.activateButton(done.center()));
    EXPECT_EQ(confirmed, 1);
}

TEST(BorderedButton, RunsItsActionAndGrowsWithItsTitle)
{
    int pressed = 0;
    const auto layoutOf = [&](const std::string& title) {
        // Offered 400 points, the button takes only the width its title needs, so two titles give
        // two widths.
        return ViewLayout(borderedButton(title, {}, [&] { ++pressed; }).tag("button"), {400, 40});
    };
    const ViewLayout shortButton = layoutOf("Clear");
    const ViewLayout longButton = layoutOf("Host / Join Room");
    EXPECT_LT(controlFrameOf(shortButton, "button").width,
              controlFrameOf(longButton, "button").width);
    EXPECT_TRUE(longButton.activateButton(controlFrameOf(longButton, "button").center()));
    EXPECT_EQ(pressed, 1);
}

} // namespace
