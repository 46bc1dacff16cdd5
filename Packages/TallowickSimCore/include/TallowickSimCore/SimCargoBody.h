#pragma once

// A fragile, valuable object that players carry with their hands: the hands pull it like one
// spring-damper at their centroid, it falls under gravity when let go, and every hard landing
// may crack it, lowering its integrity and, with the square of the integrity, its cash value.

#include "TallowickSimCore/SimVec3.h"

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <span>
#include <string>

struct SimCargoBody {
    std::string label;
    SimVec3 position;
    SimVec3 velocity;
    double massKg = 1.0;
    double initialValueUSD = 0.0;
    double currentValueUSD = 0.0;
    double integrity = 1.0;
    std::int64_t crackCount = 0;
    double impactThresholdG = 0.0;

    SimCargoBody() = default;
    // An intact body at rest, at its full value; a mass below 1 kg (or not a number) becomes 1.
    SimCargoBody(std::string label, SimVec3 position, double massKg, double valueUSD,
                 double impactThresholdG);

    // Advances the body by one step of dt seconds, clamped to 1/240 … 0.05, and returns the
    // strength of this step's floor impact, 0 when the body stayed above the floor.
    double step(double dt, double gravityMPS2, std::span<const SimVec3> carryHands, double floorY);

    platform::json::Value toJSON() const;
    // Every field is required; values are taken as stored, the mass is not clamped.
    static SimCargoBody fromJSON(const platform::json::Value& value);

    friend bool operator==(const SimCargoBody&, const SimCargoBody&) = default;
};
