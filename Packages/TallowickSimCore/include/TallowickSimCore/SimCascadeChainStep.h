#pragma once

// How one chip of an evaluated board added to the total.

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <optional>
#include <string>

struct SimCascadeChainStep {
    std::string chipID;
    std::int64_t row = 0;
    std::int64_t col = 0;
    std::string label;               // the kind's display name
    double addedFlops = 0.0;         // after tier scaling
    double appliedMult = 0.0;        // including the synergy
    double runningTotalGFLOPS = 0.0; // after this chip, never throttled
    std::optional<std::string> synergyName;

    // "synergyName" is left out when there is none.
    platform::json::Value toJSON() const;
    // A missing or null "synergyName" is no synergy.
    static SimCascadeChainStep fromJSON(const platform::json::Value& value);

    friend bool operator==(const SimCascadeChainStep&, const SimCascadeChainStep&) = default;
};
