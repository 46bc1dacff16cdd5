/*
 * Checks the fixed-step driver that turns frame times of any length into whole 1/60 s sub-steps of
 * a dice throw. Each test launches seeded dice and feeds frames through advance. It reads
 * throwSubSteps and pendingSeconds to see how much time was used and how much was carried over.
 * Several tests compare the result exactly with stepTrayPhysics called directly. The cases cover
 * the remainder carried between frames, the per-frame cap on sub-steps, idle frames that bank no
 * time, the settle limit forcing a rest, and the same outcome at any frame rate.
 */
#include "DiceTestSupport.h"
#include "engine/world/DiceFixedStep.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

// The driver's own sub-step length. It is used both to step the reference directly and to bound
// the remainder the driver carries.
constexpr float subStep = DiceFixedStep::subStepSeconds;

// Equal seeds give equal launches, so two vectors built from the same seed, or a copy of one,
// start from identical state.
std::vector<VollaryDieBody> launchedBackgammonDice(std::uint64_t seed)
{
    std::vector<VollaryDieBody> dice = restingDice(backgammonTray);
    Xorshift64Star random{seed};
    launch(dice, backgammonTray, random);
    return dice;
}

// Fixes the tray arguments to the backgammon tray, so tests pass only the frame time and the
// shared bounce counter.
bool advance(DiceFixedStep& driver, std::vector<VollaryDieBody>& dice, float dt,
             std::int64_t& counter)
{
    return driver.advance(dice, dt, backgammonTray.center, backgammonTray.halfExtents,
                          backgammonTray.floorY, counter);
}

} // namespace

TEST(DiceFixedStep, MatchesWholeSubStepsWhateverTheFrameTimes)
{
    std::vector<VollaryDieBody> driven = launchedBackgammonDice(0x5EED);
    // A copy of the driven dice, so the reference starts from exactly the same state.
    std::vector<VollaryDieBody> reference = driven;
    std::int64_t drivenCounter = 0;
    std::int64_t referenceCounter = 0;
    std::int64_t referenceSubSteps = 0;
    // Stays -1 until the reference reports rest. Once set, it stops any further reference
    // stepping.
    std::int64_t referenceRestSubStep = -1;
    int restReports = 0;

    DiceFixedStep driver;
    // Seven uneven frame times, cycled by frame % 7. Some are shorter than a sub-step and some
    // span several, so the remainder is exercised both ways.
    const float frameTimes[] = {0.004f, 0.03f, 0.0166f, 0.05f, 0.001f, 0.0123f, 0.021f};
    for (int frame = 0; frame < 2000 && restReports == 0; ++frame) {
        const std::int64_t before = driver.throwSubSteps();
        const bool rested = advance(driver, driven, frameTimes[frame % 7], drivenCounter);
        // The cap is checked only on frames that did not report rest. The rest frame counts as
        // zero steps here.
        const std::int64_t taken = rested ? 0 : driver.throwSubSteps() - before;
        ASSERT_LE(taken, platform::FrameSubSteps::largestCount);
        // After every frame less than one sub-step is left pending, so each whole step is taken as
        // soon as it fits.
        ASSERT_LT(driver.pendingSeconds(), double(subStep));
        // Catch the reference up one 1/60 s step at a time.
        const std::int64_t target =
            rested ? std::numeric_limits<std::int64_t>::max() : driver.throwSubSteps();
        // When the driver has rested, the target is unbounded, so the reference runs on until its
        // own rest report, which ends the loop.
        while (referenceSubSteps < target && referenceRestSubStep < 0) {
            ++referenceSubSteps;
            if (VollaryDieBody::stepTrayPhysics(reference, subStep, backgammonTray.center,
                                                backgammonTray.halfExtents, backgammonTray.floorY,
                                                referenceCounter)) {
                referenceRestSubStep = referenceSubSteps;
            }
        }
        // Exact equality means the driver took exactly the same sub-steps as the direct reference,
        // in the same order.
        ASSERT_TRUE(sameState(driven, reference)) << "frame " << frame;
        ASSERT_EQ(drivenCounter, referenceCounter);
        // Both must report rest in the same frame, not merely end in the same state.
        ASSERT_EQ(rested, referenceRestSubStep >= 0) << "frame " << frame;
        restReports += rested ? 1 : 0;
    }
    ASSERT_EQ(restReports, 1);
    // The rest came on its own, before the settle limit would force it.
    EXPECT_LT(referenceRestSubStep, DiceFixedStep::settleLimitSubSteps);

    // Once at rest, further frames step nothing and report nothing.
    for (int frame = 0; frame < 10; ++frame) {
        EXPECT_FALSE(advance(driver, driven, 0.05f, drivenCounter));
    }
    // The ten frames after the rest changed nothing.
    EXPECT_TRUE(sameState(driven, reference));
}

TEST(DiceFixedStep, CarriesTheRemainderOfEachFrame)
{
    std::vector<VollaryDieBody> dice = launchedBackgammonDice(7);
    std::int64_t counter = 0;
    DiceFixedStep driver;
    struct Frame {
        float dt;
        std::int64_t subStepsAfter;
    };
    // Trace: 1/120 leaves half a step pending (0 steps), and the second 1/120 completes one (1).
    // Then 0.01 is held (1), and another 0.01 passes 1/60, leaving about 0.0033 (2). Next, 0.05
    // plus that remainder gives 0.0533, which is three more steps (5). Zero, negative and NaN
    // frame times add none.
    const Frame frames[] = {
        {1 / 120.0f, 0}, {1 / 120.0f, 1}, {0.01f, 1}, {0.01f, 2},
        {0.05f, 5},      {0.0f, 5},       {-1.0f, 5}, {std::numeric_limits<float>::quiet_NaN(), 5},
    };
    for (const Frame& frame : frames) {
        EXPECT_FALSE(advance(driver, dice, frame.dt, counter));
        EXPECT_EQ(driver.throwSubSteps(), frame.subStepsAfter) << frame.dt;
    }

    // Reset clears both the step count and the pending time.
    driver.reset();
    EXPECT_EQ(driver.throwSubSteps(), 0);
    EXPECT_EQ(driver.pendingSeconds(), 0.0);
}

TEST(DiceFixedStep, BoundsTheSubStepsOfALongFrame)
{
    // Ten seconds, a huge finite value and infinity all clamp to largestCount sub-steps in one
    // frame.
    for (const float dt : {10.0f, 1e30f, std::numeric_limits<float>::infinity()}) {
        std::vector<VollaryDieBody> dice = launchedBackgammonDice(11);
        std::int64_t counter = 0;
        DiceFixedStep driver;
        EXPECT_FALSE(advance(driver, dice, dt, counter));
        EXPECT_EQ(driver.throwSubSteps(), platform::FrameSubSteps::largestCount) << dt;
        EXPECT_LT(driver.pendingSeconds(), double(subStep)) << dt;
        // The dropped time is not made up later.
        EXPECT_FALSE(advance(driver, dice, 0.0f, counter));
        EXPECT_EQ(driver.throwSubSteps(), platform::FrameSubSteps::largestCount) << dt;
    }
}

TEST(DiceFixedStep, BanksNoTimeWhileNothingMoves)
{
    // The dice start settled, so the frames below have nothing to move.
    std::vector<VollaryDieBody> dice = restingDice(backgammonTray);
    std::int64_t counter = 0;
    DiceFixedStep driver;
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_FALSE(advance(driver, dice, 0.016f, counter));
    }
    // Time offered while every die is settled is not kept.
    EXPECT_EQ(driver.pendingSeconds(), 0.0);

    Xorshift64Star random{3};
    launch(dice, backgammonTray, random);
    // After the launch, 0.016 s is just under one sub-step, so no step is taken. The next 0.001 s
    // brings the total to 0.017, past 1/60, and takes exactly one. This proves the idle frames
    // banked nothing.
    EXPECT_FALSE(advance(driver, dice, 0.016f, counter));
    EXPECT_EQ(driver.throwSubSteps(), 0);
    EXPECT_FALSE(advance(driver, dice, 0.001f, counter));
    EXPECT_EQ(driver.throwSubSteps(), 1);
}

TEST(DiceFixedStep, SettlesAThrowThatWouldNeverComeToRest)
{
    // A well exactly one die wide: the upper die keeps hopping on the lower one.
    const glm::vec3 wellCenter{0, 0, 0};
    // Half-extents of 0.48 equal the die half-size, so the only allowed centre for a die is x = z
    // = 0.
    const glm::vec2 wellHalfExtents{0.48f, 0.48f};
    std::vector<VollaryDieBody> dice{VollaryDieBody({0, 0.48f, 0}, false, {1, 1, 1}),
                                     VollaryDieBody({0, 1.3f, 0}, false, {1, 1, 1})};
    for (VollaryDieBody& die : dice) {
        die.isSettled = false;
        die.orientation =
            platform::Quaternion::fromAxisAngle(glm::normalize(glm::vec3(1, 2, 3)), 1.0f);
        // Both dice spin fast about Y, which keeps them from settling on their own.
        die.angularVelocity = {0, 40, 0};
    }
    std::int64_t counter = 0;
    DiceFixedStep driver;
    int restReports = 0;
    std::int64_t subSteps = 0;
    for (int frame = 0; frame < 400; ++frame) {
        const std::int64_t before = driver.throwSubSteps();
        if (driver.advance(dice, 0.025f, wellCenter, wellHalfExtents, 0.0f, counter)) {
            ++restReports;
            // The rest frame is counted as running up to the settle limit, so after the single
            // rest report the total equals that limit exactly.
            subSteps += DiceFixedStep::settleLimitSubSteps - before;
        } else {
            subSteps += driver.throwSubSteps() - before;
        }
        ASSERT_LE(subSteps, DiceFixedStep::settleLimitSubSteps);
    }
    EXPECT_EQ(restReports, 1);
    EXPECT_EQ(subSteps, DiceFixedStep::settleLimitSubSteps);
    for (const VollaryDieBody& die : dice) {
        ASSERT_TRUE(die.isSettled);
        ASSERT_GE(die.settledValue, 1);
        ASSERT_LE(die.settledValue, 6);
        EXPECT_GE(die.position.y, 0.48f);
        // Each forced die lies square on the face it reports.
        EXPECT_NEAR(die.orientation.rotate(cubeFaceAxis(die.settledValue)).y, 1.0f, 1e-5f);
    }
    // The upper die was frozen where it hopped, not dropped into the lower one.
    EXPECT_GT(dice[1].position.y - dice[0].position.y, 0.9f);
}

TEST(DiceFixedStep, LandsTheSameFacesAtWallClockPaceWhateverTheFrameRate)
{
    struct Flight {
        std::vector<VollaryDieBody> dice;
        std::int64_t frames = 0;
        std::int64_t bounces = 0;
    };
    // Frames of 1/fps seconds until the throw reports its rest.
    const auto fly = [](const DiceTray& tray, std::uint64_t seed, float framesPerSecond) {
        Flight flight{restingDice(tray)};
        Xorshift64Star random{seed};
        launch(flight.dice, tray, random);
        DiceFixedStep driver;
        const float dt = 1.0f / framesPerSecond;
        // Stops on the rest report or after 10,000 frames.
        while (flight.frames < 10'000 &&
               !driver.advance(flight.dice, dt, tray.center, tray.halfExtents, tray.floorY,
                               flight.bounces)) {
            ++flight.frames;
        }
        // Counts the frame that reported rest, which exits the loop before its increment.
        ++flight.frames;
        return flight;
    };
    for (const DiceTray& tray : {backgammonTray, royalUrTray}) {
        for (const std::uint64_t seed : {0x5EEDull, 42ull, 0xB5120262600ull}) {
            // At 60 frames per second every frame is one sub-step.
            const Flight reference = fly(tray, seed, 60);
            // A 60 fps flight of N frames lasts N × 1/60 s of simulated time.
            const double flightSeconds = double(reference.frames) * subStep;
            // Frames of 0.5 s and 0.2 s must give the same dice and bounce count as one-sub-step
            // frames.
            for (const float framesPerSecond : {2.0f, 5.0f}) {
                const Flight flight = fly(tray, seed, framesPerSecond);
                ASSERT_TRUE(sameState(flight.dice, reference.dice))
                    << framesPerSecond << " fps, seed " << seed;
                EXPECT_EQ(flight.bounces, reference.bounces);
                // The throw lands in the frame in which its flight time has passed.
                const double frameSeconds = 1.0 / framesPerSecond;
                // Example: a flight of 100 sub-steps lasts about 1.667 s. At 2 fps it must land in
                // frame 4, since 4 × 0.5 ≥ 1.667 and 3 × 0.5 < 1.667. The 1e-3 s slack absorbs
                // rounding.
                EXPECT_GE(double(flight.frames) * frameSeconds, flightSeconds - 1e-3)
                    << framesPerSecond << " fps";
                EXPECT_LT(double(flight.frames - 1) * frameSeconds, flightSeconds + 1e-3)
                    << framesPerSecond << " fps";
            }
        }
    }
}
