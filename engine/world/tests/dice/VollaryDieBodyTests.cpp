/*
 * Unit tests of the die body's single-step tray physics, face reading, pose snapping and forced
 * settling. They use hand-built dice in the backgammon tray geometry. Helpers build settled or
 * moving cubes, and pointingUp aims any local axis at +Y; with cubeFaceAxis and snapQuaternion,
 * this sets up exact poses. Several tests trace a single step to pin down its numbers: gravity,
 * floor rebound and friction, spin damping, wall reflection and the push that separates
 * overlapping dice. Others check that stepTrayPhysics returns true only on the call where the last
 * moving die settles.
 */
#include "DiceTestSupport.h"
#include "engine/world/VollaryDieBody.h"

#include <cmath>
#include <gtest/gtest.h>
#include <glm/geometric.hpp>
#include <vector>

using platform::Quaternion;

namespace {

// One 60 Hz frame, the step used unless a test needs specific numbers.
constexpr float frameSeconds = 1.0f / 60.0f;
// Same geometry as backgammonTray, repeated so tests can call stepTrayPhysics directly.
const glm::vec3 trayCenter{-2.0f, 0.0f, 0.0f};
const glm::vec2 trayHalfExtents{3.2f, 2.4f};
constexpr float floorY = 0.48f;
// A resting cube's centre sits one half-size (0.48) above the floor, so 0.96 here.
constexpr float restHeight = floorY + 0.48f;
// Wall limits of a die centre in the tray above.
constexpr float xMin = -2.0f - 3.2f + 0.48f;
constexpr float xMax = -2.0f + 3.2f - 0.48f;
// With the tray centred at z = 0 these are -1.92 and 1.92, while the X limits are -4.72 and 0.72.
constexpr float zMin = -2.4f + 0.48f;
constexpr float zMax = 2.4f - 0.48f;

VollaryDieBody cube(glm::vec3 position)
{
    // The constructor returns a settled die, and the tint plays no part in the physics.
    return VollaryDieBody(position, false, {0.96f, 0.92f, 0.82f});
}

VollaryDieBody movingCube(glm::vec3 position)
{
    // Cleared so stepTrayPhysics moves the die, since settled dice are not stepped.
    VollaryDieBody die = cube(position);
    die.isSettled = false;
    return die;
}

bool step(std::vector<VollaryDieBody>& dice, float dt, std::int64_t& counter)
{
    // The counter gains one for each floor impact and wall contact, as the later tests show.
    return VollaryDieBody::stepTrayPhysics(dice, dt, trayCenter, trayHalfExtents, floorY, counter);
}

// The rotation that points local `direction` straight up.
Quaternion pointingUp(glm::vec3 direction)
{
    const glm::vec3 unit = glm::normalize(direction);
    // The cross product with +Y is perpendicular to both vectors. Rotating by acos(unit.y) about
    // it carries the direction onto +Y.
    const glm::vec3 axis = glm::cross(unit, glm::vec3(0, 1, 0));
    // For a direction parallel to ±Y the cross product vanishes. +Y needs no turn, and -Y takes a
    // half turn about X, since {1, 0, 0, 0} has w last.
    if (glm::length(axis) < 1e-6f) {
        return unit.y > 0 ? Quaternion::identity() : Quaternion{1, 0, 0, 0};
    }
    return Quaternion::fromAxisAngle(glm::normalize(axis), std::acos(unit.y));
}

} // namespace

TEST(VollaryDieBody, InitBuildsADieAtRest)
{
    const VollaryDieBody die = cube({1, 2, 3});
    EXPECT_EQ(die.position, glm::vec3(1, 2, 3));
    EXPECT_EQ(die.velocity, glm::vec3(0));
    EXPECT_EQ(die.angularVelocity, glm::vec3(0));
    EXPECT_EQ(die.orientation, Quaternion::identity());
    EXPECT_TRUE(die.isSettled);
    EXPECT_FALSE(die.isTetrahedralUrDie);
    EXPECT_EQ(die.settledValue, 6);
    EXPECT_EQ(die.bounceCount, 0);
    EXPECT_EQ(die.settleTimer, 0.0f);
    EXPECT_EQ(die.tintRGB, glm::vec3(0.96f, 0.92f, 0.82f));

    const VollaryDieBody tetrahedral({0, 0, 0}, true, {0.32f, 0.36f, 0.48f});
    EXPECT_TRUE(tetrahedral.isTetrahedralUrDie);
    EXPECT_EQ(tetrahedral.settledValue, 1);
    // The rest height and wall limits above are built on this half-size.
    EXPECT_EQ(VollaryDieBody::halfSize, 0.48f);
}

TEST(VollaryDieBody, CubeReadsTheFacePointingUp)
{
    for (std::int64_t face = 1; face <= 6; ++face) {
        VollaryDieBody die = cube({0, 0, 0});
        // Slightly off the exact pose, as a die lands.
        die.orientation = Quaternion::fromAxisAngle(glm::normalize(glm::vec3(1, 0, 1)), 0.3f) *
                          pointingUp(cubeFaceAxis(face));
        EXPECT_EQ(die.readPhysicalTopPipFace(), face);
    }
}

TEST(VollaryDieBody, TiedTopFacesReadTheLowerPip)
{
    // Turned an eighth of a turn about X, so faces 1 (+Y) and 2 (+Z) score the same.
    VollaryDieBody die = cube({0, 0, 0});
    die.orientation = {-0.382683426f, 0, 0, 0.923879623f};
    // Exact equality forces the tie-break to decide.
    ASSERT_EQ(die.orientation.rotate({0, 1, 0}).y, die.orientation.rotate({0, 0, 1}).y);
    EXPECT_EQ(die.readPhysicalTopPipFace(), 1);
}

TEST(VollaryDieBody, TetrahedralDieReadsTheValueOfItsTopTip)
{
    struct Case {
        glm::vec3 tip;
        std::int64_t value;
    };
    // One tip points straight up and three point downward at y = -0.3333 around it. Aiming each
    // tip up must read its own value.
    const Case cases[] = {
        {{0, 1, 0}, 1},
        {{0.9428f, -0.3333f, 0}, 0},
        {{-0.4714f, -0.3333f, 0.8165f}, 1},
        {{-0.4714f, -0.3333f, -0.8165f}, 0},
    };
    for (const Case& c : cases) {
        VollaryDieBody die({0, 0, 0}, true, {1, 1, 1});
        die.orientation = pointingUp(c.tip);
        EXPECT_EQ(die.readPhysicalTopPipFace(), c.value) << c.tip.x << " " << c.tip.z;
    }
    // The identity shows tip 0.
    EXPECT_EQ(VollaryDieBody({0, 0, 0}, true, {1, 1, 1}).readPhysicalTopPipFace(), 1);
}

TEST(VollaryDieBody, SnapQuaternionShowsTheFaceOnTopTurnedByTheYaw)
{
    for (const float yaw : {0.0f, 0.7f, -2.5f, 3.1f}) {
        for (std::int64_t face = 1; face <= 6; ++face) {
            const Quaternion snapped = VollaryDieBody::snapQuaternion(face, yaw);
            // The snap result must be a unit quaternion so it can be stored as an orientation
            // directly.
            EXPECT_NEAR(snapped.length(), 1.0f, 1e-6f);
            EXPECT_NEAR(snapped.rotate(cubeFaceAxis(face)).y, 1.0f, 1e-6f) << face;
            VollaryDieBody die = cube({0, 0, 0});
            die.orientation = snapped;
            EXPECT_EQ(die.readPhysicalTopPipFace(), face);
        }
        // Face 1 is the yaw alone.
        const Quaternion faceOne = VollaryDieBody::snapQuaternion(1, yaw);
        // Components are x, y, z, w, so this is a turn of yaw about Y. rotationDistance accepts
        // either sign.
        EXPECT_NEAR(rotationDistance(faceOne, {0, std::sin(yaw / 2), 0, std::cos(yaw / 2)}), 0,
                    1e-6f);
        // Any face outside 1 to 5 is face 6.
        for (const std::int64_t face : {0, 7, -3, 1000}) {
            // Face numbers outside 1 to 5 all map to the face-6 pose.
            EXPECT_EQ(VollaryDieBody::snapQuaternion(face, yaw),
                      VollaryDieBody::snapQuaternion(6, yaw))
                << face;
        }
    }
}

TEST(VollaryDieBody, EmptyOrSettledThrowsAreNotStepped)
{
    std::vector<VollaryDieBody> none;
    std::int64_t counter = 5;
    // An empty throw reports no rest and counts nothing.
    EXPECT_FALSE(step(none, frameSeconds, counter));
    EXPECT_EQ(counter, 5);

    // Settled dice below the floor and inside each other stay exactly as they are.
    std::vector<VollaryDieBody> dice{cube({-2, 0.1f, 0}), cube({-2.2f, 0.1f, 0})};
    dice[0].velocity = {3, -8, 0};
    const std::vector<VollaryDieBody> before = dice;
    EXPECT_FALSE(step(dice, frameSeconds, counter));
    EXPECT_EQ(counter, 5);
    // The settled dice are unchanged even though they overlap and one has a velocity.
    EXPECT_TRUE(sameState(dice, before));
}

TEST(VollaryDieBody, ReportsRestOnceWhenTheLastDieSettles)
{
    std::vector<VollaryDieBody> dice{movingCube({-4, restHeight, 0}),
                                     movingCube({0, restHeight, 0})};
    // A head start on the settle timer makes the first die settle before the second.
    dice[0].settleTimer = 0.1f;
    std::int64_t counter = 0;
    std::vector<bool> results;
    std::vector<int> settledCounts;
    for (int call = 0; call < 40; ++call) {
        results.push_back(step(dice, frameSeconds, counter));
        settledCounts.push_back(int(dice[0].isSettled) + int(dice[1].isSettled));
    }
    int firstSettleCall = -1;
    int lastSettleCall = -1;
    for (int call = 0; call < 40; ++call) {
        if (firstSettleCall < 0 && settledCounts[call] >= 1) {
            firstSettleCall = call;
        }
        if (lastSettleCall < 0 && settledCounts[call] == 2) {
            lastSettleCall = call;
        }
    }
    ASSERT_GE(firstSettleCall, 0);
    ASSERT_GT(lastSettleCall, firstSettleCall);
    for (int call = 0; call < 40; ++call) {
        // Only the call on which the second die settles returns true, not the first die's settle
        // or any later call.
        EXPECT_EQ(results[call], call == lastSettleCall) << "call " << call;
    }
    EXPECT_TRUE(dice[0].isSettled && dice[1].isSettled);
    // The identity orientation puts face 1's axis (+Y) up.
    EXPECT_EQ(dice[0].settledValue, 1);
}

TEST(VollaryDieBody, CubeRestingFlatKeepsItsOrientationAndSettlesOnItsFace)
{
    // A cube lying square on any face must not be turned while it settles.
    for (const float yaw : {0.0f, 0.9f, -2.2f}) {
        for (std::int64_t face = 1; face <= 6; ++face) {
            const Quaternion pose = VollaryDieBody::snapQuaternion(face, yaw);
            std::vector<VollaryDieBody> dice{movingCube({-2, restHeight, 0})};
            dice[0].orientation = pose;
            std::int64_t counter = 0;
            bool rested = false;
            for (int call = 0; call < 30 && !rested; ++call) {
                rested = step(dice, frameSeconds, counter);
                // Checked on every call, so even a brief turn during settling fails the test.
                ASSERT_LT(rotationDistance(dice[0].orientation, pose), 1e-5f)
                    << "face " << face << " yaw " << yaw << " call " << call;
            }
            ASSERT_TRUE(rested) << "face " << face;
            EXPECT_EQ(dice[0].settledValue, face);
            // A die placed at rest height touches neither floor nor walls hard enough to count.
            EXPECT_EQ(counter, 0);
        }
    }
    // Face 1 ends exactly on the yaw rotation.
    std::vector<VollaryDieBody> dice{movingCube({-2, restHeight, 0})};
    // A 0.7 rad turn about Y, written as half-angle 0.35 with w last.
    dice[0].orientation = Quaternion{0, std::sin(0.35f), 0, std::cos(0.35f)};
    std::int64_t counter = 0;
    for (int call = 0; call < 30 && !dice[0].isSettled; ++call) {
        step(dice, frameSeconds, counter);
    }
    EXPECT_NEAR(rotationDistance(dice[0].orientation, {0, std::sin(0.35f), 0, std::cos(0.35f)}), 0,
                1e-6f);
}

TEST(VollaryDieBody, TiltedCubeSnapsSquareOntoItsFaceKeepingItsHeading)
{
    for (std::int64_t face = 1; face <= 6; ++face) {
        const float yaw = 1.1f;
        const Quaternion square = VollaryDieBody::snapQuaternion(face, yaw);
        // A 0.4 rad tilt about a horizontal axis, small enough to keep the same face nearest to
        // up.
        const Quaternion tilt = Quaternion::fromAxisAngle(glm::normalize(glm::vec3(1, 0, 2)), 0.4f);
        std::vector<VollaryDieBody> dice{movingCube({-2, restHeight, 0})};
        dice[0].orientation = tilt * square;
        std::int64_t counter = 0;
        for (int call = 0; call < 30 && !dice[0].isSettled; ++call) {
            step(dice, frameSeconds, counter);
        }
        ASSERT_TRUE(dice[0].isSettled);
        EXPECT_EQ(dice[0].settledValue, face);
        EXPECT_NEAR(dice[0].orientation.rotate(cubeFaceAxis(face)).y, 1.0f, 1e-6f);
        // Straightening a small tilt turns the cube only a little about the vertical.
        EXPECT_LT(rotationDistance(dice[0].orientation, square), 0.25f) << "face " << face;
    }
}

TEST(VollaryDieBody, TetrahedralDieSettlesWithoutTurning)
{
    // The Ur tray floor is 0.05, so 0.53 is its rest height.
    std::vector<VollaryDieBody> dice{VollaryDieBody({0, 0.53f, 6.6f}, true, {1, 1, 1})};
    dice[0].isSettled = false;
    dice[0].orientation = Quaternion::fromAxisAngle(glm::normalize(glm::vec3(1, 0, 1)), 2.0f);
    const Quaternion pose = dice[0].orientation;
    const std::int64_t face = dice[0].readPhysicalTopPipFace();
    std::int64_t counter = 0;
    bool rested = false;
    for (int call = 0; call < 30 && !rested; ++call) {
        rested = VollaryDieBody::stepTrayPhysics(dice, frameSeconds, {0, 0, 6.6f}, {3.2f, 2.4f},
                                                 0.05f, counter);
    }
    ASSERT_TRUE(rested);
    // Exact equality: a tetrahedral die is never snapped to a pose.
    EXPECT_EQ(dice[0].orientation, pose);
    EXPECT_EQ(dice[0].settledValue, face);
}

TEST(VollaryDieBody, DieOnTheFloorKeepsHoppingInsideTheRestBand)
{
    std::vector<VollaryDieBody> dice{movingCube({-2, restHeight, 0})};
    std::int64_t counter = 0;
    int calls = 0;
    while (!dice[0].isSettled && calls < 60) {
        step(dice, frameSeconds, counter);
        ++calls;
        EXPECT_GE(dice[0].position.y, restHeight);
        // The die never sinks below rest height and never rises more than 0.04 above it.
        EXPECT_LE(dice[0].position.y, restHeight + 0.04f);
    }
    EXPECT_TRUE(dice[0].isSettled);
    // Settles within 13 calls and makes no impacts, since it starts at rest height.
    EXPECT_LE(calls, 13);
    EXPECT_EQ(counter, 0);
}

TEST(VollaryDieBody, FloorImpactNeedsADownwardSpeedAboveOne)
{
    // With dt = 1/16 the gravity step is exactly 1.625 and the spin keep factor 0.71875.
    constexpr float dt = 0.0625f;
    struct Case {
        float launchVelocityY;
        bool isImpact;
    };
    // Fall speed is 1.625 - vy. At vy = 0.625 it is exactly 1.0, which is not an impact. At 0.615
    // it is 1.01, which is an impact, and -3.0 gives 4.625.
    for (const Case c : {Case{0.625f, false}, Case{0.615f, true}, Case{-3.0f, true}}) {
        std::vector<VollaryDieBody> dice{movingCube({-2, restHeight, 0})};
        dice[0].velocity = {1, c.launchVelocityY, -2};
        dice[0].angularVelocity = {8, 0, 0};
        std::int64_t counter = 0;
        step(dice, dt, counter);
        const float fallSpeed = 1.625f - c.launchVelocityY;
        EXPECT_EQ(counter, c.isImpact ? 1 : 0) << c.launchVelocityY;
        EXPECT_EQ(dice[0].bounceCount, c.isImpact ? 1 : 0);
        // The floor clamps the centre back to rest height.
        EXPECT_EQ(dice[0].position.y, restHeight);
        // The rebound is 0.42 of the fall speed, for instance 0.42 × 1.01 ≈ 0.424.
        EXPECT_FLOAT_EQ(dice[0].velocity.y, 0.42f * fallSpeed);
        // On the floor, horizontal velocity keeps 0.76 of itself: 1 becomes 0.76 and -2 becomes
        // -1.52.
        EXPECT_FLOAT_EQ(dice[0].velocity.x, 0.76f);
        EXPECT_FLOAT_EQ(dice[0].velocity.z, -1.52f);
        // The spin keeps 0.71875 of itself, which is 1 - 4.5 × dt. An impact multiplies it by a
        // further 0.74.
        EXPECT_FLOAT_EQ(dice[0].angularVelocity.x, 8 * 0.71875f * (c.isImpact ? 0.74f : 1.0f));
    }

    // A time step of 1/4.5 s or more stops a die touching the floor from spinning.
    std::vector<VollaryDieBody> dice{movingCube({-2, restHeight, 0})};
    dice[0].angularVelocity = {5, 3, 1};
    std::int64_t counter = 0;
    // 0.25 s is above 1/4.5 ≈ 0.222 s, so the keep factor reaches zero and every spin component is
    // cleared.
    step(dice, 0.25f, counter);
    EXPECT_EQ(dice[0].angularVelocity, glm::vec3(0));
}

TEST(VollaryDieBody, WallsClampAndReflectEachAxis)
{
    struct Case {
        glm::vec3 position;
        glm::vec3 velocity;
        glm::vec3 clamped;
        glm::vec2 reflectedXZ;
        std::int64_t contacts;
    };
    // Positions are taken after the step moves the die by velocity / 60.
    const Case cases[] = {
        {{xMax + 0.5f, 3, zMin - 0.5f}, {6, 0, -3}, {xMax, 0, zMin}, {-3.6f, 1.8f}, 2},
        {{xMin - 0.5f, 3, zMax + 0.5f}, {-6, 0, 3}, {xMin, 0, zMax}, {3.6f, -1.8f}, 2},
        {{xMin - 0.5f, 3, 0}, {-6, 0, 0}, {xMin, 0, 0}, {3.6f, 0}, 1},
        {{-2, 3, zMax + 0.2f}, {0, 0, 2}, {-2, 0, zMax}, {0, -1.2f}, 1},
        {{-2, 3, 0}, {1, 0, 1}, {-2 + 1 / 60.0f, 0, 1 / 60.0f}, {1, 1}, 0},
    };
    for (const Case& c : cases) {
        std::vector<VollaryDieBody> dice{movingCube(c.position)};
        dice[0].velocity = c.velocity;
        std::int64_t counter = 0;
        step(dice, frameSeconds, counter);
        EXPECT_EQ(counter, c.contacts);
        // Only floor impacts raise bounceCount. Wall contacts raise the shared counter alone.
        EXPECT_EQ(dice[0].bounceCount, 0);
        EXPECT_FLOAT_EQ(dice[0].position.x, c.clamped.x);
        EXPECT_FLOAT_EQ(dice[0].position.z, c.clamped.z);
        EXPECT_FLOAT_EQ(dice[0].velocity.x, c.reflectedXZ.x);
        EXPECT_FLOAT_EQ(dice[0].velocity.z, c.reflectedXZ.y);
    }
}

TEST(VollaryDieBody, OverlappingDiceArePushedApart)
{
    struct Case {
        const char* name;
        float distance;
        bool firstSettled;
        bool secondSettled;
        bool separated;
    };
    // Dice with coincident centres, dice touching at 1.008 and dice farther apart are all left
    // alone. A 0.9 overlap is split evenly even when the first die is settled, and that die stays
    // settled. When only the second die is settled nothing moves.
    const Case cases[] = {
        {"coincident", 0.0f, false, false, false},
        {"nearly coincident", 0.00005f, false, false, false},
        {"touching", 1.008f, false, false, false},
        {"apart", 1.5f, false, false, false},
        {"overlapping", 0.9f, false, false, true},
        {"overlapping a settled die", 0.9f, true, false, true},
        {"only the later die settled", 0.9f, false, true, false},
    };
    for (const Case& c : cases) {
        // With dt = 0 only the separation moves anything; offsets along Z are exact.
        std::vector<VollaryDieBody> dice{movingCube({-2, restHeight, 0}),
                                         movingCube({-2, restHeight, c.distance})};
        dice[0].isSettled = c.firstSettled;
        dice[1].isSettled = c.secondSettled;
        const std::vector<VollaryDieBody> before = dice;
        std::int64_t counter = 0;
        // A zero step isolates the separation from gravity, friction and walls.
        step(dice, 0.0f, counter);
        EXPECT_EQ(counter, 0);
        if (!c.separated) {
            EXPECT_EQ(dice[0].position, before[0].position) << c.name;
            EXPECT_EQ(dice[1].position, before[1].position) << c.name;
            EXPECT_EQ(dice[0].velocity, before[0].velocity) << c.name;
            EXPECT_EQ(dice[1].velocity, before[1].velocity) << c.name;
            continue;
        }
        // For 0.9 apart, push = (1.008 - 0.9) / 2 = 0.054 for each die.
        const float push = (1.008f - c.distance) / 2;
        EXPECT_NEAR(dice[0].position.z, -push, 1e-6f) << c.name;
        EXPECT_NEAR(dice[1].position.z, c.distance + push, 1e-6f) << c.name;
        EXPECT_EQ(dice[0].position.x, -2.0f) << c.name;
        // Each die leaves along the line of centres at 1.6, in opposite directions.
        EXPECT_EQ(dice[0].velocity, glm::vec3(0, 0, -1.6f)) << c.name;
        EXPECT_EQ(dice[1].velocity, glm::vec3(0, 0, 1.6f)) << c.name;
        EXPECT_EQ(dice[0].isSettled, c.firstSettled) << c.name;
    }
}

TEST(VollaryDieBody, ShovedSettledDieStaysInsideTheTray)
{
    struct Case {
        const char* name;
        glm::vec3 settledAt;
        glm::vec3 moverOffset;
    };
    // Settled dice against a wall, in a corner and below a falling mover, each with a mover
    // overlapping them.
    const Case cases[] = {
        {"against the +X wall", {xMax, restHeight, 0}, {-0.8f, 0, 0}},
        {"in the -X, -Z corner", {xMin, restHeight, zMin}, {0.5f, 0, 0.5f}},
        {"against the +Z wall", {-2, restHeight, zMax}, {0, 0, -0.9f}},
        {"on the floor below", {-2, restHeight, 0}, {0.1f, 0.85f, 0}},
    };
    for (const Case& c : cases) {
        std::vector<VollaryDieBody> dice{cube(c.settledAt),
                                         movingCube(c.settledAt + c.moverOffset)};
        std::int64_t counter = 0;
        step(dice, 0.0f, counter);
        const glm::vec3 shoved = dice[0].position;
        EXPECT_TRUE(dice[0].isSettled) << c.name;
        EXPECT_GE(shoved.x, xMin) << c.name;
        EXPECT_LE(shoved.x, xMax) << c.name;
        EXPECT_GE(shoved.z, zMin) << c.name;
        EXPECT_LE(shoved.z, zMax) << c.name;
        // The settled die may be pushed, but it is held inside the wall limits and not below rest
        // height.
        EXPECT_GE(shoved.y, restHeight) << c.name;
        // The mover still got its full push away from the settled die.
        EXPECT_NE(dice[1].position, c.settledAt + c.moverOffset) << c.name;
    }
}

TEST(VollaryDieBody, SnapBlendFollowsTheTimeStep)
{
    struct Case {
        float dt;
        float remainingFraction;
    };
    // At dt = 0.05 one step leaves 0.2 of the tilt. At 0.0625 and above it snaps fully square.
    for (const Case c : {Case{0.05f, 0.2f}, Case{0.0625f, 0.0f}, Case{0.1f, 0.0f}}) {
        const float yaw = 0.5f;
        const Quaternion square = VollaryDieBody::snapQuaternion(3, yaw);
        // Tilted about the horizontal axis across its heading, which leaves the heading alone.
        const float tiltAngle = 0.3f;
        const glm::vec3 tiltAxis{std::cos(yaw), 0, -std::sin(yaw)};
        std::vector<VollaryDieBody> dice{movingCube({-2, restHeight, 0})};
        dice[0].orientation = Quaternion::fromAxisAngle(tiltAxis, tiltAngle) * square;
        // Cancels the gravity step so the die stays still in the rest band.
        dice[0].velocity.y = 26.0f * c.dt;
        std::int64_t counter = 0;
        step(dice, c.dt, counter);
        ASSERT_FALSE(dice[0].isSettled);
        // The chord between unit quaternions is 2 sin(angle / 4) of the rotation between them.
        const float chord = rotationDistance(dice[0].orientation, square);
        // Inverts chord = 2 sin(angle / 4). The min keeps asin inside its domain.
        const float remainingAngle = 4 * std::asin(std::min(1.0f, chord / 2));
        EXPECT_NEAR(remainingAngle, c.remainingFraction * tiltAngle, 2e-3f) << c.dt;
    }
}

TEST(VollaryDieBody, ForceSettleStopsEveryMovingDieOnItsFace)
{
    std::vector<VollaryDieBody> dice{movingCube({-2, 2.5f, 0}), cube({0, restHeight, 1}),
                                     VollaryDieBody({xMax + 1, 0.1f, 0}, true, {1, 1, 1})};
    dice[2].isSettled = false;
    const Quaternion tilt = Quaternion::fromAxisAngle(glm::normalize(glm::vec3(1, 0, 1)), 0.3f);
    dice[0].orientation = tilt * VollaryDieBody::snapQuaternion(4, 0.8f);
    dice[0].velocity = {3, -2, 1};
    dice[0].angularVelocity = {9, 4, -7};
    dice[2].orientation = Quaternion::fromAxisAngle(glm::normalize(glm::vec3(0, 1, 1)), 2.2f);
    dice[2].velocity = {1, 1, 1};
    const std::int64_t tetrahedralFace = dice[2].readPhysicalTopPipFace();
    const Quaternion tetrahedralPose = dice[2].orientation;
    const VollaryDieBody alreadySettled = dice[1];

    // Returns true because at least one die was moving.
    EXPECT_TRUE(VollaryDieBody::forceSettle(dice, trayCenter, trayHalfExtents, floorY));
    for (const VollaryDieBody& die : dice) {
        EXPECT_TRUE(die.isSettled);
        EXPECT_EQ(die.velocity, glm::vec3(0));
        EXPECT_EQ(die.angularVelocity, glm::vec3(0));
    }
    EXPECT_EQ(dice[0].settledValue, 4);
    // A forced cube keeps its position: only its pose snaps square onto face 4.
    EXPECT_EQ(dice[0].position, glm::vec3(-2, 2.5f, 0));
    // Face 4's axis is -X, now pointing up.
    EXPECT_NEAR(dice[0].orientation.rotate({-1, 0, 0}).y, 1.0f, 1e-6f);
    EXPECT_EQ(dice[2].settledValue, tetrahedralFace);
    EXPECT_EQ(dice[2].orientation, tetrahedralPose);
    // The tetrahedral die keeps its pose but is clamped to the wall limit and raised to rest
    // height.
    EXPECT_EQ(dice[2].position, glm::vec3(xMax, restHeight, 0));
    EXPECT_TRUE(sameState(dice[1], alreadySettled));

    // A second call finds no moving die and returns false.
    EXPECT_FALSE(VollaryDieBody::forceSettle(dice, trayCenter, trayHalfExtents, floorY));
}
