/*
 * Simulates dice as spheres in a rectangular tray and reads the face each one shows.
 * stepTrayPhysics moves every unsettled die in order: gravity and spin, then the floor, the walls,
 * and pushes against earlier dice. After that it tracks how long the die has stayed slow and low.
 * A cube die is slerped towards the resting pose of its current top face and pinned once it has
 * held still for settleSeconds. forceSettle applies the same final pose at once. A die's
 * bounceCount and the shared bounceCounter both grow on hard floor hits, and the shared counter
 * also grows on wall hits.
 */
#include "engine/world/VollaryDieBody.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/geometric.hpp>

using platform::Quaternion;

namespace {

// Every die touches floor, walls and other dice as a sphere of this radius.
constexpr float contactRadius = 0.48f;
// A die whose centre is no more than this above its rest height can count as resting.
constexpr float restBandHeight = 0.04f;
// Downward acceleration, in units per second squared.
constexpr float gravity = 26.0f;
constexpr float contactSpinLossRate = 4.5f;
constexpr float snapRate = 16.0f;

// Downward speed a floor hit must exceed to count as a bounce. With -3 it counts; with -0.5 it
// does not.
constexpr float impactSpeed = 1.0f;
constexpr float impactSpinKeep = 0.74f;
constexpr float floorSlideKeep = 0.76f;
constexpr float floorRestitution = 0.42f;
constexpr float wallRestitution = 0.6f;

// Below this angular speed the spin axis is undefined, so no rotation is applied.
constexpr float minimumSpin = 1e-4f;
// Two dice closer than this have no usable push direction and are left as they are.
constexpr float coincidentDistance = 1e-4f;
constexpr float contactDistance = 1.008f;
constexpr float separationImpulse = 1.6f;

// All three limits must hold together for the settle timer to run.
constexpr float restSpeed = 0.48f;
constexpr float restSpin = 1.35f;
constexpr float settleSeconds = 0.2f;

constexpr float rootHalf = 0.7071068f;

// Outward local axis of each cube face, in pip order 1 to 6.
constexpr std::array<glm::vec3, 6> faceAxes{{
    {0, 1, 0},
    {0, 0, 1},
    {1, 0, 0},
    {-1, 0, 0},
    {0, 0, -1},
    {0, -1, 0},
}};

// One tip of the tetrahedral die: its local direction and the value read when it points up.
struct TetrahedralTip {
    glm::vec3 direction;
    std::int64_t value;
};

const std::array<TetrahedralTip, 4>& tetrahedralTips()
{
    // Normalised once, on first use.
    static const std::array<TetrahedralTip, 4> tips{{
        {glm::normalize(glm::vec3(0.0f, 1.0f, 0.0f)), 1},
        {glm::normalize(glm::vec3(0.9428f, -0.3333f, 0.0f)), 0},
        {glm::normalize(glm::vec3(-0.4714f, -0.3333f, 0.8165f)), 1},
        {glm::normalize(glm::vec3(-0.4714f, -0.3333f, -0.8165f)), 0},
    }};
    return tips;
}

// The rotation that brings face `pip` of a cube to the top.
Quaternion baseRotation(std::int64_t pip)
{
    // Any pip other than 1 to 5, including 6, takes the default case.
    switch (pip) {
    case 1:
        return {0, 0, 0, 1};
    case 2:
        return {-rootHalf, 0, 0, rootHalf};
    case 3:
        return {0, 0, rootHalf, rootHalf};
    case 4:
        return {0, 0, -rootHalf, rootHalf};
    case 5:
        return {rootHalf, 0, 0, rootHalf};
    default:
        return {1, 0, 0, 7.5497901e-08f};
    }
}

// The turn about world +Y left once the face's base rotation is taken out of the orientation.
// Reading it from the die's own +Z axis instead would be meaningless for faces whose base
// rotation moves that axis off the horizontal or reverses it.
float restingYaw(const Quaternion& orientation, std::int64_t pip)
{
    // Removes the face's base rotation, so the leftover is the yaw about +Y that snapQuaternion
    // re-applies.
    const Quaternion residual = orientation * baseRotation(pip).conjugate();
    const glm::vec3 forward = residual.rotate({0, 0, 1});
    return std::atan2(forward.x, forward.z);
}

float sinOverArgument(float argument)
{
    // Returns the limit 1 at zero, so the slerp weights stay finite when the two rotations
    // coincide.
    return argument == 0.0f ? 1.0f : std::sin(argument) / argument;
}

// Spherical interpolation from `from` towards `to` along the shorter arc, normalised.
Quaternion slerpShorter(const Quaternion& from, Quaternion to, float fraction)
{
    // q and -q are the same rotation, so flipping one keeps the interpolation on the shorter path.
    if (dot(from, to) < 0.0f) {
        to = -to;
    }
    // The angle between the two unit 4-vectors, measured with atan2 of the chord lengths, which
    // holds up near 0 and near pi.
    const float angle = 2.0f * std::atan2((from - to).length(), (from + to).length());
    const float remaining = 1.0f - fraction;
    const float sinAngleOverAngle = sinOverArgument(angle);
    // This is sin((1-f)θ)/sinθ written with sinc factors. At θ = 0 the weights fall back to 1-f
    // and f, so fraction 0.5 gives 0.5 and 0.5.
    const float fromWeight = remaining * sinOverArgument(remaining * angle) / sinAngleOverAngle;
    const float toWeight = fraction * sinOverArgument(fraction * angle) / sinAngleOverAngle;
    return (from * fromWeight + to * toWeight).normalized();
}

// The box the die's centre may occupy: the floor lifted by the contact radius, and the walls
// pulled inward by it.
struct TrayLimits {
    float restHeight;
    float restBandTop;
    float xMin;
    float xMax;
    float zMin;
    float zMax;
};

TrayLimits trayLimits(glm::vec3 trayCenter, glm::vec2 trayHalfExtents, float floorY)
{
    // Example: floorY 0, centre x 0 and half extent 3 give restHeight 0.48, band top 0.52, and x
    // limits -2.52 to 2.52.
    const float restHeight = floorY + contactRadius;
    return {
        restHeight,
        restHeight + restBandHeight,
        trayCenter.x - trayHalfExtents.x + contactRadius,
        trayCenter.x + trayHalfExtents.x - contactRadius,
        trayCenter.z - trayHalfExtents.y + contactRadius,
        trayCenter.z + trayHalfExtents.y - contactRadius,
    };
}

// Keeps a die that the step itself does not move (a settled or stopped die) inside the walls
// and on or above the floor.
void keepInsideTray(VollaryDieBody& die, const TrayLimits& limits)
{
    if (die.position.x < limits.xMin) {
        die.position.x = limits.xMin;
    }
    if (die.position.x > limits.xMax) {
        die.position.x = limits.xMax;
    }
    if (die.position.z < limits.zMin) {
        die.position.z = limits.zMin;
    }
    if (die.position.z > limits.zMax) {
        die.position.z = limits.zMax;
    }
    if (die.position.y < limits.restHeight) {
        die.position.y = limits.restHeight;
    }
}

void integrateMotion(VollaryDieBody& die, float dt, float gravityStep)
{
    // Velocity is updated before position, so this step's gravity already moves the die.
    die.velocity.y -= gravityStep;
    die.position += die.velocity * dt;
}

void integrateSpin(VollaryDieBody& die, float dt)
{
    const float spin = glm::length(die.angularVelocity);
    // Also false for a NaN spin, which then leaves the orientation untouched.
    if (!(spin > minimumSpin)) {
        return;
    }
    const glm::vec3 axis = die.angularVelocity / spin;
    const float halfAngle = spin * dt / 2.0f;
    const float sinHalf = std::sin(halfAngle);
    // A turn of spin·dt about the axis. Multiplying on the left applies it in world axes, and
    // normalising stops drift from building up.
    const Quaternion turn{axis.x * sinHalf, axis.y * sinHalf, axis.z * sinHalf,
                          std::cos(halfAngle)};
    die.orientation = (turn * die.orientation).normalized();
}

void resolveFloor(VollaryDieBody& die, const TrayLimits& limits, float contactSpinKeep,
                  std::int64_t& bounceCounter)
{
    if (!(die.position.y < limits.restHeight)) {
        return;
    }
    die.position.y = limits.restHeight;
    // Only a hard hit counts as a bounce and takes extra spin off. Every floor contact still slows
    // the slide and spin below.
    if (die.velocity.y < -impactSpeed) {
        bounceCounter += 1;
        die.bounceCount += 1;
        die.angularVelocity *= impactSpinKeep;
    }
    die.velocity.x *= floorSlideKeep;
    die.velocity.z *= floorSlideKeep;
    // The die rebounds upward at a fraction of its speed: -3 becomes 1.26.
    die.velocity.y = floorRestitution * std::abs(die.velocity.y);
    // With dt 1/120, contactSpinKeep is 1 - 4.5/120 = 0.9625 per sub-step while touching.
    die.angularVelocity *= contactSpinKeep;
}

void resolveWalls(VollaryDieBody& die, const TrayLimits& limits, std::int64_t& bounceCounter)
{
    if (die.position.x < limits.xMin) {
        die.position.x = limits.xMin;
        // abs makes the velocity point back into the tray even if the die was already moving
        // inward.
        die.velocity.x = wallRestitution * std::abs(die.velocity.x);
        bounceCounter += 1;
    }
    if (die.position.x > limits.xMax) {
        die.position.x = limits.xMax;
        die.velocity.x = -wallRestitution * std::abs(die.velocity.x);
        bounceCounter += 1;
    }
    if (die.position.z < limits.zMin) {
        die.position.z = limits.zMin;
        die.velocity.z = wallRestitution * std::abs(die.velocity.z);
        bounceCounter += 1;
    }
    if (die.position.z > limits.zMax) {
        die.position.z = limits.zMax;
        die.velocity.z = -wallRestitution * std::abs(die.velocity.z);
        bounceCounter += 1;
    }
}

// Pushes die `index` and every earlier die it overlaps apart, half the overlap each.
void separateFromEarlierDice(std::span<VollaryDieBody> dice, std::size_t index,
                             const TrayLimits& limits)
{
    VollaryDieBody& die = dice[index];
    // Only earlier dice are checked, so each pair is handled once, when its later die is stepped.
    // Settled dice are still pushed here.
    for (std::size_t earlier = 0; earlier < index; ++earlier) {
        VollaryDieBody& other = dice[earlier];
        const glm::vec3 offset = die.position - other.position;
        const float distance = glm::length(offset);
        if (!(distance > coincidentDistance && distance < contactDistance)) {
            continue;
        }
        const glm::vec3 normal = offset / distance;
        // Each die moves half the overlap: at distance 0.9 each moves 0.054 along the normal.
        const float push = (contactDistance - distance) / 2.0f;
        other.position -= normal * push;
        die.position += normal * push;
        other.velocity -= separationImpulse * normal;
        die.velocity += separationImpulse * normal;
        // A settled die is not stepped again, so it must not be left in a wall or the floor.
        if (other.isSettled) {
            keepInsideTray(other, limits);
        }
    }
}

void settle(VollaryDieBody& die, std::int64_t face)
{
    // A settled die is skipped by stepTrayPhysics, so its motion is cleared here.
    die.velocity = glm::vec3(0.0f);
    die.angularVelocity = glm::vec3(0.0f);
    die.settledValue = face;
    die.isSettled = true;
}

void updateRest(VollaryDieBody& die, float dt, float snapBlend, const TrayLimits& limits)
{
    const bool inRestBand = die.position.y <= limits.restBandTop &&
                            glm::length(die.velocity) < restSpeed &&
                            glm::length(die.angularVelocity) < restSpin;
    // Leaving the band in any step restarts the timer, so the settle time must be continuous.
    if (!inRestBand) {
        die.settleTimer = 0.0f;
        return;
    }
    die.settleTimer += dt;
    const std::int64_t face = die.readPhysicalTopPipFace();
    // The tetrahedral die is read where it lies and is never snapped.
    if (die.isTetrahedralUrDie) {
        if (die.settleTimer >= settleSeconds) {
            settle(die, face);
        }
        return;
    }
    // The target keeps the die's current yaw, so snapping only tips it onto the face.
    const Quaternion target =
        VollaryDieBody::snapQuaternion(face, restingYaw(die.orientation, face));
    die.orientation = slerpShorter(die.orientation, target, snapBlend);
    // With dt 1/120, about 24 unbroken steps in the band pin the die to the target.
    if (die.settleTimer >= settleSeconds) {
        die.orientation = target;
        settle(die, face);
    }
}

} // namespace

// Until the die settles, settledValue starts at 1 for the tetrahedral die and 6 for a cube.
VollaryDieBody::VollaryDieBody(glm::vec3 position, bool isTetrahedralUrDie, glm::vec3 tintRGB)
    : position(position)
    , isTetrahedralUrDie(isTetrahedralUrDie)
    , settledValue(isTetrahedralUrDie ? 1 : 6)
    , tintRGB(tintRGB)
{
}

std::int64_t VollaryDieBody::readPhysicalTopPipFace() const
{
    // Below any dot product of unit vectors, so the first candidate always replaces it.
    float bestScore = -2.0f;
    if (isTetrahedralUrDie) {
        std::int64_t bestValue = 1;
        for (const TetrahedralTip& tip : tetrahedralTips()) {
            const float score = orientation.rotate(tip.direction).y;
            // Strict comparison keeps the earlier tip or face on ties.
            if (score > bestScore) {
                bestScore = score;
                bestValue = tip.value;
            }
        }
        return bestValue;
    }
    std::int64_t bestPip = 1;
    for (std::size_t index = 0; index < faceAxes.size(); ++index) {
        const float score = orientation.rotate(faceAxes[index]).y;
        if (score > bestScore) {
            bestScore = score;
            bestPip = static_cast<std::int64_t>(index) + 1;
        }
    }
    return bestPip;
}

Quaternion VollaryDieBody::snapQuaternion(std::int64_t forPipFace, float currentYaw)
{
    const float halfYaw = currentYaw / 2.0f;
    // A turn of currentYaw about +Y, applied after the face's base rotation.
    const Quaternion yaw{0, std::sin(halfYaw), 0, std::cos(halfYaw)};
    return (yaw * baseRotation(forPipFace)).normalized();
}

bool VollaryDieBody::stepTrayPhysics(std::span<VollaryDieBody> dice, float dt, glm::vec3 trayCenter,
                                     glm::vec2 trayHalfExtents, float floorY,
                                     std::int64_t& bounceCounter)
{
    // With no dice, nothing comes to rest.
    if (dice.empty()) {
        return false;
    }
    const TrayLimits limits = trayLimits(trayCenter, trayHalfExtents, floorY);
    const float gravityStep = gravity * dt;
    // Clamped at zero, so a long dt stops the spin instead of reversing it.
    const float contactSpinKeep = std::max(0.0f, 1.0f - contactSpinLossRate * dt);
    const float snapBlend = std::min(snapRate * dt, 1.0f);

    bool steppedAny = false;
    for (std::size_t index = 0; index < dice.size(); ++index) {
        VollaryDieBody& die = dice[index];
        if (die.isSettled) {
            continue;
        }
        steppedAny = true;
        integrateMotion(die, dt, gravityStep);
        integrateSpin(die, dt);
        resolveFloor(die, limits, contactSpinKeep, bounceCounter);
        resolveWalls(die, limits, bounceCounter);
        separateFromEarlierDice(dice, index, limits);
        updateRest(die, dt, snapBlend, limits);
    }
    // If every die was already settled, false is returned, so an old rest is not reported again.
    if (!steppedAny) {
        return false;
    }
    return std::all_of(dice.begin(), dice.end(),
                       [](const VollaryDieBody& die) { return die.isSettled; });
}

bool VollaryDieBody::forceSettle(std::span<VollaryDieBody> dice, glm::vec3 trayCenter,
                                 glm::vec2 trayHalfExtents, float floorY)
{
    const TrayLimits limits = trayLimits(trayCenter, trayHalfExtents, floorY);
    // Returns whether any die was settled by this call.
    bool settledAny = false;
    for (VollaryDieBody& die : dice) {
        if (die.isSettled) {
            continue;
        }
        settledAny = true;
        keepInsideTray(die, limits);
        const std::int64_t face = die.readPhysicalTopPipFace();
        if (!die.isTetrahedralUrDie) {
            die.orientation = snapQuaternion(face, restingYaw(die.orientation, face));
        }
        settle(die, face);
    }
    return settledAny;
}
