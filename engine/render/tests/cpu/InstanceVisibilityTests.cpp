#include "InstanceVisibility.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <string>
#include <vector>

namespace {

// A camera at the origin looking down -z with a 90-degree field of view, depth 0.1 to 50; the
// mesh a unit box around its origin.
const glm::mat4 viewProjection = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 50.0f) *
                                 glm::lookAt(glm::vec3(0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
constexpr glm::vec3 boxMinimum{-0.5f};
constexpr glm::vec3 boxMaximum{0.5f};

VollaryInstanceGPU instanceAt(glm::vec3 position, float animationMode = 0)
{
    VollaryInstanceGPU instance{};
    instance.modelMatrix = glm::translate(glm::mat4(1.0f), position);
    instance.animParams.x = animationMode;
    return instance;
}

std::vector<InstanceRun> runsOf(const std::vector<VollaryInstanceGPU>& ring, InstanceRun run)
{
    return InstanceVisibility::visibleRuns(viewProjection, boxMinimum, boxMaximum, ring, run);
}

} // namespace

TEST(InstanceVisibility, LeavesOutOnlyInstancesWhollyOutsideTheView)
{
    struct Case {
        std::string what;
        VollaryInstanceGPU instance;
        bool kept;
    };
    const std::vector<Case> cases{
        {"straight ahead", instanceAt({0, 0, -5}), true},
        {"behind the camera", instanceAt({0, 0, 5}), false},
        {"far to the left", instanceAt({-8, 0, -5}), false},
        {"far above", instanceAt({0, 8, -5}), false},
        {"beyond the far plane", instanceAt({0, 0, -60}), false},
        // The centre is outside, one corner inside the left edge.
        {"straddling the left edge", instanceAt({-5.4f, 0, -5}), true},
        // Outside every plane one corner at a time, never all corners past one plane.
        {"around the camera", instanceAt({0, 0, 0}), true},
        // The vertex stage moves it, so its box says nothing.
        {"animated, behind the camera", instanceAt({0, 0, 5}, 2), true},
        {"a tile number, behind the camera", instanceAt({0, 0, 5}, 12), false},
    };
    for (const Case& testCase : cases) {
        const std::vector<InstanceRun> kept{{0, 1}};
        EXPECT_EQ(runsOf({testCase.instance}, {0, 1}),
                  testCase.kept ? kept : std::vector<InstanceRun>{})
            << testCase.what;
    }
}

TEST(InstanceVisibility, KeepsTheSeenInstancesInTheLongestRunsWithinTheRing)
{
    const VollaryInstanceGPU seen = instanceAt({0, 0, -5});
    const VollaryInstanceGPU hidden = instanceAt({0, 0, 5});
    const std::vector<VollaryInstanceGPU> ring{hidden, seen, seen, hidden, seen, seen, seen};
    EXPECT_EQ(runsOf(ring, {0, 7}), (std::vector<InstanceRun>{{1, 2}, {4, 3}}));
    // Only the draw's own range counts, and only as far as the ring reaches.
    EXPECT_EQ(runsOf(ring, {2, 3}), (std::vector<InstanceRun>{{2, 1}, {4, 1}}));
    EXPECT_EQ(runsOf(ring, {5, 40}), (std::vector<InstanceRun>{{5, 2}}));
    EXPECT_EQ(runsOf(ring, {0, 1}), std::vector<InstanceRun>{});
}
