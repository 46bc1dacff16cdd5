/*
 * Tests a vertical scroll view built from a column of ten 50-point rows, each a tappable button.
 * It covers how tall the view is laid out, how the wheel moves the content and where that stops,
 * which row a press reaches, and what is drawn. The ScrollPosition is shared by every view the
 * fixture builds, so a scroll made through one ViewLayout only shows up in a layout built
 * afterwards from a fresh view(). For that reason each check after a scroll builds its layout
 * again.
 */
#include "platform/ui/ScrollView.h"
#include "platform/ui/ImageSurface.h"
#include "platform/ui/PointerTracker.h"
#include "platform/ui/ViewLayout.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

using namespace platform::ui;

namespace {

constexpr Color rowColor = Color::srgb(0.2, 0.2, 0.2);

// Ten rows of 50 points, each a button counting its presses, in a column that scrolls.
struct ScrolledList {
    // The same position object is handed to each view built below, so the offset carries over from
    // one layout to the next.
    std::shared_ptr<ScrollPosition> position = std::make_shared<ScrollPosition>();
    std::vector<int> presses = std::vector<int>(10, 0);

    // Each button captures this and its row index, so the ScrolledList must outlive every layout
    // built from the returned view.
    View view()
    {
        std::vector<View> rows;
        for (std::size_t index = 0; index < presses.size(); ++index) {
            rows.push_back(shape(Shape::rectangle(), rowColor)
                               .frame(200, 50)
                               .button([this, index] { ++presses[index]; })
                               .tag("row " + std::to_string(index)));
        }
        // The rows are stacked with no spacing, so the content is 50 points per row: ten rows make
        // 500.
        return verticalScrollView(verticalStack(HorizontalAlignment::leading, 0, std::move(rows)),
                                  position)
            .tag("list");
    }
};

// A missing tag records a non-fatal failure and yields an empty Rect, so the rest of the test
// still runs.
Rect scrolledFrameOf(const ViewLayout& layout, const std::string& tag)
{
    const auto element = layout.element(tag);
    EXPECT_TRUE(element.has_value()) << tag;
    return element ? element->frame : Rect{};
}

TEST(ScrollView, TakesNoMoreHeightThanItsContentAndNoMoreThanItIsOffered)
{
    ScrolledList list;
    // Offered 300 × 800, the view is as tall as its 500-point content and centred: x = (300 − 200)
    // / 2 = 50, y = (800 − 500) / 2 = 150. Offered only 120 points, it takes those 120 at y 0.
    EXPECT_EQ(scrolledFrameOf(ViewLayout(list.view(), {300, 800}), "list"),
              (Rect{50, 150, 200, 500}));
    EXPECT_EQ(scrolledFrameOf(ViewLayout(list.view(), {300, 120}), "list"),
              (Rect{50, 0, 200, 120}));
}

TEST(ScrollView, TheWheelMovesTheContentBetweenItsTopAndItsEnd)
{
    ScrolledList list;
    const Size area{200, 120};
    const Point inside{100, 60};
    {
        const ViewLayout layout(list.view(), area);
        // A positive step at offset 0 moves nothing and returns false. The point (100, 130) lies
        // below the 120-point frame, so no scroll view is hit there.
        EXPECT_FALSE(layout.scroll(inside, 2)) << "already at the top";
        EXPECT_FALSE(layout.scroll({100, 130}, -1)) << "outside the scroll view";
        EXPECT_TRUE(layout.scroll(inside, -1)) << "towards the user: further down";
    }
    // One step of −1 moved row 0 from 0 to −40.
    EXPECT_EQ(scrolledFrameOf(ViewLayout(list.view(), area), "row 0").y, -40);

    // Far beyond the end, the last row rests on the bottom edge.
    EXPECT_TRUE(ViewLayout(list.view(), area).scroll(inside, -100));
    // The offset is clamped at content height minus visible height: 500 − 120 = 380.
    EXPECT_DOUBLE_EQ(list.position->offset, 500 - 120);
    const ViewLayout atEnd(list.view(), area);
    // Row 9 spans 450–500 in the content; minus the offset of 380, that is 70–120.
    EXPECT_EQ(scrolledFrameOf(atEnd, "row 9").maxY(), 120);
    EXPECT_FALSE(atEnd.scroll(inside, -1));

    // A press lands on the row shown there, never on one scrolled out of view.
    EXPECT_TRUE(atEnd.activateButton({100, 100}));
    // The point y 100 falls within row 9's visible span, 70–120. The point y 125 lies below the
    // frame, so nothing is hit there.
    EXPECT_EQ(list.presses[9], 1);
    EXPECT_EQ(atEnd.hitTest({100, 125}).kind, HitTarget::Kind::none);

    // A position left beyond the end by a taller window is held to the end of the new room.
    const ViewLayout taller(list.view(), {200, 400});
    // With 400 points visible the largest offset is 500 − 400 = 100, so row 9 ends at 450 + 50 −
    // 100 = 400.
    EXPECT_EQ(scrolledFrameOf(taller, "row 9").maxY(), 400);
}

TEST(ScrollView, DrawsOnlyInsideItsFrameWithAnIndicatorWhenTheContentDoesNotFit)
{
    // The list over a clear filler that makes up 300 points, drawn; the red and alpha bytes of
    // a pixel, premultiplied.
    struct Drawing {
        std::optional<ImageSurface> image;
        std::pair<int, int> redAndAlpha(std::uint32_t x, std::uint32_t y) const
        {
            const auto pixels = image->pixels();
            // Pixels take 4 bytes each, with red at byte 2 and alpha at byte 3.
            const std::size_t at = std::size_t{y} * image->bytesPerRow() + std::size_t{x} * 4;
            return {pixels[at + 2], pixels[at + 3]};
        }
    };
    const auto draw = [](double listHeight, std::size_t rowCount) {
        ScrolledList list;
        // Five rows make 250 points, which fits inside the 300-point frame.
        list.presses.resize(rowCount);
        const View view =
            verticalStack(HorizontalAlignment::leading, 0,
                          {list.view().frame(200, listHeight),
                           shape(Shape::rectangle(), Colors::clear).frame(200, 300 - listHeight)});
        Drawing drawing{ImageSurface::make(200, 300)};
        EXPECT_TRUE(drawing.image.has_value());
        ViewLayout(view, {200, 300}).draw(*drawing.image);
        return drawing;
    };
    // Ten rows (500 points) in a 120-point list. The point y 200 falls in the clear filler below
    // the list's frame.
    const Drawing clipped = draw(120, 10);
    EXPECT_EQ(clipped.redAndAlpha(100, 60).second, 255) << "the rows inside";
    EXPECT_EQ(clipped.redAndAlpha(100, 200).second, 0) << "nothing below the frame";
    EXPECT_GT(clipped.redAndAlpha(195, 12).first, clipped.redAndAlpha(100, 12).first + 40)
        << "a light indicator at the right edge";
    // Only 120 of the 500 points are shown, about a quarter of the whole. A proportional indicator
    // at the top therefore ends well above y 110, leaving the row colour there.
    EXPECT_EQ(clipped.redAndAlpha(195, 110).first, clipped.redAndAlpha(100, 110).first)
        << "the indicator is as long as the shown part is of the whole";

    const Drawing fitting = draw(300, 5);
    EXPECT_EQ(fitting.redAndAlpha(195, 12), fitting.redAndAlpha(100, 12)) << "no indicator";
}

} // namespace
