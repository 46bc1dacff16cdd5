/*
 * A float arena position with a ground-plane distance and a JSON form of keys x, y and z.
 */
#include "TallowickSimCore/SimSootmireVec3.h"

#include "platform/json/Json.h"

#include <cmath>

namespace json = platform::json;

// Ignores y, so reach and chase checks do not depend on the lobby floor: (0, 5.5, 0) to (3, 0, 4)
// gives 5.
float SimSootmireVec3::distanceXZ(const SimSootmireVec3& other) const
{
    const float dx = other.x - x;
    const float dz = other.z - z;
    return std::sqrt(dx * dx + dz * dz);
}

json::Value SimSootmireVec3::toJSON() const
{
    json::Value object = json::Value::object();
    object["x"] = json::number(x);
    object["y"] = json::number(y);
    object["z"] = json::number(z);
    return object;
}

SimSootmireVec3 SimSootmireVec3::fromJSON(const json::Value& value)
{
    return SimSootmireVec3{
        .x = json::require<float>(value, "x"),
        .y = json::require<float>(value, "y"),
        .z = json::require<float>(value, "z"),
    };
}
