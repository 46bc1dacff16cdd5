// The dice show what the tray physics reads: the ivory die's pips on the faces of the face
// table, the tetrahedral die's inlay on the tips that count 1, and the doubling cube's top
// left free for the stamped value.

#include "MeshInspection.h"

#include "tools/brimmoch-meshes/BrimmochStems.h"

#include "engine/world/VollaryDieBody.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace brimmoch::meshes;
using platform::Quaternion;

namespace {

float luminance(glm::vec3 color)
{
    return 0.2126f * color.r + 0.7152f * color.g + 0.0722f * color.b;
}

// The deepest point of each pip: a painted vertex facing straight out of its face.
bool isPipBottom(const MeshVertex& vertex)
{
    const glm::vec3 n = glm::abs(vertex.normal);
    return luminance(vertex.color) < 0.2f && std::max({n.x, n.y, n.z}) > 0.9999f;
}

// Pips whose face looks along `direction` once the die is turned by `orientation`.
int pipsFacing(const Mesh& die, const Quaternion& orientation, glm::vec3 direction)
{
    int count = 0;
    for (const MeshVertex& vertex : die.vertices()) {
        if (isPipBottom(vertex) &&
            glm::dot(orientation.rotate(vertex.normal), direction) > 0.9999f) {
            ++count;
        }
    }
    return count;
}

Quaternion turningOnto(glm::vec3 from, glm::vec3 to)
{
    const glm::vec3 axis = glm::cross(from, to);
    if (glm::length(axis) < 1e-6f) {
        return glm::dot(from, to) > 0.0f
                   ? Quaternion::identity()
                   : Quaternion::fromAxisAngle({1.0f, 0.0f, 0.0f}, 3.14159265f);
    }
    return Quaternion::fromAxisAngle(glm::normalize(axis),
                                     std::acos(std::clamp(glm::dot(from, to), -1.0f, 1.0f)));
}

Quaternion randomOrientation(std::mt19937& random)
{
    std::normal_distribution<float> normal;
    return Quaternion{normal(random), normal(random), normal(random), normal(random)}.normalized();
}

// The tips of the physics' table, normalised.
constexpr std::array<glm::vec3, 4> tableTips{{
    {0.0f, 1.0f, 0.0f},
    {0.9428f, -0.3333f, 0.0f},
    {-0.4714f, -0.3333f, 0.8165f},
    {-0.4714f, -0.3333f, -0.8165f},
}};

// Whether the tip standing highest once the die is turned carries the inlay. (With a face
// turned up the middle of that face stands higher than any tip, so the tips are compared
// among themselves, as the physics compares its tip directions.)
bool highestTipIsInlaid(const Mesh& die, const Quaternion& orientation)
{
    const MeshVertex* highest = nullptr;
    float height = -1e9f;
    for (const MeshVertex& vertex : die.vertices()) {
        if (glm::length(vertex.position) < 0.79f) {
            continue;
        }
        const float y = orientation.rotate(vertex.position).y;
        if (y > height) {
            height = y;
            highest = &vertex;
        }
    }
    return luminance(highest->color) > 0.6f;
}

} // namespace

TEST(IvoryDie, EachFaceCarriesThePipsOfTheFaceTable)
{
    const Mesh die = buildPrecisionIvoryDie();
    const struct {
        glm::vec3 axis;
        int pips;
    } faces[] = {{{0, 1, 0}, 1},  {{0, 0, 1}, 2},  {{1, 0, 0}, 3},
                 {{-1, 0, 0}, 4}, {{0, 0, -1}, 5}, {{0, -1, 0}, 6}};
    for (const auto& face : faces) {
        EXPECT_EQ(pipsFacing(die, Quaternion::identity(), face.axis), face.pips);
    }
    // Pips are dished into the ivory, not painted on its surface.
    for (const MeshVertex& vertex : die.vertices()) {
        if (isPipBottom(vertex)) {
            EXPECT_LT(glm::dot(vertex.position, vertex.normal), 0.5f - 0.02f);
        }
    }
}

TEST(IvoryDie, TheFaceTheTrayTurnsUpShowsTheValueItReads)
{
    const Mesh die = buildPrecisionIvoryDie();
    for (int face = 1; face <= 6; ++face) {
        for (const float yaw : {0.0f, 0.8f, -2.6f}) {
            VollaryDieBody body({0.0f, 0.96f, 0.0f}, false, glm::vec3(1.0f));
            body.orientation = VollaryDieBody::snapQuaternion(face, yaw);
            EXPECT_EQ(body.readPhysicalTopPipFace(), face);
            EXPECT_EQ(pipsFacing(die, body.orientation, {0.0f, 1.0f, 0.0f}), face)
                << "face " << face << " yaw " << yaw;
        }
    }
}

TEST(TetraPyramidDie, TipsLieAlongTheTipTableAndThoseWorthOneAreInlaid)
{
    const Mesh die = buildTetraPyramidDie();
    for (std::size_t tip = 0; tip < tableTips.size(); ++tip) {
        const glm::vec3 direction = glm::normalize(tableTips[tip]);
        // The mesh reaches furthest along each tip direction.
        float reach = 0.0f;
        for (const MeshVertex& vertex : die.vertices()) {
            reach = std::max(reach, glm::dot(vertex.position, direction));
        }
        EXPECT_NEAR(reach, 0.8f, 1e-3f);

        VollaryDieBody body({0.0f, 0.53f, 0.0f}, true, glm::vec3(1.0f));
        body.orientation = turningOnto(direction, {0.0f, 1.0f, 0.0f});
        const std::int64_t value = body.readPhysicalTopPipFace();
        EXPECT_EQ(value, tip == 0 || tip == 2 ? 1 : 0);
        EXPECT_EQ(highestTipIsInlaid(die, body.orientation), value == 1) << "tip " << tip;
    }
}

TEST(TetraPyramidDie, WhateverWayItLandsItsHighestTipShowsTheValueRead)
{
    const Mesh die = buildTetraPyramidDie();
    std::mt19937 random(20260262);
    int checked = 0;
    for (int sample = 0; sample < 400; ++sample) {
        const Quaternion orientation = randomOrientation(random);
        // Skip landings where two tips stand almost level: the table's rounded directions
        // and the model's exact ones may order them differently.
        std::array<float, 4> heights{};
        for (std::size_t tip = 0; tip < 4; ++tip) {
            heights[tip] = orientation.rotate(glm::normalize(tableTips[tip])).y;
        }
        std::sort(heights.begin(), heights.end());
        if (heights[3] - heights[2] < 1e-3f) {
            continue;
        }
        VollaryDieBody body({0.0f, 0.53f, 0.0f}, true, glm::vec3(1.0f));
        body.orientation = orientation;
        EXPECT_EQ(highestTipIsInlaid(die, orientation), body.readPhysicalTopPipFace() == 1);
        ++checked;
    }
    EXPECT_GT(checked, 350);
}

TEST(DoublingCube, TopIsLeftFreeForTheStampedValueAndTheOtherFacesAreNumbered)
{
    const Mesh cube = buildDoublingCube();
    constexpr float half = 0.6f;
    // The top is flat where the table stamps the cube's value (local x and z within 0.72 map
    // onto the number's cell; the number itself sits in the middle half of it).
    for (float x = -0.5f; x <= 0.5f; x += 0.05f) {
        for (float z = -0.5f; z <= 0.5f; z += 0.05f) {
            EXPECT_NEAR(*mesh_test::surfaceHeightAt(cube, x, z), half, 1e-4f);
        }
    }
    EXPECT_LE(cube.bounds().maximum.y, half + 1e-5f);
    // Raised numerals and frames stand out of every other face.
    for (const glm::vec3 axis : {glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0), glm::vec3(0, 0, 1),
                                 glm::vec3(0, 0, -1), glm::vec3(0, -1, 0)}) {
        int raised = 0;
        for (const MeshVertex& vertex : cube.vertices()) {
            raised += glm::dot(vertex.position, axis) > half + 0.004f ? 1 : 0;
        }
        EXPECT_GT(raised, 40) << axis.x << ", " << axis.y << ", " << axis.z;
    }
}
