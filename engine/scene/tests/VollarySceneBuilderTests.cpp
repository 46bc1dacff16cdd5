/*
 * Checks that the scene builder stores each pushed instance's values unchanged in four-float
 * lanes, grouped by exact stem, keeps only the first point lights up to its cap, and that its two
 * matrix helpers agree. One helper builds from yaw and scale, the other from a quaternion and a
 * uniform scale. Each test makes its own builder, so no state passes between tests.
 */
#include "engine/scene/VollarySceneBuilder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// Only the sixth argument varies; it lands in animParams.y, which the tests read back as a tag for
// push order.
void pushPlain(VollarySceneBuilder& builder, std::string_view stem, float phase)
{
    builder.push(stem, glm::mat4(1.0f), {1, 1, 1}, -1, 0, phase, 0, 0, 0, 1, 1, 0);
}

// Compares lane by lane within 1e-6, because a float quarter turn leaves cos and sin near 0 and 1
// rather than exactly at them.
void expectNear(const glm::vec4& actual, const glm::vec4& expected)
{
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_NEAR(actual[lane], expected[lane], 1e-6f) << "lane " << lane;
    }
}

TEST(VollarySceneBuilder, StartsEmpty)
{
    const VollarySceneBuilder builder;
    EXPECT_TRUE(builder.batchesByStem.empty());
    EXPECT_TRUE(builder.pointLights.empty());
}

TEST(VollarySceneBuilder, PushStoresEveryValueUnchangedInItsLane)
{
    VollarySceneBuilder builder;
    const glm::mat4 matrix = VollarySceneBuilder::trs({1, 2, 3}, 0.5f, {2, 3, 4});
    // Values outside any sensible range show that nothing is clamped or converted.
    builder.push("Die", matrix, {0.1f, 2.5f, -0.3f}, -1, 10, 4, 7.5f, -0.2f, 3, 1.2f, 0.9f, 0.15f);

    ASSERT_EQ(builder.batchesByStem.size(), 1u);
    const std::vector<VollaryInstanceGPU>& batch = builder.batchesByStem.at("Die");
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch[0].modelMatrix, matrix);
    // The fourth scalar shares a lane with the three tint values; the next four fill animParams
    // and the last four fill materialSliceAndScale, in argument order.
    EXPECT_EQ(batch[0].tintAndRough, glm::vec4(0.1f, 2.5f, -0.3f, -1));
    EXPECT_EQ(batch[0].animParams, glm::vec4(10, 4, 7.5f, -0.2f));
    EXPECT_EQ(batch[0].materialSliceAndScale, glm::vec4(3, 1.2f, 0.9f, 0.15f));
}

TEST(VollarySceneBuilder, GroupsByExactStemInPushOrder)
{
    VollarySceneBuilder builder;
    pushPlain(builder, "Cube", 1);
    // Differs from "Cube" only in case, so the map must keep it under a separate key.
    pushPlain(builder, "cube", 2);
    pushPlain(builder, "Cube", 3);

    ASSERT_EQ(builder.batchesByStem.size(), 2u);
    const std::vector<VollaryInstanceGPU>& upper = builder.batchesByStem.at("Cube");
    ASSERT_EQ(upper.size(), 2u);
    EXPECT_EQ(upper[0].animParams.y, 1);
    EXPECT_EQ(upper[1].animParams.y, 3);
    ASSERT_EQ(builder.batchesByStem.at("cube").size(), 1u);
    EXPECT_EQ(builder.batchesByStem.at("cube")[0].animParams.y, 2);
}

TEST(VollarySceneBuilder, KeepsTheFirstSixteenPointLights)
{
    VollarySceneBuilder builder;
    // Twenty lights are offered and x carries the index, so the check below can tell that lights 0
    // to 15 are kept rather than the last sixteen.
    for (int index = 0; index < 20; ++index) {
        builder.addPointLight({float(index), 1, 2}, 13.5f, {1, 0.5f, 0.25f}, 2.1f);
    }

    ASSERT_EQ(builder.pointLights.size(), VollarySceneBuilder::maximumPointLights);
    for (int index = 0; index < 16; ++index) {
        EXPECT_EQ(builder.pointLights[index].posAndRadius, glm::vec4(float(index), 1, 2, 13.5f));
    }
    EXPECT_EQ(builder.pointLights[0].colorAndPower, glm::vec4(1, 0.5f, 0.25f, 2.1f));
}

TEST(VollarySceneBuilder, TrsWithoutYawOrScaleIsATranslation)
{
    const glm::mat4 matrix = VollarySceneBuilder::trs({4, -5, 6}, 0, {1, 1, 1});
    glm::mat4 expected(1.0f);
    expected[3] = {4, -5, 6, 1};
    EXPECT_EQ(matrix, expected);
}

TEST(VollarySceneBuilder, TrsQuarterTurnTurnsXTowardsMinusZ)
{
    const float quarterTurn = std::numbers::pi_v<float> / 2;
    const glm::mat4 matrix = VollarySceneBuilder::trs({1, 2, 3}, quarterTurn, {2, 3, 4});
    // With yaw π/2, column 0 is scale.x × (cos, 0, −sin) = (0, 0, −2) and column 2 is scale.z ×
    // (sin, 0, cos) = (4, 0, 0); the y column keeps only its scale.
    expectNear(matrix[0], {0, 0, -2, 0});
    expectNear(matrix[1], {0, 3, 0, 0});
    expectNear(matrix[2], {4, 0, 0, 0});
    expectNear(matrix[3], {1, 2, 3, 1});

    const glm::vec4 movedX =
        VollarySceneBuilder::trs({0, 0, 0}, quarterTurn, {1, 1, 1}) * glm::vec4(1, 0, 0, 1);
    expectNear(movedX, {0, 0, -1, 1});
}

TEST(VollarySceneBuilder, QuatTRSWithIdentityScalesTheDiagonal)
{
    const glm::mat4 matrix =
        VollarySceneBuilder::quatTRS({7, 8, 9}, platform::Quaternion::identity(), 2);
    // glm::mat4(2.0f) puts 2 on all four diagonal entries; overwriting column 3 then restores w to
    // 1 and adds the translation.
    glm::mat4 expected(2.0f);
    expected[3] = {7, 8, 9, 1};
    EXPECT_EQ(matrix, expected);
}

TEST(VollarySceneBuilder, QuatTRSMatchesTrsForARotationAboutY)
{
    const float yaw = 0.7f;
    const platform::Quaternion orientation = platform::Quaternion::fromAxisAngle({0, 1, 0}, yaw);
    const glm::mat4 fromQuaternion = VollarySceneBuilder::quatTRS({1, 2, 3}, orientation, 1.5f);
    const glm::mat4 fromYaw = VollarySceneBuilder::trs({1, 2, 3}, yaw, {1.5f, 1.5f, 1.5f});
    // The tolerance is needed because the two paths reach the same rotation through different
    // float arithmetic.
    for (int column = 0; column < 4; ++column) {
        expectNear(fromQuaternion[column], fromYaw[column]);
    }
}

} // namespace
