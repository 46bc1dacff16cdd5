/*
 * Tests the layout engine through ViewLayout: how stacks split width among fixed children,
 * spacers, texts and flexible shapes, and how they align across their axis. It also covers
 * padding, panels, minimum frames, depth stacks, geometry readers and rotation. Other tests check
 * hit testing and button activation, including front-most targets, disabled buttons and presented
 * sheets that take every press. Fixed-size tagged blocks make frames predictable, and frameOf
 * looks frames up by tag. One test calls LayoutEngine::sizeThatFits directly to check what a stack
 * reports when offered unbounded width.
 */
#include "platform/ui/View.h"
#include "platform/ui/ViewLayout.h"

#include "Layout.h"

#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

using namespace platform::ui;

namespace platform::ui {

// Lets gtest print a Rect in failure messages; it is found by argument-dependent lookup, so it
// must sit in Rect's namespace.
void PrintTo(const Rect& rect, std::ostream* stream)
{
    *stream << "{" << rect.x << ", " << rect.y << ", " << rect.width << ", " << rect.height << "}";
}

} // namespace platform::ui

namespace {

// A fixed-size block that reports itself by tag.
View block(const std::string& tag, double width, double height)
{
    // Tagging the framed shape makes the tag's frame the block's own fixed size.
    return shape(Shape::rectangle(), Colors::white).frame(width, height).tag(tag);
}

Rect frameOf(const ViewLayout& layout, const std::string& tag)
{
    const auto element = layout.element(tag);
    EXPECT_TRUE(element.has_value()) << tag;
    return element ? element->frame : Rect{};
}

TEST(Layout, SpacersPushTheOtherChildrenToTheEdges)
{
    const View row = horizontalStack(VerticalAlignment::top, 8,
                                     {block("left", 100, 30), spacer(4), block("middle", 50, 10),
                                      spacer(4), block("right", 60, 20)});
    const ViewLayout layout(row, {500, 30});
    EXPECT_EQ(frameOf(layout, "left"), (Rect{0, 0, 100, 30}));
    // Widths 100 + 50 + 60 and four gaps of 8 leave 500 − 210 − 32 = 258 for the spacers, 129
    // each. That puts "right" at 500 − 60 = 440 and "middle" at 245.
    EXPECT_EQ(frameOf(layout, "right"), (Rect{440, 0, 60, 20}));
    // The two spacers share the free width evenly, so the middle block sits between them.
    EXPECT_EQ(frameOf(layout, "middle"), (Rect{(100 + 8 + 440 - 8) / 2.0 - 25, 0, 50, 10}));
}

TEST(Layout, StacksWithSpacersStayFlexibleWhenOfferedUnboundedRoom)
{
    // A row asks each child how wide it could grow. A stack holding spacers answers infinity,
    // never infinity minus infinity, so that it still takes what its siblings leave.
    const View twoSpacers =
        horizontalStack(VerticalAlignment::center, 0,
                        {block("a", 10, 10), spacer(3), spacer(), block("b", 10, 10)});
    LayoutEngine engine;
    const Size unbounded =
        engine.sizeThatFits(*twoSpacers.node(), {std::numeric_limits<double>::infinity(), 40});
    // The width is infinite because of the spacers; the height is the taller block's 10.
    EXPECT_EQ(unbounded, (Size{std::numeric_limits<double>::infinity(), 10}));

    struct Case {
        const char* what;
        View row;
        std::vector<std::pair<std::string, Rect>> frames;
    };
    const Case cases[] = {
        {"two spacers beside a fixed block",
         horizontalStack(VerticalAlignment::top, 0, {twoSpacers.tag("inner"), block("c", 20, 10)}),
         {{"inner", {0, 15, 280, 10}}, {"b", {270, 15, 10, 10}}, {"c", {280, 15, 20, 10}}}},
        {"a shape and a spacer beside a fixed block",
         horizontalStack(
             VerticalAlignment::top, 0,
             {horizontalStack(VerticalAlignment::top, 0,
                              {shape(Shape::rectangle(), Colors::white).tag("shape"), spacer()}),
              block("c", 20, 10)}),
         {{"shape", {0, 0, 280, 40}}, {"c", {280, 0, 20, 10}}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        const ViewLayout layout(testCase.row, {300, 40});
        for (const auto& [tag, frame] : testCase.frames) {
            EXPECT_EQ(frameOf(layout, tag), frame) << tag;
        }
    }
}

TEST(Layout, TextsTakeTheRoomBeforeSpacersDoAndTruncateOnlyWhenItRunsOut)
{
    const std::string title = "A rather long title for a narrow row";
    const auto row = [&](double width) {
        return ViewLayout(horizontalStack(VerticalAlignment::center, 8,
                                          {text(title, Font::body(), Colors::white).tag("title"),
                                           spacer(4), block("fixed", 120, 20)}),
                          {width, 40});
    };
    // Offered 2000 points, the title lays out at its ideal, untruncated width.
    const double idealWidth = frameOf(row(2000), "title").width;
    ASSERT_GT(idealWidth, 100);

    // With room to spare the text keeps its full width however many spacers share the row.
    EXPECT_DOUBLE_EQ(frameOf(row(idealWidth + 200), "title").width, idealWidth);
    // Short of room, the spacer shrinks to its minimum before the text is cut.
    const double tight = idealWidth + 8 + 4 + 8 + 120 - 30;
    EXPECT_DOUBLE_EQ(frameOf(row(tight), "title").width, idealWidth - 30);
    // The row still fills the whole offer, with the fixed block flush against its trailing edge.
    EXPECT_DOUBLE_EQ(frameOf(row(tight), "fixed").maxX(), tight);
}

TEST(Layout, StacksAlignTheirChildrenAcrossTheirAxis)
{
    const auto column = [](HorizontalAlignment alignment) {
        return ViewLayout(
            verticalStack(alignment, 5, {block("wide", 100, 10), block("narrow", 40, 10)}),
            {100, 25});
    };
    EXPECT_EQ(frameOf(column(HorizontalAlignment::leading), "narrow"), (Rect{0, 15, 40, 10}));
    EXPECT_EQ(frameOf(column(HorizontalAlignment::center), "narrow"), (Rect{30, 15, 40, 10}));
    // 100 − 40 = 60 across: the centred case gets half, 30.
    EXPECT_EQ(frameOf(column(HorizontalAlignment::trailing), "narrow"), (Rect{60, 15, 40, 10}));

    const ViewLayout row(horizontalStack(VerticalAlignment::bottom, 0,
                                         {block("tall", 10, 30), block("short", 10, 10)}),
                         {20, 30});
    // Bottom alignment puts the 10-high block at 30 − 10 = 20.
    EXPECT_EQ(frameOf(row, "short"), (Rect{10, 20, 10, 10}));
}

TEST(Layout, PaddingFramesAndDepthStacksPlaceTheirContent)
{
    const View panelled =
        panel(block("content", 40, 20), {10, 5, Colors::black, 8, Outline{Colors::white, 1}})
            .tag("panel");
    const ViewLayout layout(depthStack({block("back", 200, 100), panelled}), {200, 100});
    // The panel's 10 and 5 pad the 40 × 20 content to 60 × 30. The depth stack centres it at ((200
    // − 60) / 2, (100 − 30) / 2) = (70, 35).
    EXPECT_EQ(frameOf(layout, "panel"), (Rect{70, 35, 60, 30}));
    EXPECT_EQ(frameOf(layout, "content"), (Rect{80, 40, 40, 20}));

    const ViewLayout minimum(block("small", 10, 10).minimumFrame(50, 40).tag("frame"), {300, 300});
    // The minimum frame grows to 50 × 40, centred in the 300 × 300 offer at (125, 130). The 10 ×
    // 10 block is centred inside it at (145, 145).
    EXPECT_EQ(frameOf(minimum, "frame"), (Rect{125, 130, 50, 40}));
    EXPECT_EQ(frameOf(minimum, "small"), (Rect{145, 145, 10, 10}));
}

TEST(Layout, TextsFitTheWidthTheyAreOffered)
{
    const std::string words = "several words that wrap onto more than one line";
    const auto width = [&](TextFit fit, double offered) {
        return ViewLayout(text(words, Font::body(), Colors::white, fit).tag("text"),
                          {offered, 400});
    };
    const Rect ideal = frameOf(width(TextFit::truncate, 2000), "text");
    EXPECT_DOUBLE_EQ(frameOf(width(TextFit::truncate, 100), "text").width, 100);
    // A truncated text keeps one line's height however narrow it is.
    EXPECT_DOUBLE_EQ(frameOf(width(TextFit::truncate, 100), "text").height, ideal.height);
    // A natural-width text ignores the narrower offer.
    EXPECT_DOUBLE_EQ(frameOf(width(TextFit::naturalWidth, 100), "text").width, ideal.width);
    const Rect wrapped = frameOf(width(TextFit::wrap, 100), "text");
    EXPECT_LE(wrapped.width, 100);
    // Wrapping within 100 points must take more than two lines.
    EXPECT_GT(wrapped.height, 2 * ideal.height);
}

TEST(Layout, AGeometryReaderBuildsForTheSizeItIsGiven)
{
    Size seen;
    const View reader = geometryReader([&](Size size) {
        seen = size;
        return block("inner", size.width / 2, size.height / 2);
    });
    const ViewLayout layout(reader, {300, 120});
    EXPECT_EQ(seen, (Size{300, 120}));
    // The builder's view is placed at the reader's origin, not centred.
    EXPECT_EQ(frameOf(layout, "inner"), (Rect{0, 0, 150, 60}));
}

TEST(Layout, ARotationTurnsFramesAndPressesButNotTheLayout)
{
    int pressed = 0;
    const View column = verticalStack(
        HorizontalAlignment::center, 0,
        {block("top", 100, 20).button([&] { ++pressed; }).tag("button"), block("bottom", 100, 80)});
    const ViewLayout layout(column.rotation(std::numbers::pi).tag("turned"), {100, 100});
    // The rotated view keeps its unrotated 100 × 100 frame.
    EXPECT_EQ(frameOf(layout, "turned"), (Rect{0, 0, 100, 100}));
    const auto button = layout.element("button");
    ASSERT_TRUE(button.has_value());
    // A half turn moves the top 20-point button to the bottom band (y 80 to 100); the element also
    // reports the rotation.
    EXPECT_EQ(button->frame, (Rect{0, 80, 100, 20}));
    EXPECT_DOUBLE_EQ(button->rotation, std::numbers::pi);

    // The top band now shows the turned bottom block, which is not a button.
    EXPECT_FALSE(layout.activateButton({50, 10}));
    EXPECT_TRUE(layout.activateButton({50, 90}));
    EXPECT_EQ(pressed, 1);
}

TEST(Layout, HitTestingFindsTheFrontMostTarget)
{
    int back = 0;
    int front = 0;
    const View scene = depthStack({
        shape(Shape::rectangle(), Colors::clear).frame(200, 200).onDrag({}),
        verticalStack(HorizontalAlignment::center, 0,
                      {block("under", 50, 50).button([&] { ++back; }),
                       panel(block("inside", 20, 20), {5, 5, Colors::black, 4, std::nullopt})}),
        block("over", 50, 25).button([&] { ++front; }),
        block("off", 10, 10).button([] {}, false).padding(EdgeInsets{0, 150, 150, 0}),
    });
    const ViewLayout layout(scene, {200, 200});
    // "over" sits centred on top of the upper half of "under".
    EXPECT_TRUE(layout.activateButton({100, 100}));
    EXPECT_EQ(front, 1);
    // Above "over" but inside "under", the press reaches the back button.
    EXPECT_TRUE(layout.activateButton({100, 70}));
    EXPECT_EQ(back, 1);

    const Rect panelFrame = frameOf(layout, "inside");
    // Two points left of the inner block falls in the panel's padding. The panel absorbs the
    // press, so it does not reach the drag layer behind.
    EXPECT_EQ(layout.hitTest({panelFrame.minX() - 2, panelFrame.minY()}).kind,
              HitTarget::Kind::absorbed);
    // The corner is covered only by the full-size clear shape, so the drag layer takes it.
    EXPECT_EQ(layout.hitTest({5, 5}).kind, HitTarget::Kind::drag);

    const HitTarget disabled = layout.hitTest(frameOf(layout, "off").center());
    // A disabled button is still found as a button target, but activating it runs nothing and
    // reports false.
    EXPECT_EQ(disabled.kind, HitTarget::Kind::button);
    EXPECT_FALSE(disabled.isEnabled);
    EXPECT_FALSE(layout.activateButton(frameOf(layout, "off").center()));

    const ViewLayout spaced(horizontalStack(VerticalAlignment::center, 0,
                                            {block("a", 10, 10), spacer(), block("b", 10, 10)}),
                            {200, 10});
    // A spacer's area catches no press.
    EXPECT_EQ(spaced.hitTest({100, 5}).kind, HitTarget::Kind::none);
}

TEST(Layout, AShownSheetTakesEveryPressUntilItIsDismissed)
{
    int behind = 0;
    int onSheet = 0;
    int dismissed = 0;
    const auto scene = [&](bool isPresented) {
        return block("page", 400, 300)
            .button([&] { ++behind; })
            .sheet(isPresented,
                   block("sheetButton", 100, 40).button([&] { ++onSheet; }).padding(20),
                   [&] { ++dismissed; });
    };
    const ViewLayout hidden(scene(false), {400, 300});
    EXPECT_FALSE(hidden.element("sheetButton").has_value());
    // With no sheet shown there is nothing to dismiss.
    EXPECT_FALSE(hidden.dismissTopSheet());
    EXPECT_TRUE(hidden.activateButton({10, 10}));

    const ViewLayout shown(scene(true), {400, 300});
    // The button plus 20 points of padding makes 140 × 80, centred at (130, 110), so the button
    // sits at (150, 130).
    EXPECT_EQ(frameOf(shown, "sheetButton"), (Rect{150, 130, 100, 40}));
    EXPECT_TRUE(shown.activateButton({200, 150}));
    // x 140 is inside the sheet's padding but left of its button.
    EXPECT_EQ(shown.hitTest({140, 150}).kind, HitTarget::Kind::absorbed) << "the sheet's margin";
    // The layout was built with the sheet shown, so it stays shown after the dismiss action has
    // run.
    EXPECT_TRUE(shown.dismissTopSheet());
    EXPECT_EQ(dismissed, 1);
    // A press around the sheet closes it and reaches nothing behind it.
    EXPECT_TRUE(shown.activateButton({10, 10}));
    EXPECT_EQ(behind, 1);
    EXPECT_EQ(onSheet, 1);
    EXPECT_EQ(dismissed, 2);
}

TEST(Layout, AStackPlacedAtTheSizeItMeasuredKeepsTheSplitItMeasured)
{
    // A badge that is mostly padding, so less flexible but wider than the caption beside it:
    // an even split of the row's own width would cut the badge.
    const View badgeView = text("Badge", Font::body(), Colors::white).padding(200, 0).tag("badge");
    const View captionView =
        text("A caption of some length", Font::body(), Colors::white).tag("caption");
    const View row = horizontalStack(VerticalAlignment::center, 10, {badgeView, captionView});
    // Ideal widths are measured alone in a 4000-point offer and compared with the widths inside
    // the row.
    const double badgeWidth = frameOf(ViewLayout(badgeView, {4000, 40}), "badge").width;
    const double captionWidth = frameOf(ViewLayout(captionView, {4000, 40}), "caption").width;
    ASSERT_GT(badgeWidth, captionWidth);
    const double rowWidth = badgeWidth + 10 + captionWidth;

    struct Case {
        const char* what;
        View view;
        double width;
    };
    const Case cases[] = {
        {"centred in a wider area", row, 4000},
        {"exactly its width", row, rowWidth},
        {"padded inside a column that centres it",
         verticalStack(HorizontalAlignment::center, 0, {row.padding(13.3)}), 4000},
    };
    for (const Case& c : cases) {
        const ViewLayout layout(c.view, {c.width, 80});
        EXPECT_DOUBLE_EQ(frameOf(layout, "caption").width, captionWidth) << c.what;
        EXPECT_DOUBLE_EQ(frameOf(layout, "badge").width, badgeWidth) << c.what;
    }

    // Short of room, the row shares what it has and places the children as it measured them.
    const ViewLayout tight(verticalStack(HorizontalAlignment::center, 0, {row}),
                           {rowWidth - 50, 80});
    const Rect badge = frameOf(tight, "badge");
    const Rect caption = frameOf(tight, "caption");
    // The row uses exactly the width it was offered and keeps the 10-point spacing between its
    // children.
    EXPECT_DOUBLE_EQ(badge.width + 10 + caption.width, rowWidth - 50);
    EXPECT_DOUBLE_EQ(caption.x, badge.maxX() + 10);
}

TEST(Layout, AColumnAsWideAsItsFixedLineStillShowsItsOtherLinesInFull)
{
    // The stat line keeps its full width whatever it is offered, so the badge reports that width
    // also when a row probes it with no width at all, its name cut to nothing then. Placed in a
    // row with room, the badge shows its name in full.
    const View name = text("Player 1", Font::body(), Colors::white).tag("name");
    const View stats = text("Off 0/15 · 167 Pips · YOUR TURN", Font::caption(), Colors::white,
                            TextFit::naturalWidth);
    const View badge = verticalStack(HorizontalAlignment::leading, 2, {name, stats});
    const double nameWidth = frameOf(ViewLayout(name, {4000, 40}), "name").width;
    const View row =
        horizontalStack(VerticalAlignment::center, 8, {badge, block("other", 50, 10), spacer()});
    // Offered 600 points beside a 50-point block and a spacer, the badge must be wide enough for
    // the name at its full width.
    EXPECT_DOUBLE_EQ(frameOf(ViewLayout(row, {600, 60}), "name").width, nameWidth);
}

TEST(Layout, ReportsTextsAndSymbolsWithTheTagsAroundThem)
{
    const View content = panel(label("sparkles", "Shine", Font::body(), Colors::yellow),
                               {4, 4, Colors::black, 4, std::nullopt})
                             .button([] {})
                             .tag("labelled");
    const ViewLayout layout(verticalStack(HorizontalAlignment::center, 0, {content}).tag("outer"),
                            {300, 100});
    std::vector<std::string> seen;
    // View elements are skipped; only the symbol and the text are checked.
    for (const LayoutElement& element : layout.elements()) {
        if (element.kind == ElementKind::view) {
            continue;
        }
        seen.push_back(element.content);
        // Enclosing tags list from the outermost in.
        EXPECT_EQ(element.enclosingTags, (std::vector<std::string>{"outer", "labelled"}));
        EXPECT_TRUE(frameOf(layout, "labelled").contains(element.frame));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"sparkles", "Shine"}));
    // The tag wraps the button, so the tagged element is reported as a button.
    EXPECT_TRUE(layout.element("labelled")->isButton);
    // isKnownSymbol answers for named symbols: both given names are known, and the one with face 7
    // is not.
    EXPECT_TRUE(isKnownSymbol("sparkles"));
    EXPECT_TRUE(isKnownSymbol("die.face.6.fill"));
    EXPECT_FALSE(isKnownSymbol("die.face.7.fill"));
}

} // namespace
