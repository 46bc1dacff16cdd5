/*
 * Checks that a manual clock stays put until advanced or set, and that the shared steady clock
 * never reads earlier on a second call.
 */
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Clock, ManualClockMovesOnlyWhenTold)
{
    platform::ManualClock clock;
    const platform::Instant start = clock.now();
    EXPECT_EQ(clock.now(), start);
    clock.advance(1500ms);
    EXPECT_EQ(clock.now() - start, 1500ms);
    clock.set(start + 10s);
    EXPECT_EQ(clock.now(), start + 10s);

    const platform::Clock& steady = platform::SteadyClock::shared();
    const platform::Instant before = steady.now();
    EXPECT_GE(steady.now(), before);
}
