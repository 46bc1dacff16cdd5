/*
 * Checks that a default VollaryHUDCallbacks has every closure set and accepts any argument without
 * effect. It also checks that copying the struct takes the closures by value, so reassigning one
 * in the original does not reach the copy.
 */
#include "engine/ui/VollaryHUDCallbacks.h"

#include <gtest/gtest.h>

namespace {

TEST(VollaryHUDCallbacks, EveryDefaultClosureIsSetAndDoesNothing)
{
    const VollaryHUDCallbacks callbacks;
    ASSERT_TRUE(callbacks.onSelectMode && callbacks.onExecuteAction && callbacks.onToggleFlip &&
                callbacks.onCycleLens && callbacks.onCycleCamera && callbacks.onToggleSimulcam &&
                callbacks.onCycleRealm && callbacks.onOpenModeSheet && callbacks.onToggleMute &&
                callbacks.onNextRealmRematch);
    callbacks.onSelectMode(2);
    // An out-of-range action id must also be accepted by the default closure.
    callbacks.onExecuteAction(-1);
    callbacks.onToggleFlip();
    callbacks.onCycleLens();
    callbacks.onCycleCamera();
    callbacks.onToggleSimulcam();
    callbacks.onCycleRealm();
    callbacks.onOpenModeSheet();
    callbacks.onToggleMute();
    callbacks.onNextRealmRematch();
}

TEST(VollaryHUDCallbacks, ACopyKeepsTheOwnersClosures)
{
    int selected = -1;
    VollaryHUDCallbacks callbacks;
    callbacks.onSelectMode = [&](std::int64_t mode) {
        selected = static_cast<int>(mode);
    };
    const VollaryHUDCallbacks copy = callbacks;
    copy.onSelectMode(3);
    EXPECT_EQ(selected, 3);
    // Replacing a closure in the original leaves the copy's alone.
    callbacks.onSelectMode = [](std::int64_t) {
    };
    // The copy still holds the first lambda, so it writes 1 into selected even after the original
    // was replaced.
    copy.onSelectMode(1);
    EXPECT_EQ(selected, 1);
}

} // namespace
