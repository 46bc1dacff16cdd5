/*
 * Tests ShadowCasters::signature, a byte string built from the light matrix, elapsed time, the
 * draws and the instance ring. It must change exactly when the shadow map would need redrawing.
 * Each case starts from a fresh Scene, changes one thing and compares signatures, and isAnimated
 * decides when time matters.
 */
#include "ShadowCasters.h"
#include "FrameUniforms.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

// Two instances of one mesh under a fixed sun, at a given time; each case changes one thing.
struct Scene {
    glm::mat4 light = FrameUniforms::lightViewProjection({0.3f, 0.8f, 0.2f});
    float elapsedSeconds = 1.0f;
    std::array<VollaryInstanceGPU, 4> ring{};
    int mesh = 0;
    // One draw of mesh covers ring slots 0 and 1, so slots 2 and 3 lie outside every draw.
    std::vector<ShadowCasterDraw> draws{{&mesh, 0, 2}};

    std::vector<std::byte> signature() const
    {
        return ShadowCasters::signature(light, elapsedSeconds, draws, ring);
    }
};

} // namespace

TEST(ShadowCasters, SignatureChangesExactlyWhenTheMapWould)
{
    struct Case {
        std::string what;
        std::function<void(Scene&)> change;
        bool changesTheMap;
    };
    int otherMesh = 0;
    const std::vector<Case> cases{
        {"the sun moves", [](Scene& scene) { scene.light[3][0] += 0.01f; }, true},
        {"a caster moves", [](Scene& scene) { scene.ring[1].modelMatrix[3][1] += 0.01f; }, true},
        {"another mesh is drawn", [&](Scene& scene) { scene.draws[0].mesh = &otherMesh; }, true},
        {"one instance fewer", [](Scene& scene) { scene.draws[0].count = 1; }, true},
        {"a phase changes", [](Scene& scene) { scene.ring[0].animParams.y = 2; }, true},
        {"time passes while nothing animates", [](Scene& scene) { scene.elapsedSeconds += 1; },
         false},
        {"time passes while a caster sways",
         [](Scene& scene) {
             // Mode 1 animates, so the same time step now changes the map.
             scene.ring[0].animParams.x = 1;
             scene.elapsedSeconds += 1;
         },
         true},
        {"a stamped tile's number changes",
         [](Scene& scene) {
             // Mode 10 is not animated, so the change comes from the number held in animParams.y.
             scene.ring[0].animParams = {10, 3, 0, 0};
             scene.elapsedSeconds += 1;
         },
         true},
        {"a tint, a material or a glow changes",
         [](Scene& scene) {
             // None of these lanes enter the signature.
             scene.ring[0].tintAndRough = {0.2f, 0.3f, 0.4f, 0.5f};
             scene.ring[1].materialSliceAndScale = {2, 3, 4, 5};
             scene.ring[1].animParams.z = 3;
             scene.ring[1].animParams.w = 0.5f;
         },
         false},
        {"an instance outside every draw moves",
         [](Scene& scene) { scene.ring[3].modelMatrix[3][0] = 5; }, false},
    };
    for (const Case& testCase : cases) {
        Scene scene;
        const std::vector<std::byte> before = scene.signature();
        // Built twice from one scene, the signature must match before any change is judged.
        ASSERT_EQ(before, scene.signature()) << "the signature is a function of the scene";
        testCase.change(scene);
        EXPECT_EQ(scene.signature() != before, testCase.changesTheMap) << testCase.what;
    }
}

TEST(ShadowCasters, OnlyTheVertexStagesAnimationModesAnimate)
{
    struct Case {
        float mode;
        bool animated;
    };
    for (const Case testCase :
         {Case{0, false}, Case{0.49f, false}, Case{0.5f, true}, Case{1, true}, Case{4, true},
          Case{4.49f, true}, Case{4.5f, false}, Case{10, false}, Case{-1, false}}) {
        VollaryInstanceGPU instance;
        instance.animParams.x = testCase.mode;
        EXPECT_EQ(ShadowCasters::isAnimated(instance), testCase.animated) << testCase.mode;
    }
}

TEST(ShadowCasters, ARangeBeyondTheRingCountsOnlyTheInstancesWithinIt)
{
    Scene scene;
    // Slots 2 and 3 count although the draw asks for 100. Draws starting before or beyond the ring
    // still give a repeatable signature.
    scene.draws = {{&scene.mesh, 2, 100}};
    const std::vector<std::byte> before = scene.signature();
    scene.ring[3].modelMatrix[3][2] = 1;
    EXPECT_NE(scene.signature(), before);
    scene.draws = {{&scene.mesh, -5, 3}, {&scene.mesh, 9, 1}};
    EXPECT_EQ(scene.signature(), scene.signature());
}
