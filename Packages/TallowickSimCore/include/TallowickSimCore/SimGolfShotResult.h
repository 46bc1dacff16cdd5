#pragma once

// The outcome of one simulated golf drive.

#include "TallowickSimCore/SimVec3.h"

#include "platform/json/JsonValue.h"

struct SimGolfShotResult {
    double carryYards = 0.0;    // tee to landing point, horizontally
    double apexYards = 0.0;     // highest height reached, at least the tee height
    double flightSeconds = 0.0; // a sum of 0.01 s steps
    SimVec3 landingPoint;       // metres; Y at or just below 0 after a normal landing

    platform::json::Value toJSON() const;
    static SimGolfShotResult fromJSON(const platform::json::Value& value);

    friend bool operator==(const SimGolfShotResult&, const SimGolfShotResult&) = default;
};
