/*
 * Tests World's camera rig and lighting palettes. Covered are the fixed presets cycled in a ring,
 * the orbit set from yaw, pitch and distance, the dice-following shot during a throw, per-frame
 * smoothing, recovery after slow frames, roll shake from trauma, and realm palettes.
 * convergeCameraImmediately snaps the camera to its goal without touching the clock. A pose read
 * afterwards therefore still carries the hand-held wobble. wobble() recomputes that wobble from
 * elapsedSeconds, and the tests add it to expected eyes but never to targets.
 */
#include "WorldTestSupport.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <limits>

namespace {

void expectNear(glm::vec3 actual, glm::vec3 expected, float tolerance, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The hand-held wobble the rig adds at the world's clock.
glm::vec3 wobble(const World& world)
{
    // x swings 0.04 at 2.3 rad/s, y swings 0.0288 (0.72 x 0.04) at 3.1 rad/s, and z not at all. At
    // t = 0 this gives (0, 0.0288, 0).
    const float t = world.elapsedSeconds();
    return {0.04f * std::sin(2.3f * t), 0.72f * 0.04f * std::cos(3.1f * t), 0};
}

} // namespace

// Three presets form a ring, so three cycles return to index 0 and the salon shot. The salon eye
// sits at pitch 0.86 and distance 20.5 on the +z side, about (0, 15.5, 13.4).
TEST(CameraRig, FixedPresets)
{
    struct Case {
        int cycles;
        const char* label;
        glm::vec3 eye;
        glm::vec3 target;
        float focalLengthMm;
        float fStop;
    };
    const float pitch = 0.86f;
    const float distance = 20.5f;
    const Case cases[] = {
        {0,
         "35mm Candlelit Salon",
         {0, distance * std::sin(pitch), distance * std::cos(pitch)},
         {0, 0.45f, 0},
         35,
         2.2f},
        {1, "45mm Heirloom Macro", {6.8f, 8.8f, 12.2f}, {0, 0.5f, 0}, 45, 2.0f},
        {2, "32mm Overhead Tabletop", {0, 21.5f, 5.5f}, {0, 0.4f, 0}, 32, 2.8f},
        {3,
         "35mm Candlelit Salon",
         {0, distance * std::sin(pitch), distance * std::cos(pitch)},
         {0, 0.45f, 0},
         35,
         2.2f},
    };
    // Kalah takes the presets as they stand; the games with dice frame them for their boards.
    for (const Case& c : cases) {
        World world(kalahMode, 1);
        // Advancing the clock by 0.37 s makes the wobble nonzero, so the test really checks that
        // it is added.
        world.step(0.37f);
        for (int cycle = 0; cycle < c.cycles; ++cycle) {
            world.cycleCameraPreset();
        }
        EXPECT_EQ(world.cameraPresetIndex(), c.cycles % 3);
        world.convergeCameraImmediately();
        const VollaryCameraPose camera = world.activeCamera();
        EXPECT_EQ(camera.shotLabel, c.label);
        expectNear(camera.eye, c.eye + wobble(world), 1e-4f, c.label);
        expectNear(camera.target, c.target, 1e-5f, c.label);
        EXPECT_NEAR(camera.focalLengthMm, c.focalLengthMm, 1e-4f) << c.label;
        EXPECT_NEAR(camera.fStop, c.fStop, 1e-5f) << c.label;
        // Focus is set on the target: the focus distance equals the eye-to-target length.
        EXPECT_NEAR(camera.focusDistanceM, glm::length(camera.eye - camera.target), 1e-4f)
            << c.label;
        // With no trauma the roll stays level.
        EXPECT_NEAR(camera.rollDeg, 0.0f, 1e-6f) << c.label;
    }
}

TEST(CameraRig, OrbitFollowsItsValuesAndKeepsAMinimumHeight)
{
    struct Case {
        float yaw;
        float pitch;
        float distance;
        glm::vec3 eye;
    };
    const Case cases[] = {
        {0, 0.24f, 12, {0, 6.5f, 12 * std::cos(0.24f)}},
        {1.2f,
         0.9f,
         30,
         {30 * std::cos(0.9f) * std::sin(1.2f), 30 * std::sin(0.9f),
          30 * std::cos(0.9f) * std::cos(1.2f)}},
        {-7.0f,
         1.18f,
         38,
         {38 * std::cos(1.18f) * std::sin(-7.0f), 38 * std::sin(1.18f),
          38 * std::cos(1.18f) * std::cos(-7.0f)}},
    };
    for (const Case& c : cases) {
        World world(kalahMode, 1);
        world.setOrbitYaw(c.yaw);
        world.setOrbitPitch(c.pitch);
        world.setOrbitDistance(c.distance);
        world.convergeCameraImmediately();
        expectNear(world.activeCamera().eye, c.eye + wobble(world), 1e-4f,
                   "yaw " + std::to_string(c.yaw));
    }
}

// Throwing the dice switches to the 50 mm dice shot from the next frame. Eleven frames in, the
// dice still fly, the camera aims within 3 units of die 0, and the lens is longer than 40 mm.
TEST(CameraRig, FollowsTheDiceWhileTheyFly)
{
    World world(backgammonMode, 1);
    ASSERT_TRUE(world.executeAction(0));
    world.step(1.0f / 60.0f);
    EXPECT_EQ(world.activeCamera().shotLabel, "50mm Dice Macro");
    for (int frame = 0; frame < 10; ++frame) {
        world.step(1.0f / 60.0f);
    }
    ASSERT_EQ(world.phase(), TurnPhase::rollingDice);
    // Halfway through a throw the camera has closed in on the first die.
    const glm::vec3 die = world.dice()[0].position;
    const VollaryCameraPose flying = world.activeCamera();
    EXPECT_LT(glm::length(flying.target - die), 3.0f);
    EXPECT_GT(flying.focalLengthMm, 40.0f);

    // A fresh world converged at once gives the preset target that the camera glides back to.
    World resting(backgammonMode, 1);
    resting.convergeCameraImmediately();
    const glm::vec3 presetTarget = resting.activeCamera().target;
    stepUntilSettled(world, 1.0f / 60.0f);
    world.step(1.0f / 60.0f);
    EXPECT_EQ(world.activeCamera().shotLabel, "35mm Candlelit Salon");
    // Gliding back: each frame closes a tenth of the gap.
    const float before = glm::length(world.activeCamera().target - presetTarget);
    // Smoothing closes a tenth of the gap per 1/60 s frame, so a gap of 2.0 becomes 1.8.
    world.step(1.0f / 60.0f);
    const float after = glm::length(world.activeCamera().target - presetTarget);
    EXPECT_NEAR(after, before * 0.9f, 1e-3f);
}

// For frames of 1/120, 1/60 and 0.05 s, stepping the world must equal advancing the clock by dt
// and running updateCamera(dt) once. The comparison is exact, so at these rates step adds no
// further camera smoothing.
TEST(CameraRig, AFrameWithinTheWorldsLongestStepIsOneSmoothingStepAsBefore)
{
    // At 120 frames a second and down to twenty the picture is what one step of the camera's
    // smoothing by the frame's time gives, bit for bit.
    for (const float dt : {1.0f / 120, 1.0f / 60, 0.05f}) {
        World stepped(royalUrMode, 3);
        World reference(royalUrMode, 3);
        stepped.cycleCameraPreset();
        reference.cycleCameraPreset();
        for (int frame = 0; frame < 40; ++frame) {
            stepped.step(dt);
            // The clock is advanced before updateCamera, so the reference sees the same time, and
            // hence the same wobble, as the stepped world.
            Access::elapsedSeconds(reference) += dt;
            reference.updateCamera(dt);
            const VollaryCameraPose a = stepped.activeCamera();
            const VollaryCameraPose b = reference.activeCamera();
            ASSERT_EQ(a.eye, b.eye) << dt << " frame " << frame;
            ASSERT_EQ(a.target, b.target) << dt << " frame " << frame;
            ASSERT_EQ(a.up, b.up) << dt << " frame " << frame;
            ASSERT_EQ(a.focalLengthMm, b.focalLengthMm) << dt << " frame " << frame;
            ASSERT_EQ(a.focusDistanceM, b.focusDistanceM) << dt << " frame " << frame;
        }
    }
}

// With 0.33 s frames, the frame in which the dice settle counts as the first 0.33 s. The loop then
// steps while since + 0.33 <= 1.5, at since 0.33, 0.66 and 0.99: three more frames, 1.32 s in all.
// By then eye and target must be within 0.02 of the preset, and the focal length within 0.05 mm.
// This holds for four seeds in both dice games.
TEST(CameraRig, ReachesItsPresetWithinASecondAndAHalfAfterTheDiceSettleOnSlowFrames)
{
    constexpr float slowFrame = 0.33f;
    constexpr float patience = 1.5f;
    for (const std::int64_t mode : {backgammonMode, royalUrMode}) {
        for (std::uint64_t seed = 1; seed <= 4; ++seed) {
            World world(mode, seed);
            world.convergeCameraImmediately();
            ASSERT_TRUE(world.executeAction(0));
            stepUntilSettled(world, slowFrame);
            // The frame in which the dice came to rest already turned the camera back.
            for (float since = slowFrame; since + slowFrame <= patience; since += slowFrame) {
                world.step(slowFrame);
            }
            // Converging leaves the clock as it is, so the preset's pose has the same wobble.
            const VollaryCameraPose camera = world.activeCamera();
            world.convergeCameraImmediately();
            const VollaryCameraPose preset = world.activeCamera();
            const std::string what =
                "mode " + std::to_string(mode) + ", seed " + std::to_string(seed);
            EXPECT_EQ(camera.shotLabel, preset.shotLabel) << what;
            expectNear(camera.eye, preset.eye, 0.02f, what);
            expectNear(camera.target, preset.target, 0.02f, what);
            EXPECT_NEAR(camera.focalLengthMm, preset.focalLengthMm, 0.05f) << what;
        }
    }
}

// Trauma of 0.25 makes the roll shake with a peak above 0.05 and at most 0.875 degrees. The trauma
// drains to zero within 60 frames of 1/60 s, and two seconds later the roll is level within 1e-4.
TEST(CameraRig, TraumaShakesTheRoll)
{
    World world(backgammonMode, 1);
    Access::cameraTrauma(world) = 0.25f;
    float largest = 0;
    for (int frame = 0; frame < 60; ++frame) {
        world.step(1.0f / 60.0f);
        largest = std::max(largest, std::abs(world.activeCamera().rollDeg));
    }
    EXPECT_GT(largest, 0.05f);
    EXPECT_LE(largest, 0.875f);
    EXPECT_EQ(world.cameraTrauma(), 0.0f);
    for (int frame = 0; frame < 120; ++frame) {
        world.step(1.0f / 60.0f);
    }
    EXPECT_NEAR(world.activeCamera().rollDeg, 0.0f, 1e-4f);
}

// Realm indices pick one of four palettes. Indices 0 to 3 map directly and larger indices wrap by
// four: 5 gives 1, and the largest int64 gives 3. Every negative index gives palette 0.
TEST(CameraRig, RealmPalettes)
{
    struct Case {
        std::int64_t realm;
        std::size_t palette;
    };
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {2, 2},
        {3, 3},
        {5, 1},
        {-1, 0},
        {-6, 0},
        {std::numeric_limits<std::int64_t>::max(), 3},
        {std::numeric_limits<std::int64_t>::min(), 0},
    };
    const glm::vec3 sunDirections[] = {{0.42f, 0.68f, -0.60f},
                                       {0.44f, 0.68f, -0.58f},
                                       {0.38f, 0.72f, -0.58f},
                                       {-0.38f, 0.70f, -0.60f}};
    const glm::vec3 sunRadiance[] = {
        {1.54f, 1.30f, 0.92f}, {1.56f, 1.34f, 0.94f}, {1.48f, 1.36f, 1.04f}, {1.32f, 1.38f, 1.58f}};
    const float starlight[] = {0, 0, 0, 0.75f};
    const float exposure[] = {1.14f, 1.14f, 1.12f, 1.20f};
    const float godRays[] = {0.42f, 0.40f, 0.36f, 0.38f};
    for (const Case& c : cases) {
        World world(backgammonMode, 1);
        world.setActiveRealmIndex(c.realm);
        const VollaryEnvironmentPalette palette = world.activeEnvironment();
        // Sun directions come out normalized from the listed vectors; the length check confirms a
        // unit vector.
        expectNear(palette.sunDirection, glm::normalize(sunDirections[c.palette]), 1e-6f,
                   "realm " + std::to_string(c.realm));
        EXPECT_NEAR(glm::length(palette.sunDirection), 1.0f, 1e-6f);
        EXPECT_EQ(palette.sunRadiance, sunRadiance[c.palette]) << c.realm;
        EXPECT_EQ(palette.starlightFactor, starlight[c.palette]) << c.realm;
        EXPECT_EQ(palette.exposure, exposure[c.palette]) << c.realm;
        EXPECT_EQ(palette.godRayStrength, godRays[c.palette]) << c.realm;
        // Water tint, water level, lava and mist are the same in every palette.
        EXPECT_EQ(palette.waterDeepTint, glm::vec3(0.04f, 0.24f, 0.34f));
        EXPECT_EQ(palette.waterLevelY, -0.16f);
        EXPECT_EQ(palette.lavaFactor, 0.0f);
        EXPECT_EQ(palette.mistDensity, 0.014f);
        EXPECT_FALSE(world.leftStatusSubline().empty());
    }
    World world(backgammonMode, 1);
    world.setActiveRealmIndex(3);
    EXPECT_EQ(world.activeEnvironment().skyHorizon, glm::vec3(0.42f, 0.54f, 0.72f));
    EXPECT_EQ(world.activeEnvironment().tableInnerTint, glm::vec3(0.28f, 0.20f, 0.22f));
    // Realm 3 hides the water plane, and its ripple reports -1 in w.
    EXPECT_FALSE(world.showWaterPlane());
    EXPECT_EQ(world.rippleOriginAndRadius().w, -1.0f);
}
