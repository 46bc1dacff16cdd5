/*
 * Checks the camera and light matrices from FrameUniforms and how makeGlobalUniforms packs inputs
 * into VollaryGlobalUniforms. daylightInputs gives one fixed scene, and each test changes only the
 * fields it checks. project applies a matrix and divides by w, so results are compared in
 * normalized device coordinates, with depth running from 0 at the near plane to 1 at the far
 * plane. A PreviousViewProjection is passed by reference and updated by each call, so the tests
 * that compare two frames reuse one and the others make a new one.
 */
#include "FrameUniforms.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace {

FrameUniformInputs daylightInputs()
{
    FrameUniformInputs inputs;
    inputs.camera.eye = {0, 5, 10};
    inputs.camera.target = {0, 0, 0};
    inputs.camera.up = {0, 1, 0};
    inputs.camera.focalLengthMm = 35;
    inputs.camera.fStop = 2.2f;
    inputs.camera.focusDistanceM = 11;
    // The sun direction is not unit length, and the tests normalize it themselves before
    // comparing.
    inputs.environment.sunDirection = {0, 2, -4};
    inputs.environment.sunRadiance = {3, 2.9f, 2.7f};
    inputs.environment.waterLevelY = -0.4f;
    inputs.environment.godRayStrength = 0.3f;
    inputs.environment.mistDensity = 0.01f;
    inputs.environment.exposure = 1.2f;
    inputs.elapsedSeconds = 2;
    inputs.rippleOriginAndRadius = {1, 0, 2, 3};
    inputs.rippleAlpha = 0.5f;
    return inputs;
}

glm::vec3 project(const glm::mat4& matrix, glm::vec3 point)
{
    const glm::vec4 clip = matrix * glm::vec4(point, 1);
    // The divide by w turns clip space into normalized device coordinates, where x and y run from
    // -1 to 1 across the view.
    return glm::vec3(clip) / clip.w;
}

} // namespace

TEST(FrameUniforms, LookAtPutsTheEyeAtTheOriginLookingDownMinusZ)
{
    const glm::mat4 view = FrameUniforms::lookAtRH({3, 4, 5}, {3, 4, -5}, {0, 1, 0});
    const glm::vec4 eye = view * glm::vec4(3, 4, 5, 1);
    EXPECT_NEAR(glm::length(glm::vec3(eye)), 0, 1e-6);
    const glm::vec4 target = view * glm::vec4(3, 4, -5, 1);
    // The target lies 10 units in front of the eye, so it lands at z = -10 on the view axis.
    EXPECT_NEAR(target.z, -10, 1e-5);
    EXPECT_NEAR(target.x, 0, 1e-6);
    const glm::vec4 above = view * glm::vec4(3, 5, 5, 1);
    EXPECT_NEAR(above.y, 1, 1e-6) << "up stays up";
}

TEST(FrameUniforms, ProjectionMapsNearAndFarToDepthZeroAndOne)
{
    const glm::mat4 projection = FrameUniforms::cameraProjection(35, 16.0f / 9);
    // The near plane is at 0.25 and the far plane at 140, the same pair later expected in
    // worldBoundsXZ.
    EXPECT_NEAR(project(projection, {0, 0, -0.25f}).z, 0, 1e-5);
    EXPECT_NEAR(project(projection, {0, 0, -140}).z, 1, 1e-5);
    // The 24 mm sensor height: a point at the top edge of the view at distance 35 mm.
    EXPECT_NEAR(project(projection, {0, 12, -35}).y, 1, 1e-5);
    // The horizontal half-extent scales by the aspect ratio, so 12 × 16/9 ≈ 21.33 mm reaches x =
    // 1.
    EXPECT_NEAR(project(projection, {12 * 16.0f / 9, 0, -35}).x, 1, 1e-5);
    // Lenses shorter than 14 mm project like 14 mm; a tiny aspect ratio counts as 0.1.
    EXPECT_EQ(FrameUniforms::cameraProjection(8, 1), FrameUniforms::cameraProjection(14, 1));
    EXPECT_EQ(FrameUniforms::cameraProjection(35, 0.01f),
              FrameUniforms::cameraProjection(35, 0.1f));
}

TEST(FrameUniforms, ShadowProjectionCoversTheTableFromTheSun)
{
    const glm::vec3 sun = glm::normalize(glm::vec3(0.4f, 0.8f, 0.3f));
    const glm::mat4 light = FrameUniforms::lightViewProjection(sun);
    const glm::vec3 eye = 44.0f * sun + glm::vec3(0, 2, 0);
    const glm::vec3 towardsTable = glm::normalize(glm::vec3(0, 1, 0) - eye);
    // The light's eye is 44 m along the sun direction and lifted 2 m. Depth is measured along the
    // line to (0, 1, 0).
    EXPECT_NEAR(project(light, eye + 2.0f * towardsTable).z, 0, 1e-5) << "near plane 2 m";
    EXPECT_NEAR(project(light, eye + 95.0f * towardsTable).z, 1, 1e-5) << "far plane 95 m";
    // The light aims at (0, 1, 0), so that point projects to the centre of the shadow map.
    const glm::vec3 centre = project(light, {0, 1, 0});
    EXPECT_NEAR(centre.x, 0, 1e-5);
    EXPECT_NEAR(centre.y, 0, 1e-5);
}

TEST(FrameUniforms, FillsEveryVectorFromCameraPaletteAndWorld)
{
    FrameUniformInputs inputs = daylightInputs();
    inputs.letterbox = true;
    PreviousViewProjection previous;
    // The expectations show the third argument, 3, stored in sunScreenUVAndGodRay.w.
    const VollaryGlobalUniforms uniforms =
        FrameUniforms::makeGlobalUniforms(inputs, 1.5f, 3, previous);

    EXPECT_EQ(uniforms.cameraPosAndTime, glm::vec4(0, 5, 10, 2)) << "no trauma, no shake";
    const glm::vec3 sun = glm::normalize(inputs.environment.sunDirection);
    EXPECT_EQ(uniforms.sunDirAndMist, glm::vec4(sun, 0.01f));
    EXPECT_EQ(uniforms.sunColorAndStarlight, glm::vec4(3, 2.9f, 2.7f, 0));
    EXPECT_EQ(uniforms.skyZenithAndExposure.w, 1.2f);
    // w is 1 here, with letterbox set. It is 0 in the short-lens test, where letterbox is left
    // unset.
    EXPECT_EQ(uniforms.lensDOFParams, glm::vec4(11, 2.2f, 35, 1));
    EXPECT_EQ(uniforms.sunScreenUVAndGodRay.z, 0.3f);
    EXPECT_EQ(uniforms.sunScreenUVAndGodRay.w, 3);
    EXPECT_EQ(uniforms.rippleOriginAndRadius, glm::vec4(1, 0, 2, 3));
    // The vector holds near 0.25, far 140, the water level -0.4 and the ripple alpha 0.5.
    EXPECT_EQ(uniforms.worldBoundsXZ, glm::vec4(0.25f, 140, -0.4f, 0.5f));
    EXPECT_EQ(uniforms.waterDeepTint.w, 1);

    const glm::mat4 identity = uniforms.viewProj * uniforms.invViewProj;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // viewProj times its inverse must give the identity within 1e-4, a looser tolerance
            // than elsewhere in these tests.
            EXPECT_NEAR(identity[column][row], column == row ? 1 : 0, 1e-4);
        }
    }
    // The sun is 80 m from the eye along its direction, in front of the camera here.
    const glm::vec3 sunPoint = project(uniforms.viewProj, glm::vec3(0, 5, 10) + 80.0f * sun);
    // NDC maps to UV with y flipped, so NDC (0, 0) gives (0.5, 0.5) and NDC y = 1 gives UV y = 0.
    EXPECT_NEAR(uniforms.sunScreenUVAndGodRay.x, 0.5f + 0.5f * sunPoint.x, 1e-5);
    EXPECT_NEAR(uniforms.sunScreenUVAndGodRay.y, 0.5f - 0.5f * sunPoint.y, 1e-5);
}

TEST(FrameUniforms, ShortLensesStillReachTheDepthOfFieldUnclamped)
{
    FrameUniformInputs inputs = daylightInputs();
    inputs.camera.focalLengthMm = 8;
    PreviousViewProjection first;
    PreviousViewProjection second;
    const auto shortLens = FrameUniforms::makeGlobalUniforms(inputs, 1, 0, first);
    inputs.camera.focalLengthMm = 14;
    const auto fourteen = FrameUniforms::makeGlobalUniforms(inputs, 1, 0, second);
    // The projection clamps the lens to 14 mm, while lensDOFParams.z keeps the 8 mm given.
    EXPECT_EQ(shortLens.viewProj, fourteen.viewProj);
    EXPECT_EQ(shortLens.lensDOFParams.z, 8);
    EXPECT_EQ(shortLens.lensDOFParams.w, 0);
}

TEST(FrameUniforms, ASunBehindTheCameraAimsTheShaftsAtTheFallback)
{
    FrameUniformInputs inputs = daylightInputs();
    inputs.environment.sunDirection = {0, 0.2f, 1}; // behind the eye, which looks down -z
    PreviousViewProjection previous;
    const auto uniforms = FrameUniforms::makeGlobalUniforms(inputs, 1, 0, previous);
    // A sun behind the camera makes the shafts point to (0.5, 0.18) rather than a projected
    // position.
    EXPECT_EQ(uniforms.sunScreenUVAndGodRay.x, 0.5f);
    EXPECT_EQ(uniforms.sunScreenUVAndGodRay.y, 0.18f);
}

TEST(FrameUniforms, PreviousViewProjectionStartsAsTheFirstFrameAndThenLagsOneFrame)
{
    FrameUniformInputs inputs = daylightInputs();
    PreviousViewProjection previous;
    const auto first = FrameUniforms::makeGlobalUniforms(inputs, 1, 0, previous);
    // With no earlier frame, prevViewProj equals the current matrix, and previous is marked valid
    // for the next call.
    EXPECT_EQ(first.prevViewProj, first.viewProj);
    EXPECT_TRUE(previous.isValid);
    inputs.camera.eye = {2, 5, 10};
    const auto second = FrameUniforms::makeGlobalUniforms(inputs, 1, 0, previous);
    // The second frame's previous matrix is the first frame's, and previous now holds the second
    // frame's.
    EXPECT_EQ(second.prevViewProj, first.viewProj);
    EXPECT_NE(second.viewProj, first.viewProj);
    EXPECT_EQ(previous.matrix, second.viewProj);
}

TEST(FrameUniforms, TraumaShakesTheEyeButNotTheTarget)
{
    FrameUniformInputs inputs = daylightInputs();
    inputs.cameraTrauma = 0.5f;
    PreviousViewProjection previous;
    const auto uniforms = FrameUniforms::makeGlobalUniforms(inputs, 1, 0, previous);
    const float t = inputs.elapsedSeconds;
    // At t = 2 and trauma 0.5, x ≈ sin(86) × 0.11 ≈ -0.10 and y ≈ 5 + cos(102) × 0.09 ≈ 5.009,
    // while z stays 10.
    EXPECT_FLOAT_EQ(uniforms.cameraPosAndTime.x, std::sin(43 * t) * 0.5f * 0.22f);
    EXPECT_FLOAT_EQ(uniforms.cameraPosAndTime.y, 5 + std::cos(51 * t) * 0.5f * 0.18f);
    EXPECT_EQ(uniforms.cameraPosAndTime.z, 10);
    // The target still projects to the centre of the screen.
    const glm::vec3 target = project(uniforms.viewProj, {0, 0, 0});
    EXPECT_NEAR(target.x, 0, 1e-5);
    EXPECT_NEAR(target.y, 0, 1e-5);
}
