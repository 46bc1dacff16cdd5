/*
 * Tests the packing of scene instances and point lights into fixed-size GPU buffers, and the
 * frame-time helpers. packInstances takes a builder, a predicate that says whether a stem has a
 * mesh, and a ring to fill. It returns one batch per drawn stem, with that batch's offset and
 * count in the ring.
 */
#include "engine/render/FrameTiming.h"
#include "InstancePacking.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>

namespace {

// Pushes count identity-placed instances for each stem, in the order given. Each instance's index
// goes into the argument that the tests read back as animParams.y.
VollarySceneBuilder builderWith(const std::vector<std::pair<std::string, int>>& batches)
{
    VollarySceneBuilder builder;
    for (const auto& [stem, count] : batches) {
        for (int instance = 0; instance < count; ++instance) {
            builder.push(stem, glm::mat4(1.0f), {1, 1, 1}, -1, 0, static_cast<float>(instance), 0,
                         0, 0, 1, 1, 0);
        }
    }
    return builder;
}

} // namespace

TEST(InstancePacking, StemsThatSortLateLoseInstancesFirst)
{
    const VollarySceneBuilder builder = builderWith({{"b", 3000}, {"a", 100}, {"c", 5}});
    std::vector<VollaryInstanceGPU> ring(InstancePacking::instanceCapacity);
    const auto batches = InstancePacking::packInstances(
        builder, [](std::string_view) { return true; }, ring);
    ASSERT_EQ(batches.size(), 2u) << "the third stem is not drawn";
    EXPECT_EQ(batches[0].stem, "a");
    EXPECT_EQ(batches[0].offset, 0);
    EXPECT_EQ(batches[0].count, 100);
    EXPECT_EQ(batches[1].stem, "b");
    EXPECT_EQ(batches[1].offset, 100);
    // Stems pack in name order: a takes 100 slots, b takes the remaining 2972 of the 3072, and c
    // gets none.
    EXPECT_EQ(batches[1].count, 2972);
    // Each batch keeps push order: the phase lane numbers the instances.
    EXPECT_EQ(ring[99].animParams.y, 99);
    EXPECT_EQ(ring[100].animParams.y, 0);
    EXPECT_EQ(ring[3071].animParams.y, 2971);
}

TEST(InstancePacking, StemsWithoutAMeshAreNeitherDrawnNorCounted)
{
    const VollarySceneBuilder builder = builderWith({{"Missing", 3072}, {"Zeta", 2}});
    std::vector<VollaryInstanceGPU> ring(InstancePacking::instanceCapacity);
    const auto batches = InstancePacking::packInstances(
        builder, [](std::string_view stem) { return stem != "Missing"; }, ring);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].stem, "Zeta");
    EXPECT_EQ(batches[0].offset, 0);
    EXPECT_EQ(batches[0].count, 2);
}

TEST(InstancePacking, CopiesAtMostTheLightBuffersCapacity)
{
    std::vector<VollaryPointLightGPU> lights(17);
    for (std::size_t light = 0; light < lights.size(); ++light) {
        lights[light].posAndRadius.w = static_cast<float>(light);
    }
    std::vector<VollaryPointLightGPU> buffer(InstancePacking::pointLightCapacity);
    // Sixteen of the seventeen lights fit, and the return value is the number copied.
    EXPECT_EQ(InstancePacking::packPointLights(lights, buffer), 16u);
    EXPECT_EQ(buffer[15].posAndRadius.w, 15);
    EXPECT_EQ(InstancePacking::packPointLights(std::span(lights).first(3), buffer), 3u);
}

TEST(FrameTiming, BoundsTheFrameStep)
{
    EXPECT_EQ(FrameTiming::frameStepSeconds(0.0004), 0.001f);
    EXPECT_EQ(FrameTiming::frameStepSeconds(0.2), 0.2f);
    EXPECT_EQ(FrameTiming::frameStepSeconds(0.33), 0.33f) << "a slow frame passes whole";
    EXPECT_EQ(FrameTiming::frameStepSeconds(0.5), 0.5f);
    EXPECT_EQ(FrameTiming::frameStepSeconds(0.9), FrameTiming::longestFrameStepSeconds);
    EXPECT_EQ(FrameTiming::frameStepSeconds(0.016), 0.016f);
    EXPECT_EQ(FrameTiming::frameStepSeconds(-3), 0.001f);
    EXPECT_EQ(FrameTiming::frameStepSeconds(std::numeric_limits<double>::quiet_NaN()), 0.001f);
}

TEST(FrameTiming, SmoothsTheFrameRate)
{
    EXPECT_DOUBLE_EQ(FrameTiming::smoothedFramesPerSecond(120, 10), 118);
    // The expectations fit 0.9 × previous + 0.1 × 1000 / milliseconds, with the frame time floored
    // at 1 ms. For 10 ms that gives 108 + 10 = 118, and 0.5 ms counts as 1 ms, adding 100.
    EXPECT_DOUBLE_EQ(FrameTiming::smoothedFramesPerSecond(120, 0.5), 0.9 * 120 + 100);
}
