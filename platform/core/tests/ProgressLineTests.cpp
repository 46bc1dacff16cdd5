/*
 * Drives ProgressLine with a FakeClock that the test advances by hand, so redraw skipping and
 * time-left estimates come out exactly the same on every run. Each drawing starts with \r and ends
 * with ESC[K to clear the rest of the terminal line, and the closing newline has appeared by the
 * time the line is destroyed.
 */
#include "platform/core/ProgressLine.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using namespace std::chrono_literals;

struct FakeClock {
    std::chrono::steady_clock::time_point now{};
    platform::ProgressLine::Clock reader()
    {
        // The lambda captures this, so the FakeClock must outlive every ProgressLine given this
        // reader.
        return [this] {
            return now;
        };
    }
};

} // namespace

// After 10 s, 100 of 900 are done, a rate of 10 per second. The remaining 800 therefore need 80 s,
// shown as 1:20, and 100/900 is shown rounded down to 11 %. The 101 update comes only 10 ms later
// and is not drawn, and the finished line shows no time left.
TEST(ProgressLine, SaysWhatHowFarAndTheTimeLeftAndEndsItsLine)
{
    FakeClock clock;
    std::ostringstream terminal;
    {
        platform::ProgressLine progress(terminal, true, clock.reader());
        progress.update("trailer frames", 0, 900);
        clock.now += 10s;
        progress.update("trailer frames", 100, 900);
        // Too soon after the last drawing: skipped.
        clock.now += 10ms;
        progress.update("trailer frames", 101, 900);
        clock.now += 70s;
        progress.update("trailer frames", 900, 900);
    }
    EXPECT_EQ(terminal.str(), "\rtrailer frames: 0/900 (0 %)\x1b[K"
                              "\rtrailer frames: 100/900 (11 %), about 1:20 left\x1b[K"
                              "\rtrailer frames: 900/900 (100 %)\x1b[K\n");
}

// The hour spent on screenshots does not count, because the estimate restarts with the new stage.
// Five of 10 frames in 2 s leaves 5 at 2.5 per second, which is 2 s, or 0:02.
TEST(ProgressLine, ReckonsTheTimeLeftFromTheStartOfEachStage)
{
    FakeClock clock;
    std::ostringstream terminal;
    platform::ProgressLine progress(terminal, true, clock.reader());
    progress.update("screenshots", 0, 8);
    clock.now += 1h;
    progress.update("trailer frames", 0, 10);
    clock.now += 2s;
    progress.update("trailer frames", 5, 10);
    EXPECT_NE(terminal.str().find("trailer frames: 5/10 (50 %), about 0:02 left"),
              std::string::npos)
        << terminal.str();
}

// With false as the second argument nothing is drawn, not even the final newline; the clock
// argument is left to its default.
TEST(ProgressLine, WritesNothingWhenNotShown)
{
    std::ostringstream terminal;
    {
        platform::ProgressLine progress(terminal, false);
        progress.update("matches", 1, 2);
        progress.update("matches", 2, 2);
    }
    EXPECT_TRUE(terminal.str().empty());
}
