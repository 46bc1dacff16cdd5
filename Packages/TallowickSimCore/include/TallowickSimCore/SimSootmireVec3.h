#pragma once

// The single-precision 3-vector of the zombie arena; only X and Z matter for movement.

#include "platform/json/JsonValue.h"

struct SimSootmireVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // The distance in the X–Z plane.
    float distanceXZ(const SimSootmireVec3& other) const;

    platform::json::Value toJSON() const;
    static SimSootmireVec3 fromJSON(const platform::json::Value& value);

    friend bool operator==(const SimSootmireVec3&, const SimSootmireVec3&) = default;
};
