/*
 * Tests ProjectionGroups, which sorts mesh triangles by the single axis-aligned projection their
 * normals need. It also works out which world axis each mesh axis lands on across all instances.
 * soleProjection decides per normal, and groupByProjection reorders the index buffer into per-axis
 * ranges followed by a blended range. worldAxesOf reports an axis only when every instance maps it
 * the same way.
 */
#include "ProjectionGroups.h"

#include "engine/scene/VollarySceneBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

VollaryGPUVertex vertexWithNormal(glm::vec3 normal)
{
    VollaryGPUVertex vertex;
    vertex.normAndPad = glm::vec4(normal, 0.0f);
    return vertex;
}

VollaryInstanceGPU instanceAt(const glm::mat4& matrix)
{
    VollaryInstanceGPU instance;
    instance.modelMatrix = matrix;
    return instance;
}

} // namespace

TEST(ProjectionGroups, ANormalStandsOnOneProjectionOnlyWhenTheOthersWeighNothing)
{
    struct Case {
        glm::vec3 normal;
        std::optional<ProjectionAxis> expected;
    };
    // A tilt of 8 degrees leaves the other planes 2.4e-4 of the blend, one of 15 degrees 5e-3.
    const float tilt8 = 8.0f * std::numbers::pi_v<float> / 180.0f;
    const float tilt15 = 15.0f * std::numbers::pi_v<float> / 180.0f;
    // The sign and length of the normal don't matter. A tilt of 8° still counts as one axis but
    // 15° does not, and a zero or NaN normal has no axis.
    const std::vector<Case> cases{
        {{0, 1, 0}, ProjectionAxis::y},
        {{0, -2, 0}, ProjectionAxis::y},
        {{-1, 0, 0}, ProjectionAxis::x},
        {{0, 0, 1}, ProjectionAxis::z},
        {{std::sin(tilt8), std::cos(tilt8), 0}, ProjectionAxis::y},
        {{std::sin(tilt15), std::cos(tilt15), 0}, std::nullopt},
        {{1, 1, 0}, std::nullopt},
        {{0, 0, 0}, std::nullopt},
        {{NAN, 1, 0}, std::nullopt},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(ProjectionGroups::soleProjection(testCase.normal), testCase.expected)
            << testCase.normal.x << ", " << testCase.normal.y << ", " << testCase.normal.z;
    }
}

TEST(ProjectionGroups, TrianglesAreGroupedByTheProjectionAllTheirCornersShare)
{
    const std::vector<VollaryGPUVertex> vertices{
        vertexWithNormal({0, 1, 0}), vertexWithNormal({0, 1, 0}), vertexWithNormal({0, -1, 0}),
        vertexWithNormal({1, 0, 0}), vertexWithNormal({0, 0, 1}), vertexWithNormal({1, 1, 1})};
    const std::vector<std::uint32_t> indices{
        3, 4, 0,  // corners on x, z and y: blended
        0, 1, 2,  // all along y (up or down)
        3, 3, 3,  // along x
        0, 1, 5,  // one corner needs all three planes
        1, 2, 0,  // along y again, after the others in the mesh's order
        0, 1, 99, // an index beyond the vertices
        0, 1};    // a partial triangle
    const ProjectionGroupedIndices grouped = ProjectionGroups::groupByProjection(vertices, indices);
    // Groups come in x, y, z order and then blended, each keeping the mesh's triangle order. The
    // out-of-range triangle goes to blended, and the two trailing indices are dropped.
    const std::vector<std::uint32_t> expected{3, 3, 3, 0, 1, 2, 1, 2, 0,
                                              3, 4, 0, 0, 1, 5, 0, 1, 99};
    EXPECT_EQ(grouped.indices, expected);
    EXPECT_EQ(grouped.alongAxis[0], (IndexRange{0, 3}));
    EXPECT_EQ(grouped.alongAxis[1], (IndexRange{3, 6}));
    // IndexRange is a start and a count, so the empty z group starts where the blended one does,
    // at 9.
    EXPECT_EQ(grouped.alongAxis[2], (IndexRange{9, 0}));
    EXPECT_EQ(grouped.blended, (IndexRange{9, 9}));
}

TEST(ProjectionGroups, InstancesTurnTheMeshAxesOntoWorldAxesOnlyWhenAllAgree)
{
    const float pi = std::numbers::pi_v<float>;
    // Places an instance at (1, 2, 3), turned about y by yaw and scaled per axis.
    const auto placed = [](float yaw, glm::vec3 scale) {
        return instanceAt(VollarySceneBuilder::trs({1, 2, 3}, yaw, scale));
    };
    using Axis = ProjectionAxis;
    struct Case {
        const char* what;
        std::vector<VollaryInstanceGPU> instances;
        WorldAxes expected;
    };
    // A half turn keeps each axis on itself because sign is ignored, while a quarter turn swaps x
    // and z. Instances that disagree, an angle off the axes, or a zero scale leave that axis
    // unset; y survives any yaw.
    const std::vector<Case> cases{
        {"unturned and squashed", {placed(0, {0.88f, 1, 0.92f})}, {Axis::x, Axis::y, Axis::z}},
        {"half a turn and unturned",
         {placed(pi, {1, 1, 1}), placed(0, {2, 2, 2})},
         {Axis::x, Axis::y, Axis::z}},
        {"a quarter turn", {placed(pi / 2, {1, 1, 1})}, {Axis::z, Axis::y, Axis::x}},
        {"a quarter turn and none",
         {placed(pi / 2, {1, 1, 1}), placed(0, {1, 1, 1})},
         {std::nullopt, Axis::y, std::nullopt}},
        {"turned by 1.4 about y", {placed(1.4f, {1, 1, 1})}, {std::nullopt, Axis::y, std::nullopt}},
        {"tipped over about z",
         {instanceAt(glm::mat4(glm::vec4(0.8f, 0.6f, 0, 0), glm::vec4(-0.6f, 0.8f, 0, 0),
                               glm::vec4(0, 0, 1, 0), glm::vec4(0, 0, 0, 1)))},
         {std::nullopt, std::nullopt, Axis::z}},
        {"flattened to nothing", {placed(0, {1, 0, 1})}, {Axis::x, std::nullopt, Axis::z}},
        {"no instances", {}, {std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(ProjectionGroups::worldAxesOf(testCase.instances), testCase.expected)
            << testCase.what;
    }
}
