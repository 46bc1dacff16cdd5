/*
 * Checks FrameSubSteps, which turns a frame's elapsed seconds into simulation steps. advance hands
 * a span up to the longest step back whole, a longer span as equal steps within the bound, a stall
 * as largestCount longest steps, and zero, negative or NaN time as one shortest step. FixedSteps
 * counts the whole fixed steps that fall due and carries the rest from frame to frame until reset.
 */
#include "platform/core/FrameSubSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace FrameSubSteps = platform::FrameSubSteps;

namespace {

// Shortest and longest step in seconds, in the order the cases below rely on.
constexpr FrameSubSteps::StepBounds<float> worldBounds{0.0001f, 0.05f};

// Collects the steps that advance hands to its callback, in order, so a test can compare counts
// and values.
template <class Seconds>
std::vector<Seconds> subStepsOf(Seconds span, FrameSubSteps::StepBounds<Seconds> bounds)
{
    std::vector<Seconds> steps;
    FrameSubSteps::advance(span, bounds, [&](Seconds step) { steps.push_back(step); });
    return steps;
}

} // namespace

TEST(FrameSubSteps, ASpanWithinTheBoundIsOneStepOfExactlyThatSpan)
{
    for (const float span : {0.0002f, 1.0f / 120, 1.0f / 60, 0.0371f, 0.05f}) {
        const std::vector<float> steps = subStepsOf(span, worldBounds);
        ASSERT_EQ(steps.size(), 1u) << span;
        EXPECT_EQ(steps.front(), span) << "bit for bit";
    }
}

TEST(FrameSubSteps, ALongerSpanIsCutIntoEqualStepsWithinTheBoundThatAddUpToIt)
{
    struct Case {
        float span;
        std::size_t count;
    };
    // Each count is the span over the longest step, rounded up: 0.33 / 0.05 is 6.6, so 7 steps of
    // about 0.0471 each; 0.0500001, just over the bound, already takes 2.
    const Case cases[] = {{0.0500001f, 2}, {0.1f, 2}, {0.33f, 7}, {0.5f, 10}, {1.5f, 30}};
    for (const Case& c : cases) {
        const std::vector<float> steps = subStepsOf(c.span, worldBounds);
        ASSERT_EQ(steps.size(), c.count) << c.span;
        for (const float step : steps) {
            EXPECT_EQ(step, steps.front()) << c.span;
            EXPECT_LE(step, 0.05f) << c.span;
        }
        EXPECT_NEAR(std::accumulate(steps.begin(), steps.end(), 0.0), c.span, 1e-6) << c.span;
    }
    // The same in double precision, for what keeps its time so.
    const std::vector<double> steps = subStepsOf(0.33, {1.0 / 240, 0.05});
    ASSERT_EQ(steps.size(), 7u);
    EXPECT_NEAR(std::accumulate(steps.begin(), steps.end(), 0.0), 0.33, 1e-15);
}

TEST(FrameSubSteps, AStallIsFlownAsTheLargestCountOfLongestStepsAndTheRestDropped)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // Since 1.5 s still makes thirty steps above, anything longer is capped: 1.5001 s, 1e30 and
    // even infinity give largestCount steps of 0.05, and the rest of the span is lost.
    for (const float span : {1.5001f, 2.0f, 1e30f, infinity}) {
        EXPECT_EQ(subStepsOf(span, worldBounds),
                  std::vector<float>(FrameSubSteps::largestCount, 0.05f))
            << span;
    }
    EXPECT_EQ(FrameSubSteps::countFor(1e30, 1e-6), FrameSubSteps::largestCount);
}

TEST(FrameSubSteps, NoTimeOrTimeThatIsNoNumberIsOneShortestStep)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float span :
         {0.0f, 0.00005f, 0.0001f, -1.0f, nan, -std::numeric_limits<float>::infinity()}) {
        // 0.00005 lies below the shortest step and is raised to it, while 0.0001 is exactly that
        // step.
        EXPECT_EQ(subStepsOf(span, worldBounds), std::vector<float>{0.0001f}) << span;
    }
    EXPECT_EQ(FrameSubSteps::countFor(std::nan(""), 0.05), 1);
    EXPECT_EQ(FrameSubSteps::countFor(-2.0, 0.05), 1);
}

TEST(FrameSubSteps, FixedStepsFallDueAsFramesCompleteThemAndCarryTheRest)
{
    constexpr double step = 1.0 / 64; // exact in binary, so the carried times are exact
    FrameSubSteps::FixedSteps steps(step);
    struct Frame {
        double span;
        std::int64_t due;
        double carried;
    };
    // Trace: two half steps make one step due; 2.75 steps leave 0.75 carried, which the next 0.25
    // completes; zero, negative and NaN spans add nothing; 29.5 steps twice make 29 due and then
    // 30, with 0.5 carried between them.
    const Frame frames[] = {
        {step / 2, 0, step / 2},
        {step / 2, 1, 0},
        {2.75 * step, 2, 0.75 * step},
        {0.25 * step, 1, 0},
        {0.0, 0, 0},
        {-1.0, 0, 0},
        {std::nan(""), 0, 0},
        {29.5 * step, 29, 0.5 * step},
        {29.5 * step, 30, 0},
    };
    for (const Frame& frame : frames) {
        EXPECT_EQ(steps.take(frame.span), frame.due) << frame.span / step;
        EXPECT_EQ(steps.pendingSeconds(), frame.carried) << frame.span / step;
    }
    steps.take(step / 2);
    steps.reset();
    EXPECT_EQ(steps.pendingSeconds(), 0.0);
}

TEST(FrameSubSteps, FixedStepsOfAStallAreCappedAndTheDroppedTimeIsNotMadeUpLater)
{
    for (const double span : {31.0 / 60, 10.0, 1e300, std::numeric_limits<double>::infinity()}) {
        FrameSubSteps::FixedSteps steps(1.0 / 60);
        // Leaves 0.9 of a step pending, so the stall lands on top of a part step that is already
        // held.
        steps.take(0.9 / 60);
        EXPECT_EQ(steps.take(span), FrameSubSteps::largestCount) << span;
        EXPECT_LT(steps.pendingSeconds(), 1.0 / 60) << span;
        EXPECT_GE(steps.pendingSeconds(), 0.0) << span;
        // None of the dropped time is still owed.
        EXPECT_EQ(steps.take(0.0), 0) << span;
    }
}
