/*
 * Tests PostPassReach, which decides from CPU-side geometry whether the lens blur and light-shaft
 * passes can show, along with the depth and height bounds those decisions rest on.
 * nearestDepthAtOrBelow is checked against a brute-force ray sample, and highestPointOf against
 * hand-worked boxes and animations. The two may-show predicates are checked against camera poses
 * around the table and terrain.
 */
#include "PostPassReach.h"

#include "BakedGeometry.h"
#include "FrameUniforms.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// The game's camera: a 35 mm lens at f/2.2, 16:9, depth 0.25 to 140 m.
glm::mat4 viewFrom(glm::vec3 eye, glm::vec3 target)
{
    return FrameUniforms::cameraProjection(35, 16.0f / 9) *
           FrameUniforms::lookAtRH(eye, target, {0, 1, 0});
}

// Fills only what these functions read: the view-projection, the lens (focus distance, f-number,
// focal length), the near and far plane distances in worldBoundsXZ, and the sun entry whose z lane
// the last test zeroes.
VollaryGlobalUniforms uniformsFrom(glm::vec3 eye, glm::vec3 target, float focusMeters = 18)
{
    VollaryGlobalUniforms uniforms{};
    uniforms.viewProj = viewFrom(eye, target);
    uniforms.lensDOFParams = {focusMeters, 2.2f, 35, 0};
    uniforms.worldBoundsXZ = {FrameUniforms::nearPlaneMeters, FrameUniforms::farPlaneMeters, 0, 0};
    uniforms.sunScreenUVAndGodRay = {0.5f, 0.2f, 0.42f, 4};
    return uniforms;
}

// The least depth at which rays through a grid of points on the screen reach height y.
float sampledNearestDepth(const glm::mat4& viewProjection, float y)
{
    const glm::mat4 toWorld = glm::inverse(viewProjection);
    float nearest = infinity;
    for (int i = 0; i <= 40; ++i) {
        for (int j = 0; j <= 40; ++j) {
            // Casts rays through a 41 by 41 grid covering the screen, unprojecting NDC depths 0
            // and 1 through the inverse.
            const glm::vec2 ndc{i / 20.0f - 1, j / 20.0f - 1};
            const glm::vec4 nearPoint = toWorld * glm::vec4(ndc, 0, 1);
            const glm::vec4 farPoint = toWorld * glm::vec4(ndc, 1, 1);
            const glm::vec3 from = glm::vec3(nearPoint) / nearPoint.w;
            const glm::vec3 to = glm::vec3(farPoint) / farPoint.w;
            // Only rays that end at or below y cross it, and the crossing point's clip w is its
            // view depth.
            if (to.y <= y) {
                const glm::vec3 at = from + (y - from.y) / (to.y - from.y) * (to - from);
                nearest = std::min(nearest, (viewProjection * glm::vec4(at, 1)).w);
            }
        }
    }
    return nearest;
}

const PostPassReach::Ground terrain{BakedGeometry::terrainHalfExtent, BakedGeometry::terrainFloor,
                                    BakedGeometry::terrainCeiling};

} // namespace

TEST(PostPassReach, TheNearestDepthBelowAHeightIsTheLeastOfTheViewsRays)
{
    struct Case {
        std::string what;
        glm::vec3 eye;
        glm::vec3 target;
    };
    for (const Case& view : {Case{"straight down", {0, 10, 0.01f}, {0, 0, 0}},
                             Case{"at the table from above", {0, 14, 16}, {0, 0, 0}},
                             Case{"turned and low", {9, 3, -5}, {-2, 0, 4}}}) {
        const glm::mat4 viewProjection = viewFrom(view.eye, view.target);
        const float nearest = PostPassReach::nearestDepthAtOrBelow(viewProjection, 0.5f);
        // No ray reaches the height nearer than the answer, and the nearest one nearly does.
        const float sampled = sampledNearestDepth(viewProjection, 0.5f);
        // The analytic answer may not exceed the sampled minimum beyond rounding. It must also lie
        // within 0.1 % of it, because the grid can miss the exact nearest ray.
        EXPECT_LE(nearest, sampled * 1.0001f) << view.what;
        EXPECT_NEAR(nearest, sampled, sampled * 1e-3f) << view.what;
    }
    // An eye already below the height gives 0, and a view that never reaches the height gives
    // infinity.
    EXPECT_EQ(PostPassReach::nearestDepthAtOrBelow(viewFrom({0, 1, 10}, {0, 1, 0}), 2), 0)
        << "from below the height";
    EXPECT_EQ(PostPassReach::nearestDepthAtOrBelow(viewFrom({0, 5, 10}, {0, 30, 0}), 2), infinity)
        << "looking up into the sky";
}

TEST(PostPassReach, AnInstanceReachesAsHighAsItsBoxOrItsAnimationTakesIt)
{
    VollaryInstanceGPU lifted{};
    lifted.modelMatrix = glm::translate(glm::mat4(1), {3, 1.5f, 0});
    VollaryInstanceGPU tipped = lifted;
    tipped.modelMatrix = glm::rotate(lifted.modelMatrix, glm::radians(90.0f), {1, 0, 0});
    VollaryInstanceGPU swaying = lifted;
    swaying.animParams.x = 4;
    const std::vector<VollaryInstanceGPU> ring{lifted, tipped, swaying};
    const glm::vec3 low{-0.5f, 0, -2};
    const glm::vec3 high{0.5f, 1, 2};

    // The box's y span of 0 to 1, raised by 1.5, tops out at 2.5. Turned 90° about x, its z span
    // of -2 to 2 becomes vertical, giving 1.5 + 2 = 3.5.
    EXPECT_FLOAT_EQ(PostPassReach::highestPointOf(low, high, ring, {0, 1}), 2.5f);
    EXPECT_FLOAT_EQ(PostPassReach::highestPointOf(low, high, ring, {1, 1}), 3.5f)
        << "its box turned on its side";
    // Turning about the axis 1.35 above its origin lifts the corner (0.5, 0, 2) to 1.35 + 1.44.
    EXPECT_GT(PostPassReach::highestPointOf(low, high, ring, {2, 1}), 1.5f + 1.35f + 1.44f);
    // A run reaching past the ring covers instances 1 and 2, so its top is the swaying one's. A
    // run starting at the ring's end is empty and gives -infinity.
    EXPECT_EQ(PostPassReach::highestPointOf(low, high, ring, {1, 5}),
              PostPassReach::highestPointOf(low, high, ring, {2, 1}))
        << "the run is held to the ring";
    EXPECT_EQ(PostPassReach::highestPointOf(low, high, ring, {3, 2}), -infinity);
}

TEST(PostPassReach, TheLensBlurShowsOnlyWhereSomethingLiesFarEnoughFromTheFocus)
{
    const VollaryGlobalUniforms table = uniformsFrom({0, 14, 16}, {0, 0, 0});
    EXPECT_FALSE(PostPassReach::lensBlurMayShow(table, 2.4f))
        << "nothing nearer than about 1.4 m blurs past the taps' edge";
    EXPECT_TRUE(PostPassReach::lensBlurMayShow(table, 13.5f)) << "a die thrown at the lens";
    VollaryGlobalUniforms longLens = table;
    longLens.lensDOFParams = {18, 1.2f, 135, 0};
    // The same 2.4 shows blur through a longer, faster lens, so the answer depends on the lens as
    // well as on that value.
    EXPECT_TRUE(PostPassReach::lensBlurMayShow(longLens, 2.4f))
        << "the sky through 135 mm at f/1.2";
}

TEST(PostPassReach, TheLightShaftsShowOnlyWhenSomeRayCanMissTheNearGround)
{
    // Only looking down onto the table keeps the shafts hidden. The horizon, the terrain's edge,
    // an eye beyond the terrain or an eye below its ceiling all let them show.
    EXPECT_FALSE(PostPassReach::lightShaftsMayShow(uniformsFrom({0, 14, 16}, {0, 0, 0}), terrain))
        << "looking down on the table";
    EXPECT_TRUE(PostPassReach::lightShaftsMayShow(uniformsFrom({0, 6, 20}, {0, 3, 0}), terrain))
        << "the horizon in view";
    EXPECT_TRUE(PostPassReach::lightShaftsMayShow(uniformsFrom({0, 14, 43}, {0, 0, 60}), terrain))
        << "looking out over the terrain's edge";
    EXPECT_TRUE(PostPassReach::lightShaftsMayShow(uniformsFrom({0, 40, 80}, {0, 0, 0}), terrain))
        << "from beyond the terrain";
    EXPECT_TRUE(PostPassReach::lightShaftsMayShow(uniformsFrom({0, 0.1f, 5}, {0, 0, 0}), terrain))
        << "from below the terrain's ceiling";
    VollaryGlobalUniforms withoutShafts = uniformsFrom({0, 6, 20}, {0, 3, 0});
    // A zero in the z lane of sunScreenUVAndGodRay turns the shafts off, even for a pose where
    // they showed.
    withoutShafts.sunScreenUVAndGodRay.z = 0;
    EXPECT_FALSE(PostPassReach::lightShaftsMayShow(withoutShafts, terrain));
}
