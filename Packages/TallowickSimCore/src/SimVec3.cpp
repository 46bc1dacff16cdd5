/*
 * A double-precision vector with its Euclidean length and a JSON form. Unlike the float arena
 * vector, its components are written without json::number.
 */
#include "TallowickSimCore/SimVec3.h"

#include "platform/json/Json.h"

#include <cmath>

namespace json = platform::json;

double SimVec3::length() const
{
    return std::sqrt(x * x + y * y + z * z);
}

json::Value SimVec3::toJSON() const
{
    json::Value object = json::Value::object();
    object["x"] = x;
    object["y"] = y;
    object["z"] = z;
    return object;
}

SimVec3 SimVec3::fromJSON(const json::Value& value)
{
    return SimVec3{
        .x = json::require<double>(value, "x"),
        .y = json::require<double>(value, "y"),
        .z = json::require<double>(value, "z"),
    };
}
