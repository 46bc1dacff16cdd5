/*
 * Tests of the juice physics kernel. A fresh kernel is at rest. Impacts raise trauma up to a cap
 * of 1, stretch the squash scale and count up. Each step decays trauma, relaxes the squash and
 * spends the hit stop.
 */
#include "TallowickCreatorStudio/Juice/TeskJuicePhysicsKernelV1030.h"

#include <gtest/gtest.h>

TEST(TeskJuicePhysicsKernelV1030, AppliesTheImpactRulesOfTheController)
{
    TeskJuicePhysicsKernelV1030 kernel;
    EXPECT_EQ(kernel.trauma, 0.0);
    EXPECT_EQ(kernel.squashScaleX, 1.0);
    EXPECT_EQ(kernel.squashScaleY, 1.0);

    kernel.triggerImpact(0.01, 0.1);
    EXPECT_DOUBLE_EQ(kernel.trauma, 0.0425);
    EXPECT_DOUBLE_EQ(kernel.squashScaleX, 1.014);
    EXPECT_DOUBLE_EQ(kernel.squashScaleY, 0.988);
    kernel.triggerImpact(3.0, 0.05);
    kernel.triggerImpact(3.0, 0.05);
    EXPECT_EQ(kernel.trauma, 1.0);
    // Two later requests of 0.05 s leave the 0.1 s hit stop of the first impact in place.
    EXPECT_EQ(kernel.hitStopRemaining, 0.1);
    EXPECT_EQ(kernel.totalImpactCount, 3);
}

TEST(TeskJuicePhysicsKernelV1030, DecaysEveryStepWithoutAThreshold)
{
    TeskJuicePhysicsKernelV1030 kernel;
    kernel.trauma = 0.0005;
    // Trauma ends at exactly zero here, not at a small remainder, and step reports false because
    // no hit stop is running.
    EXPECT_FALSE(kernel.step(1.0 / 60.0));
    EXPECT_EQ(kernel.trauma, 0.0);

    kernel.triggerImpact(1.0, 0.02);
    EXPECT_TRUE(kernel.step(0.01));
    // The expected values amount to a linear trauma decay of 1.9 per second: 0.019 over 0.01 s
    // here, and 0.38 over 0.2 s below.
    EXPECT_NEAR(kernel.trauma, 0.85 - 0.019, 1e-12);
    // The squash excess of 0.28 keeps 1 − 14 × 0.01 = 0.86 of itself, which is where the 0.2408
    // below comes from.
    EXPECT_NEAR(kernel.squashScaleX, 1.28 - 0.28 * 0.14, 1e-12);
    EXPECT_NEAR(kernel.hitStopRemaining, 0.01, 1e-12);
    EXPECT_FALSE(kernel.step(0.2)) << "a frame of 0.2 s is four steps of 0.05 s";
    EXPECT_EQ(kernel.hitStopRemaining, 0.0);
    EXPECT_NEAR(kernel.trauma, 0.831 - 0.38, 1e-12);
    EXPECT_NEAR(kernel.squashScaleX, 1.0 + 0.2408 * 0.3 * 0.3 * 0.3 * 0.3, 1e-12)
        << "relaxed by 14 x 0.05 four times";
}
