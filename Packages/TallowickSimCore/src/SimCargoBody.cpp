/*
 * Steps a cargo body through one tick and scores drops that damage it. With hands, the body is
 * pulled by a spring-damper toward the hands' centroid; without them, it falls under gravity with
 * light drag. The velocity is updated before the position. A landing below the floor snaps the
 * body to the floor and turns the lost vertical speed into a g-load. A load at or above the body's
 * threshold costs integrity, a crack and value, and the body then bounces. Every field round-trips
 * through JSON.
 */
#include "TallowickSimCore/SimCargoBody.h"

#include "platform/json/Json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace json = platform::json;

namespace {

constexpr double shortestStep = 1.0 / 240.0;
constexpr double longestStep = 0.05;
// Per hand: step multiplies both stiffness and damping by the hand count, so two hands give 2900
// and 184.
constexpr double handStiffness = 1450.0;
constexpr double handDamping = 92.0;
constexpr double carriedDragRate = 1.85;
constexpr double freeFallDragRate = 0.16;
constexpr double standardGravity = 9.81;
constexpr double impactScale = 0.12;
// Damage is min((impactG − threshold) × 0.11 + 0.14, 0.68), so even a hit just at the threshold
// costs 0.14 integrity.
constexpr double damagePerG = 0.11;
constexpr double smallestDamage = 0.14;
constexpr double largestDamage = 0.68;
constexpr double bounceKeepHorizontal = 0.72;
constexpr double bounceKeepVertical = 0.22;

// Written so that a mass that is not a number also becomes 1.
double atLeastOneKilogram(double massKg)
{
    return massKg >= 1.0 ? massKg : 1.0;
}

// A restored body keeps the mass it was stored with, but one that no step can divide by (zero,
// negative, too small to invert, not a number) moves as a new body of that mass would.
double steppableMass(double massKg)
{
    return std::isnormal(massKg) && massKg > 0.0 ? massKg : atLeastOneKilogram(massKg);
}

// For example, 0.2 s gives 0.05 s and 0 or a negative dt gives 1/240 s.
double clampedStep(double dt)
{
    if (dt <= shortestStep) {
        return shortestStep;
    }
    if (dt > longestStep) {
        return longestStep;
    }
    return dt;
}

} // namespace

// The mass is raised to at least 1 kg, the body starts at rest and intact, and its current value
// starts at its initial value.
SimCargoBody::SimCargoBody(std::string label, SimVec3 position, double massKg, double valueUSD,
                           double impactThresholdG)
    : label(std::move(label))
    , position(position)
    , velocity(SimVec3::zero)
    , massKg(atLeastOneKilogram(massKg))
    , initialValueUSD(valueUSD)
    , currentValueUSD(valueUSD)
    , integrity(1.0)
    , crackCount(0)
    , impactThresholdG(impactThresholdG)
{
}

// Returns 0 while the body stays at or above floorY, and otherwise the impact g-load, whether or
// not it caused damage.
double SimCargoBody::step(double dt, double gravityMPS2, std::span<const SimVec3> carryHands,
                          double floorY)
{
    const double h = clampedStep(dt);
    const double mass = steppableMass(massKg);

    SimVec3 force{0.0, -(mass * gravityMPS2), 0.0};
    double dragRate = freeFallDragRate;
    if (!carryHands.empty()) {
        const double handCount = static_cast<double>(carryHands.size());
        SimVec3 sum = SimVec3::zero;
        for (const SimVec3& hand : carryHands) {
            sum = sum + hand;
        }
        const SimVec3 centroid = sum * (1.0 / handCount);
        const double springStiffness = handStiffness * handCount;
        const double springDamping = handDamping * handCount;
        // The spring pulls toward the hands' centroid and the damping opposes the current
        // velocity; both grow with the number of hands.
        force = (force + (centroid - position) * springStiffness) - velocity * springDamping;
        dragRate = carriedDragRate;
    }

    // The drag factor is floored at 0 so a large rate can never reverse the velocity. For example,
    // carried at h = 0.05 it is 1 − 0.0925 = 0.9075.
    const double dragFactor = std::max(1.0 - h * dragRate, 0.0);
    const double inverseMass = 1.0 / mass;
    const SimVec3 newVelocity{
        (force.x * inverseMass * h + velocity.x) * dragFactor,
        (force.y * inverseMass * h + velocity.y) * dragFactor,
        (force.z * inverseMass * h + velocity.z) * dragFactor,
    };
    SimVec3 newPosition = newVelocity * h + position;
    velocity = newVelocity;
    position = newPosition;
    if (newPosition.y >= floorY) {
        return 0.0;
    }

    // The floor took the vertical speed away within one step; that is the impact.
    position.y = floorY;
    // For example, landing at −5 m/s with h = 0.05 gives 5 / 0.05 / 9.81 × 0.12 ≈ 1.22 g.
    const double impactG = std::max(-newVelocity.y, 0.0) / h / standardGravity * impactScale;
    // The test is written negated so that an impact exactly equal to the threshold also does
    // damage. With a threshold of 1.0 and 1.22 g, the damage is 0.22 × 0.11 + 0.14 ≈ 0.164.
    if (!(impactThresholdG > impactG)) {
        const double damage =
            std::min((impactG - impactThresholdG) * damagePerG + smallestDamage, largestDamage);
        integrity = std::max(integrity - damage, 0.0);
        if (crackCount < std::numeric_limits<std::int64_t>::max()) {
            crackCount += 1;
        }
        // The value scales with integrity squared. For example, integrity 0.836 on an initial 1000
        // gives round(698.9) = 699.
        const double value = std::round(integrity * (integrity * initialValueUSD));
        currentValueUSD = value < 0.0 ? 0.0 : value;
    }
    // The vertical speed is forced upward at 22%, so 5 m/s down becomes 1.1 m/s up. The horizontal
    // speeds keep 72%.
    velocity =
        SimVec3{newVelocity.x * bounceKeepHorizontal, std::fabs(newVelocity.y) * bounceKeepVertical,
                newVelocity.z * bounceKeepHorizontal};
    return impactG;
}

json::Value SimCargoBody::toJSON() const
{
    json::Value object = json::Value::object();
    object["label"] = label;
    object["position"] = position.toJSON();
    object["velocity"] = velocity.toJSON();
    object["massKg"] = massKg;
    object["initialValueUSD"] = initialValueUSD;
    object["currentValueUSD"] = currentValueUSD;
    object["integrity"] = integrity;
    object["crackCount"] = crackCount;
    object["impactThresholdG"] = impactThresholdG;
    return object;
}

// Every key is required. The mass is kept as stored, because step falls back through steppableMass
// when it cannot be used.
SimCargoBody SimCargoBody::fromJSON(const json::Value& value)
{
    SimCargoBody body;
    body.label = json::require<std::string>(value, "label");
    body.position = SimVec3::fromJSON(json::requireObject(value, "position"));
    body.velocity = SimVec3::fromJSON(json::requireObject(value, "velocity"));
    body.massKg = json::require<double>(value, "massKg");
    body.initialValueUSD = json::require<double>(value, "initialValueUSD");
    body.currentValueUSD = json::require<double>(value, "currentValueUSD");
    body.integrity = json::require<double>(value, "integrity");
    body.crackCount = json::require<std::int64_t>(value, "crackCount");
    body.impactThresholdG = json::require<double>(value, "impactThresholdG");
    return body;
}
