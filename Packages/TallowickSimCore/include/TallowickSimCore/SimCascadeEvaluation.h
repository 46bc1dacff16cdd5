#pragma once

// The score of one chip board: throughput, heat and the chain of steps that built the total.

#include "TallowickSimCore/SimCascadeChainStep.h"

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <vector>

struct SimCascadeEvaluation {
    double totalGFLOPS = 0.0;
    double totalMultiplier = 0.0;
    double netWatts = 0.0;
    double dieTempC = 0.0;
    bool thermalThrottled = false;
    std::int64_t synergyCount = 0;
    std::vector<SimCascadeChainStep> steps;

    platform::json::Value toJSON() const;
    static SimCascadeEvaluation fromJSON(const platform::json::Value& value);

    friend bool operator==(const SimCascadeEvaluation&, const SimCascadeEvaluation&) = default;
};
