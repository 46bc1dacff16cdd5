/*
 * Tests VollaryCameraPose::smoothStepCamera, which moves a camera pose part of the way towards a
 * requested shot on each frame. Each test starts from startingPose, describes the wanted shot with
 * ShotRequest and compares the returned pose with values worked out by hand. The returned pose
 * covers eye, target, lens, aperture, focus, roll, label and up vector. The cases cover how far
 * frames of various lengths move, the minimum focus distance, the manual lens and its stand-back,
 * virtual camera parallax and device angles, handheld wobble, and the up vector for ordinary and
 * degenerate views.
 */
#include "engine/world/VollaryCameraPose.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>

namespace {

// Absolute tolerance for components and unit lengths; checks that gather more float error pass a
// looser bound.
constexpr float tolerance = 1e-5f;

void expectNear(glm::vec3 actual, glm::vec3 expected, float allowed = tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, allowed);
    EXPECT_NEAR(actual.y, expected.y, allowed);
    EXPECT_NEAR(actual.z, expected.z, allowed);
}

// Every field differs from the default ShotRequest, so any value the step fails to move shows up
// as a mismatch.
VollaryCameraPose startingPose()
{
    return {.shotLabel = "Previous Shot",
            .eye = {0, 10, 10},
            .target = {0, 0, 0},
            .up = {0, 1, 0},
            .focalLengthMm = 35,
            .fStop = 2.2f,
            .focusDistanceM = 14,
            .rollDeg = 0};
}

// The shot the tests ask for, with the wobble and the virtual camera chosen per test.
struct ShotRequest {
    // These defaults form the shot most tests request: 50 mm at f/4, rolled 6 degrees, with the
    // virtual camera at its all-off defaults and no wobble.
    glm::vec3 eye{4, 8, 12};
    glm::vec3 target{1, 0.5f, -1};
    float focalMm = 50;
    float fStop = 4;
    float rollDeg = 6;
    VollaryVCamState vcam;
    float elapsedSeconds = 0;
    float handheldAmt = 0;
};

ShotRequest shotAt(glm::vec3 eye, glm::vec3 target, float rollDeg)
{
    ShotRequest shot;
    shot.eye = eye;
    shot.target = target;
    shot.rollDeg = rollDeg;
    return shot;
}

VollaryCameraPose stepTowards(const VollaryCameraPose& current, const ShotRequest& shot, float dt)
{
    // Always passes "Requested Shot" as the label, so tests can tell it apart from a label the
    // virtual camera substitutes.
    return VollaryCameraPose::smoothStepCamera(
        current, shot.eye, shot.target, shot.focalMm, shot.fStop, shot.rollDeg, "Requested Shot",
        shot.vcam, shot.elapsedSeconds, shot.handheldAmt, dt);
}

bool isFiniteUnit(glm::vec3 vector)
{
    // A NaN or infinite component fails, and so does a length that differs from 1 by the tolerance
    // or more.
    return std::isfinite(vector.x) && std::isfinite(vector.y) && std::isfinite(vector.z) &&
           std::abs(glm::length(vector) - 1) < tolerance;
}

TEST(VollaryCameraPoseSmoothing, ALongFrameJumpsOntoTheShot)
{
    const ShotRequest shot;
    // Each of these frame lengths is long enough for the step to land on the shot exactly, with
    // focus set to the eye-to-target distance.
    for (const float dt : {0.2f, 0.5f, 3.0f}) {
        SCOPED_TRACE(dt);
        const VollaryCameraPose next = stepTowards(startingPose(), shot, dt);
        EXPECT_EQ(next.eye, shot.eye);
        EXPECT_EQ(next.target, shot.target);
        EXPECT_EQ(next.focalLengthMm, shot.focalMm);
        EXPECT_EQ(next.fStop, shot.fStop);
        EXPECT_EQ(next.rollDeg, shot.rollDeg);
        EXPECT_FLOAT_EQ(next.focusDistanceM, glm::length(shot.eye - shot.target));
        EXPECT_EQ(next.shotLabel, "Requested Shot");
    }
}

TEST(VollaryCameraPoseSmoothing, AnEighthOfASecondSettlesOnlyTheFocus)
{
    const ShotRequest shot;
    const VollaryCameraPose current = startingPose();
    const VollaryCameraPose next = stepTowards(current, shot, 0.125f);

    // The fractions these tests expect are 6 × dt for the pose and 8 × dt for the focus, capped at
    // 1. So 0.125 s moves the pose 0.75 of the way and the focus all of it.
    const float poseRate = 0.75f;
    expectNear(next.eye, current.eye + (shot.eye - current.eye) * poseRate);
    expectNear(next.target, current.target + (shot.target - current.target) * poseRate);
    EXPECT_NEAR(next.focalLengthMm, 35 + (50 - 35) * poseRate, tolerance);
    EXPECT_NEAR(next.fStop, 2.2f + (4 - 2.2f) * poseRate, tolerance);
    // Roll starts at 0, so it reaches 6 × 0.75 = 4.5 degrees.
    EXPECT_NEAR(next.rollDeg, 6 * poseRate, tolerance);
    // The focus settles on the distance of the new eye and target, not of the shot.
    EXPECT_FLOAT_EQ(next.focusDistanceM, glm::length(next.eye - next.target));
}

TEST(VollaryCameraPoseSmoothing, ShortFramesMoveByTheirFractions)
{
    const ShotRequest shot;
    const VollaryCameraPose current = startingPose();
    const VollaryCameraPose next = stepTowards(current, shot, 0.05f);

    // At 0.05 s the pose moves 0.3 of the way (6 × 0.05). The focus moves 0.4 (8 × 0.05) from its
    // old 14 m towards the new eye-to-target distance, and the looser bound absorbs the extra
    // rounding.
    expectNear(next.eye, current.eye + (shot.eye - current.eye) * 0.3f);
    const float focusTarget = glm::length(next.eye - next.target);
    EXPECT_NEAR(next.focusDistanceM, 14 + (focusTarget - 14) * 0.4f, 1e-4f);
}

TEST(VollaryCameraPoseSmoothing, ZeroDtKeepsThePoseButRecomputesUp)
{
    VollaryCameraPose current = startingPose();
    current.up = {1, 0, 0};
    // A zero-length frame leaves every smoothed value in place, but up is rebuilt from the view,
    // so the stored sideways up becomes +Y.
    const VollaryCameraPose next = stepTowards(current, ShotRequest{}, 0);

    EXPECT_EQ(next.eye, current.eye);
    EXPECT_EQ(next.target, current.target);
    EXPECT_EQ(next.focalLengthMm, current.focalLengthMm);
    EXPECT_EQ(next.fStop, current.fStop);
    EXPECT_EQ(next.rollDeg, current.rollDeg);
    EXPECT_EQ(next.focusDistanceM, current.focusDistanceM);
    expectNear(next.up, {0, 1, 0});
}

TEST(VollaryCameraPoseSmoothing, FocusNeverTargetsCloserThanOnePointTwoMetres)
{
    ShotRequest shot;
    // The eye is 0.5 m from the target, below the 1.2 m floor, and a 1 s frame settles the focus
    // fully onto that floor.
    shot.eye = {0, 1, 0.5f};
    shot.target = {0, 1, 0};
    const VollaryCameraPose next = stepTowards(startingPose(), shot, 1);
    EXPECT_FLOAT_EQ(next.focusDistanceM, 1.2f);
}

TEST(VollaryCameraPoseSmoothing, ManualLensOverridesTheShotUntilRemoved)
{
    ShotRequest shot;
    shot.focalMm = 24;
    shot.vcam.manualLensOverrideMm = 85;
    VollaryCameraPose pose = startingPose();
    // Each 1/60 s frame closes 0.1 of the remaining gap (6 × 1/60). After 200 frames, 0.9^200 of
    // the 50 mm gap is left, far inside the 1e-3 bound.
    for (int frame = 0; frame < 200; ++frame) {
        pose = stepTowards(pose, shot, 1.0f / 60);
    }
    EXPECT_NEAR(pose.focalLengthMm, 85, 1e-3f);

    // Clearing the override sends the lens back to the shot's own 24 mm through the same
    // smoothing.
    shot.vcam.manualLensOverrideMm.reset();
    for (int frame = 0; frame < 200; ++frame) {
        pose = stepTowards(pose, shot, 1.0f / 60);
    }
    EXPECT_NEAR(pose.focalLengthMm, 24, 1e-3f);
}

TEST(VollaryCameraPoseSmoothing, ALongerManualLensStandsBackToKeepTheShotsFrame)
{
    // What a lens shows at the target's distance is its width there: distance over focal
    // length. A longer lens than the shot's keeps that, a shorter one shows more.
    struct Case {
        float shotFocalMm;
        std::optional<float> lensMm;
        float distanceFactor;
    };
    // An 85 mm lens on a 32 mm shot stands back 85/32 ≈ 2.66 times as far, and 85 over 50 gives
    // 1.7. An equal or shorter lens, no lens, or a zero shot focal length keeps the distance
    // (factor 1).
    const Case cases[] = {
        {32, 85, 85.0f / 32}, {50, 85, 1.7f}, {35, 50, 50.0f / 35}, {35, 35, 1},
        {45, 24, 1},          {32, {}, 1},    {0, 85, 1},
    };
    for (const Case& c : cases) {
        ShotRequest shot;
        shot.rollDeg = 0;
        shot.focalMm = c.shotFocalMm;
        shot.vcam.manualLensOverrideMm = c.lensMm;
        shot.vcam.headParallaxX = 0.5f;
        const VollaryCameraPose pose = stepTowards(startingPose(), shot, 1);
        // The 0.5 parallax adds 0.5 × 2.2 = 1.1 on x after the stand-back, so it is taken off
        // before comparing.
        const glm::vec3 parallax{0.5f * 2.2f, 0, 0};
        const std::string what =
            std::to_string(c.shotFocalMm) + " mm through " + std::to_string(c.lensMm.value_or(0));
        expectNear(pose.eye - parallax, shot.target + (shot.eye - shot.target) * c.distanceFactor,
                   1e-4f);
        EXPECT_EQ(pose.target, shot.target) << what;
        // The focal length becomes the lens when one is given, and the shot's own otherwise, even
        // in cases with no stand-back.
        EXPECT_EQ(pose.focalLengthMm, c.lensMm.value_or(c.shotFocalMm)) << what;
    }
}

struct VirtualCameraCase {
    // Each case pairs one virtual camera setting with the eye offset, roll change and label it
    // should produce on the default shot.
    const char* name;
    VollaryVCamState vcam;
    glm::vec3 eyeOffset;
    float rollOffsetDeg;
    const char* shotLabel;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const VirtualCameraCase& c, std::ostream* os)
{
    *os << c.name;
}

class VollaryCameraPoseVirtualCamera : public testing::TestWithParam<VirtualCameraCase> {};

TEST_P(VollaryCameraPoseVirtualCamera, OffsetsTheShot)
{
    const VirtualCameraCase& c = GetParam();
    ShotRequest shot;
    shot.vcam = c.vcam;
    const VollaryCameraPose next = stepTowards(startingPose(), shot, 1);
    expectNear(next.eye, shot.eye + c.eyeOffset);
    EXPECT_NEAR(next.rollDeg, shot.rollDeg + c.rollOffsetDeg, 1e-4f);
    EXPECT_EQ(next.shotLabel, c.shotLabel);
}

VollaryVCamState parallax(float x, float y, bool simulcam = false)
{
    VollaryVCamState vcam;
    vcam.isSimulcamActive = simulcam;
    vcam.headParallaxX = x;
    vcam.headParallaxY = y;
    return vcam;
}

VollaryVCamState simulcamHeld(float pitch, float roll, float yaw, float parallaxX, float parallaxY)
{
    VollaryVCamState vcam = parallax(parallaxX, parallaxY, true);
    vcam.devicePitchRad = pitch;
    vcam.deviceRollRad = roll;
    vcam.deviceYawRad = yaw;
    return vcam;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VollaryCameraPoseVirtualCamera,
    testing::Values(
        VirtualCameraCase{"ParallaxAtThresholdIgnored",
                          parallax(0.001f, -0.001f),
                          {0, 0, 0},
                          0,
                          "Requested Shot"},
        VirtualCameraCase{
            "ParallaxAboveThresholdX", parallax(0.5f, 0), {1.1f, 0, 0}, 0, "Requested Shot"},
        VirtualCameraCase{
            "ParallaxAboveThresholdY", parallax(0, -0.5f), {0, -0.7f, 0}, 0, "Requested Shot"},
        VirtualCameraCase{"SimulcamAppliesTinyParallax",
                          parallax(0.001f, 0.001f, true),
                          {0.0028f, 0.0018f, 0},
                          0,
                          "Live 6-DoF Simulcam"},
        VirtualCameraCase{"SimulcamDeviceAngles",
                          simulcamHeld(0.1f, 0.5f, -0.2f, 0.5f, 0.5f),
                          {-0.9f + 1.4f, 0.32f + 0.9f, 0},
                          9,
                          "Live 6-DoF Simulcam"}),
    [](const testing::TestParamInfo<VirtualCameraCase>& info) { return info.param.name; });

TEST(VollaryCameraPoseSmoothing, HandheldWobbleFollowsTheClock)
{
    ShotRequest shot;
    shot.handheldAmt = 0.5f;
    shot.elapsedSeconds = 1.25f;
    const VollaryCameraPose next = stepTowards(startingPose(), shot, 1);
    // The wobble is 0.5 × sin(2.3 × 1.25) on x and 0.72 × 0.5 × cos(3.1 × 1.25) on y, driven by
    // the elapsed time passed in; z is not moved.
    expectNear(next.eye, shot.eye + glm::vec3{0.5f * std::sin(2.3f * 1.25f),
                                              0.72f * 0.5f * std::cos(3.1f * 1.25f), 0});
}

struct UpVectorCase {
    // Each case gives a shot's geometry and roll with the up vector expected after a full 1 s step
    // onto it.
    const char* name;
    glm::vec3 eye;
    glm::vec3 target;
    float rollDeg;
    glm::vec3 up;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const UpVectorCase& c, std::ostream* os)
{
    *os << c.name;
}

class VollaryCameraPoseUpVector : public testing::TestWithParam<UpVectorCase> {};

TEST_P(VollaryCameraPoseUpVector, IsAFiniteUnitVectorRolledAboutTheView)
{
    const UpVectorCase& c = GetParam();
    const ShotRequest shot = shotAt(c.eye, c.target, c.rollDeg);
    const VollaryCameraPose next = stepTowards(startingPose(), shot, 1);
    // ASSERT stops the case before the component comparison when up came out non-finite or not
    // unit length.
    ASSERT_TRUE(isFiniteUnit(next.up));
    expectNear(next.up, c.up);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VollaryCameraPoseUpVector,
    testing::Values(UpVectorCase{"TiltedViewRollZero", {0, 15, 13}, {0, 0.5f, 0}, 0, {0, 1, 0}},
                    UpVectorCase{"SideViewRollZero", {14, 6, 0}, {0, 0.5f, 0}, 0, {0, 1, 0}},
                    // Looking towards -Z the right vector is +X.
                    UpVectorCase{"RollNinetyTiltsToRight", {0, 0, 10}, {0, 0, 0}, 90, {1, 0, 0}},
                    UpVectorCase{"RollMinusNinety", {0, 0, 10}, {0, 0, 0}, -90, {-1, 0, 0}},
                    // Degenerate views: up falls back to +Y rolled about +X when the eye sits on
                    // the target, and to the image up of a view approached from +Z (towards -Z on
                    // the table) when the camera looks straight down or up.
                    UpVectorCase{"EyeOnTarget", {1, 2, 3}, {1, 2, 3}, 0, {0, 1, 0}},
                    UpVectorCase{"EyeOnTargetRolled", {1, 2, 3}, {1, 2, 3}, 90, {1, 0, 0}},
                    UpVectorCase{"StraightDown", {0, 12, 0}, {0, 0, 0}, 0, {0, 0, -1}},
                    UpVectorCase{"StraightDownRolled", {0, 12, 0}, {0, 0, 0}, 90, {1, 0, 0}},
                    UpVectorCase{"StraightUp", {0, 0, 0}, {0, 5, 0}, 0, {0, 0, 1}}),
    [](const testing::TestParamInfo<UpVectorCase>& info) { return info.param.name; });

TEST(VollaryCameraPoseSmoothing, StraightDownUpIsPerpendicularToTheView)
{
    // A straight-down view with an offset eye and an uneven 37-degree roll. Only perpendicularity
    // to the view is checked, not any particular direction.
    const ShotRequest shot = shotAt({2, 12, -3}, {2, 0, -3}, 37);
    const VollaryCameraPose next = stepTowards(startingPose(), shot, 1);
    ASSERT_TRUE(isFiniteUnit(next.up));
    EXPECT_NEAR(glm::dot(next.up, glm::normalize(next.target - next.eye)), 0, tolerance);
}

} // namespace
