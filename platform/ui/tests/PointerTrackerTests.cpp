/*
 * Tests PointerTracker, which turns pointer down, move and up events against a ViewLayout into
 * button presses or drag callbacks. A Scene builds two 50 × 50 buttons in the top corners of a 300
 * × 300 stage, over a clear full-size drag layer. It records each press and each onChanged and
 * onEnded value. A button runs only when released over the button it was pressed on, and it runs
 * the action found in the layout passed at release. A drag starts only past its minimum distance,
 * and the tracker reports its translation and a predicted end translation.
 */
#include "platform/ui/PointerTracker.h"

#include <chrono>
#include <gtest/gtest.h>
#include <vector>

using namespace platform::ui;
using namespace std::chrono_literals;

namespace {

// Every time is an offset from this default instant.
const platform::Instant start{};

struct Scene {
    int leftPresses = 0;
    int rightPresses = 0;
    std::vector<DragValue> changes;
    std::vector<DragValue> ends;

    // Two buttons at the top of a stage that can be dragged.
    View view(int generation = 0)
    {
        DragGesture drag;
        // The drag reports nothing until the pointer is 4 points from where it went down.
        drag.minimumDistance = 4;
        drag.onChanged = [this](const DragValue& value) {
            changes.push_back(value);
        };
        drag.onEnded = [this](const DragValue& value) {
            ends.push_back(value);
        };
        const auto button = [](int& presses, int weight) {
            return shape(Shape::rectangle(), Colors::white)
                .frame(50, 50)
                .button([&presses, weight] { presses += weight; });
        };
        return depthStack({shape(Shape::rectangle(), Colors::clear).onDrag(drag),
                           verticalStack(HorizontalAlignment::center, 0,
                                         {horizontalStack(VerticalAlignment::center, 0,
                                                          {button(leftPresses, 1 + generation),
                                                           spacer(), button(rightPresses, 1)}),
                                          spacer()})});
    }
};

TEST(PointerTracker, AButtonRunsWhenReleasedOverTheButtonItWasPressedOn)
{
    Scene scene;
    const ViewLayout layout(scene.view(), {300, 300});
    PointerTracker tracker;

    tracker.pointerDown(layout, {25, 25}, start);
    // Moving about 7 points inside the button does not start the stage's drag.
    tracker.pointerMoved(layout, {30, 30}, start + 10ms);
    EXPECT_EQ(scene.leftPresses, 0);
    tracker.pointerUp(layout, {30, 30}, start + 20ms);
    EXPECT_EQ(scene.leftPresses, 1);

    // Released over the other button, or outside, nothing runs.
    tracker.pointerDown(layout, {25, 25}, start);
    tracker.pointerUp(layout, {275, 25}, start + 10ms);
    tracker.pointerDown(layout, {25, 25}, start);
    tracker.pointerUp(layout, {150, 150}, start + 10ms);
    tracker.pointerDown(layout, {25, 25}, start);
    tracker.cancel();
    // After cancel, the release runs nothing.
    tracker.pointerUp(layout, {25, 25}, start + 10ms);
    EXPECT_EQ(scene.leftPresses, 1);
    EXPECT_EQ(scene.rightPresses, 0);
    EXPECT_TRUE(scene.changes.empty());
}

TEST(PointerTracker, APressSurvivesARebuiltLayoutAndRunsTheNewAction)
{
    Scene scene;
    PointerTracker tracker;
    tracker.pointerDown(ViewLayout(scene.view(0), {300, 300}), {25, 25}, start);
    // The press began on a temporary layout gone before the release. The count of 10 (1 + 9) shows
    // the action came from the rebuilt layout.
    tracker.pointerUp(ViewLayout(scene.view(9), {300, 300}), {25, 25}, start + 10ms);
    EXPECT_EQ(scene.leftPresses, 10);
}

TEST(PointerTracker, ADragBeginsAfterItsMinimumDistanceAndPredictsItsEnd)
{
    Scene scene;
    const ViewLayout layout(scene.view(), {300, 300});
    PointerTracker tracker;

    tracker.pointerDown(layout, {100, 100}, start);
    // About 2.8 points from the start, under the minimum, so no drag yet.
    tracker.pointerMoved(layout, {102, 102}, start + 10ms);
    EXPECT_TRUE(scene.changes.empty());
    EXPECT_FALSE(tracker.isDragging());
    // 10 points down crosses the minimum; the first change reports the full translation from the
    // press point.
    tracker.pointerMoved(layout, {100, 110}, start + 20ms);
    tracker.pointerMoved(layout, {100, 150}, start + 60ms);
    EXPECT_TRUE(tracker.isDragging());
    ASSERT_EQ(scene.changes.size(), 2u);
    EXPECT_EQ(scene.changes[0].translation, (Size{0, 10}));
    EXPECT_EQ(scene.changes[1].location, (Point{100, 150}));
    EXPECT_EQ(scene.changes[1].startLocation, (Point{100, 100}));

    tracker.pointerUp(layout, {100, 200}, start + 100ms);
    ASSERT_EQ(scene.ends.size(), 1u);
    EXPECT_EQ(scene.ends[0].translation, (Size{0, 100}));
    // 100 points in the last 100 ms: 1000 points a second, carried on for a quarter second.
    EXPECT_NEAR(scene.ends[0].predictedEndTranslation.height, 100 + 250, 1e-9);
    EXPECT_NEAR(scene.ends[0].predictedEndTranslation.width, 0, 1e-9);
    EXPECT_FALSE(tracker.isDragging());
}

TEST(PointerTracker, ADragThatNeverBeganEndsSilentlyAndAPauseStopsThePrediction)
{
    Scene scene;
    const ViewLayout layout(scene.view(), {300, 300});
    PointerTracker tracker;
    tracker.pointerDown(layout, {100, 100}, start);
    // The drag never passed its minimum, so its release calls neither callback.
    tracker.pointerMoved(layout, {101, 101}, start + 10ms);
    tracker.pointerUp(layout, {101, 101}, start + 20ms);
    EXPECT_TRUE(scene.ends.empty());

    tracker.pointerDown(layout, {100, 100}, start);
    tracker.pointerMoved(layout, {100, 160}, start + 50ms);
    // Nothing moves between 50 ms and the release at 1000 ms, so no speed carries on and the
    // prediction equals the 60-point translation.
    tracker.pointerMoved(layout, {100, 160}, start + 900ms);
    tracker.pointerUp(layout, {100, 160}, start + 1000ms);
    ASSERT_EQ(scene.ends.size(), 1u);
    EXPECT_NEAR(scene.ends[0].predictedEndTranslation.height, 60, 1e-9);
    // Every press here was on the drag layer, away from both buttons.
    EXPECT_EQ(scene.leftPresses + scene.rightPresses, 0);
}

} // namespace
