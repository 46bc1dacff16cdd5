/*
 * Tests evaluateCrowd, which takes actor positions, optional per-actor cloth flags, a camera
 * position and forward direction on the ground plane, a render profile and a frame number. It
 * returns one decision per actor in input order, holding visibility, whether to step animation
 * this frame, cloth and hair permission, and the distance to the camera. The cases cover the view
 * cone and cull distance, the visible-actor budget, distance-based animation rates spread by actor
 * index, and the cloth and hair budgets.
 */
#include "TallowickCreatorStudio/ThermalBudget/TeskCameraConeCrowdCullerV1300.h"
#include "TallowickCreatorStudio/ThermalBudget/TeskThermalBudgetControllerV1300.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

using Culler = TeskCameraConeCrowdCullerV1300;

namespace {

// The camera at the origin looking down +y.
const glm::vec2 camera(0.0f, 0.0f);
const glm::vec2 forward(0.0f, 1.0f);

// Nominal state, no low power and 10 ms select coolNominal, whose 26 m cull distance the cone
// cases rely on.
TeskThermalRenderProfileV1300 coolProfile()
{
    return TeskThermalBudgetControllerV1300::evaluateProfile(platform::ThermalState::nominal, false,
                                                             10.0);
}

} // namespace

TEST(TeskCameraConeCrowdCullerV1300, KeepsActorsInsideTheConeAndCullDistance)
{
    struct Case {
        const char* name;
        glm::vec2 position;
        bool visible;
    };
    // Actors near the camera pass whatever their direction, while the cone itself reaches a little
    // past 90 degrees on each side. Normalised, the inside case has a forward component of about
    // -0.171 and the outside case about -0.190.
    const Case cases[] = {
        {"3 m behind: close actors are always in", {0.0f, -3.0f}, true},
        {"10 m behind", {0.0f, -10.0f}, false},
        {"10 m to the side", {10.0f, 0.0f}, true},
        {"just inside the cone edge", {10.0f * 0.98f, -10.0f * 0.17f}, true},
        {"just outside the cone edge", {10.0f * 0.98f, -10.0f * 0.19f}, false},
        {"at the cull distance", {0.0f, 26.0f}, true},
        {"beyond the cull distance", {0.0f, 30.0f}, false},
    };
    for (const Case& testCase : cases) {
        const auto decisions =
            Culler::evaluateCrowd({testCase.position}, {}, camera, forward, coolProfile(), 0);
        ASSERT_EQ(decisions.size(), 1u);
        EXPECT_EQ(decisions[0].isVisible, testCase.visible) << testCase.name;
        EXPECT_FLOAT_EQ(decisions[0].distanceMeters, glm::length(testCase.position))
            << testCase.name << ": culled actors keep their distance";
        if (!testCase.visible) {
            // A culled actor gets every flag false and keeps only its distance.
            EXPECT_EQ(decisions[0], (TeskCrowdCullDecisionV1300{false, false, false, false,
                                                                glm::length(testCase.position)}))
                << testCase.name;
        }
    }
}

TEST(TeskCameraConeCrowdCullerV1300, NormalisesTheForwardDirectionOrFacesPlusY)
{
    const std::vector<glm::vec2> behindPlusY{{0.0f, -10.0f}};
    // A forward of (0, -40) is normalised to (0, -1), so the actor at -10 m is ahead. A zero
    // forward falls back to +y and leaves that actor behind.
    EXPECT_TRUE(Culler::evaluateCrowd(behindPlusY, {}, camera, {0.0f, -40.0f}, coolProfile(), 0)[0]
                    .isVisible);
    EXPECT_FALSE(Culler::evaluateCrowd(behindPlusY, {}, camera, {0.0f, 0.0f}, coolProfile(), 0)[0]
                     .isVisible);
    EXPECT_FALSE(
        Culler::evaluateCrowd({{10.0f, 0.0f}}, {}, {10.0f, 10.0f}, forward, coolProfile(), 0)[0]
            .isVisible)
        << "directions are taken from the camera position";
    // An empty crowd gives an empty result rather than failing.
    EXPECT_TRUE(Culler::evaluateCrowd({}, {}, camera, forward, coolProfile(), 0).empty());
}

TEST(TeskCameraConeCrowdCullerV1300, ShowsTheNearestActorsWithinTheVisibleBudget)
{
    auto profile = coolProfile();
    profile.maxVisibleActors = 4;
    // Six actors ahead at 6 to 11 m, listed out of order.
    const std::vector<glm::vec2> positions{{0.0f, 11.0f}, {0.0f, 7.0f},  {0.0f, 9.0f},
                                           {0.0f, 6.0f},  {0.0f, 10.0f}, {0.0f, 8.0f}};
    const auto decisions = Culler::evaluateCrowd(positions, {}, camera, forward, profile, 0);
    // With a budget of 4, the distances 11, 7, 9, 6, 10 and 8 m keep the four nearest, 6 to 9 m,
    // at indexes 3, 1, 2 and 5.
    const bool expected[] = {false, true, true, true, false, true};
    ASSERT_EQ(decisions.size(), positions.size());
    for (std::size_t index = 0; index < positions.size(); ++index) {
        EXPECT_EQ(decisions[index].isVisible, expected[index]) << index;
    }

    // Out-of-cone actors take no place in the budget; ties keep input order.
    const auto tied = Culler::evaluateCrowd(
        {{0.0f, -10.0f}, {0.0f, 9.0f}, {9.0f, 0.0f}, {-9.0f, 0.0f}, {0.0f, 9.0f}, {6.0f, 6.0f}}, {},
        camera, forward, profile, 0);
    EXPECT_FALSE(tied[0].isVisible);
    EXPECT_TRUE(tied[1].isVisible);
    EXPECT_TRUE(tied[2].isVisible);
    EXPECT_TRUE(tied[3].isVisible);
    EXPECT_FALSE(tied[4].isVisible) << "the later of equal distances loses";
    EXPECT_TRUE(tied[5].isVisible);
}

TEST(TeskCameraConeCrowdCullerV1300, SpreadsHalfAndQuarterRateAnimationByIndex)
{
    auto profile = coolProfile();
    // The cull distance is raised so the 20 m actor stays visible and its animation rate can be
    // checked.
    profile.actorCullDistanceMeters = 40.0f;
    const auto stepsOn = [&](float distance, std::int64_t frame) {
        // The observed actor is index 3; the others stand far outside the cone.
        std::vector<glm::vec2> positions(4, glm::vec2(0.0f, -100.0f));
        positions[3] = {0.0f, distance};
        return Culler::evaluateCrowd(positions, {}, camera, forward, profile, frame)[3]
            .shouldStepAnimationThisFrame;
    };
    // For index 3, half rate steps on odd frames and quarter rate on frames 1, 5 and 9, so the
    // phase depends on the index and not only on the frame.
    for (std::int64_t frame = 0; frame < 10; ++frame) {
        EXPECT_TRUE(stepsOn(10.0f, frame)) << "full rate below 11 m, frame " << frame;
        EXPECT_EQ(stepsOn(15.0f, frame), frame % 2 == 1) << "half rate, frame " << frame;
        EXPECT_EQ(stepsOn(20.0f, frame), frame % 4 == 1) << "quarter rate, frame " << frame;
    }
    EXPECT_EQ(stepsOn(11.0f, 0), false) << "11 m is half rate";
    EXPECT_EQ(stepsOn(19.0f, 3), false) << "19 m is quarter rate";
    // The int64 maximum minus 2 leaves a remainder of 1 when divided by 4, the same quarter-rate
    // phase as frame 1.
    EXPECT_TRUE(stepsOn(20.0f, std::numeric_limits<std::int64_t>::max() - 2))
        << "frame numbers wrap without changing the rhythm";
}

TEST(TeskCameraConeCrowdCullerV1300, GrantsClothAndHairToTheNearestSteppingActors)
{
    auto profile = coolProfile();
    profile.clothSimBudget = 1;
    profile.hairSimBudget = 1;

    // Cloth actors at 12 m (index 0) and 8 m (index 1): only the nearer gets cloth and hair.
    const auto pair = Culler::evaluateCrowd({{0.0f, 12.0f}, {0.0f, 8.0f}}, {true, true}, camera,
                                            forward, profile, 0);
    EXPECT_TRUE(pair[1].allowClothSim);
    EXPECT_TRUE(pair[1].allowHairSim);
    EXPECT_FALSE(pair[0].allowClothSim);
    EXPECT_FALSE(pair[0].allowHairSim);

    // At 15 m index 0 skips frame 1 and so uses no budget; index 1 at 15.5 m steps and gets
    // the cloth. Hair reaches only to 14 m.
    const auto skipping = Culler::evaluateCrowd({{0.0f, 15.0f}, {0.0f, 15.5f}}, {true, true},
                                                camera, forward, profile, 1);
    EXPECT_TRUE(skipping[0].isVisible);
    EXPECT_FALSE(skipping[0].shouldStepAnimationThisFrame);
    EXPECT_FALSE(skipping[0].allowClothSim);
    EXPECT_TRUE(skipping[1].shouldStepAnimationThisFrame);
    EXPECT_TRUE(skipping[1].allowClothSim);
    EXPECT_FALSE(skipping[1].allowHairSim);

    // A cloth list shorter than the crowd grants no cloth to the uncovered actors, and
    // actors without cloth leave the cloth budget to those with it.
    profile.clothSimBudget = 4;
    // Index 0 has cloth false and index 2 has no entry, so only index 1 takes one of the four
    // cloth slots.
    const auto partial = Culler::evaluateCrowd({{0.0f, 6.0f}, {0.0f, 7.0f}, {0.0f, 8.0f}},
                                               {false, true}, camera, forward, profile, 0);
    EXPECT_FALSE(partial[0].allowClothSim);
    EXPECT_TRUE(partial[1].allowClothSim);
    EXPECT_FALSE(partial[2].allowClothSim);
}

TEST(TeskCameraConeCrowdCullerV1300, IgnoresActorsWithoutAPosition)
{
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // The NaN position makes index 1 invisible, while its neighbours at 8 and 7 m stay visible.
    const auto decisions = Culler::evaluateCrowd({{0.0f, 8.0f}, {notANumber, 1.0f}, {0.0f, 7.0f}},
                                                 {}, camera, forward, coolProfile(), 0);
    EXPECT_TRUE(decisions[0].isVisible);
    EXPECT_FALSE(decisions[1].isVisible);
    EXPECT_TRUE(decisions[2].isVisible);
}
