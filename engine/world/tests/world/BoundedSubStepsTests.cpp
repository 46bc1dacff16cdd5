/*
 * Checks BoundedSubSteps::advance, which cuts a span of time into equal steps no longer than a
 * bound and passes each to a callback, and the cap in countFor. A span within the bound comes back
 * as one unchanged step, and a longer one as equal steps that add up to it. Zero, negative, NaN or
 * infinite spans take no step, and an unusable bound leaves the span whole.
 */
#include "engine/world/BoundedSubSteps.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <numeric>
#include <vector>

namespace {

// Collects every step advance hands out, in order, so a case can compare count and values.
std::vector<float> subStepsOf(float span, float longest)
{
    std::vector<float> steps;
    BoundedSubSteps::advance(span, longest, [&](float step) { steps.push_back(step); });
    return steps;
}

} // namespace

TEST(BoundedSubSteps, ASpanWithinTheBoundIsOneStepOfExactlyThatSpan)
{
    for (const float span : {1.0f / 120, 1.0f / 60, 0.0371f, 0.05f}) {
        const std::vector<float> steps = subStepsOf(span, 0.05f);
        ASSERT_EQ(steps.size(), 1u) << span;
        // Exact equality: a span that already fits must not pass through any division that could
        // round it.
        EXPECT_EQ(steps.front(), span) << "bit for bit";
    }
}

TEST(BoundedSubSteps, ALongerSpanIsCutIntoEqualStepsWithinTheBoundThatAddUpToIt)
{
    struct Case {
        float span;
        std::size_t count;
    };
    // Worked case: 0.33 / 0.05 is 6.6, so 7 steps of about 0.0471; 0.0500001 is just over the
    // bound and already needs 2.
    const Case cases[] = {{0.0500001f, 2}, {0.1f, 2}, {0.33f, 7}, {0.5f, 10}, {2.0f, 40}};
    for (const Case& c : cases) {
        const std::vector<float> steps = subStepsOf(c.span, 0.05f);
        ASSERT_EQ(steps.size(), c.count) << c.span;
        for (const float step : steps) {
            EXPECT_EQ(step, steps.front()) << c.span;
            EXPECT_LE(step, 0.05f) << c.span;
        }
        // Starting the sum at 0.0 makes std::accumulate add in double, so only the rounding of
        // each float step counts against the 1e-6 tolerance.
        EXPECT_NEAR(std::accumulate(steps.begin(), steps.end(), 0.0), c.span, 1e-6) << c.span;
    }
}

TEST(BoundedSubSteps, NoTimeOrTimeThatIsNoNumberTakesNoStep)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    for (const float span : {0.0f, -1.0f, nan, infinity, -infinity}) {
        EXPECT_TRUE(subStepsOf(span, 0.05f).empty()) << span;
    }
    // Without a usable bound the span is flown whole.
    for (const float longest : {0.0f, -0.05f, nan}) {
        EXPECT_EQ(subStepsOf(0.3f, longest), std::vector<float>{0.3f}) << longest;
    }
    // A stall far beyond any frame is capped rather than looped through for ever.
    EXPECT_EQ(BoundedSubSteps::countFor(1e30f, 1e-6f), BoundedSubSteps::largestCount);
}
