#pragma once

// The double-precision 3-vector of the portable simulation core, in metres or metres per
// second as the field that holds it says.

#include "platform/json/JsonValue.h"

struct SimVec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    static const SimVec3 zero;

    // The components are squared and summed in the order x, y, z.
    double length() const;

    platform::json::Value toJSON() const;
    // "x", "y" and "z" are required numbers.
    static SimVec3 fromJSON(const platform::json::Value& value);

    friend bool operator==(const SimVec3&, const SimVec3&) = default;
};

inline constexpr SimVec3 SimVec3::zero{0.0, 0.0, 0.0};

inline SimVec3 operator+(const SimVec3& left, const SimVec3& right)
{
    return SimVec3{left.x + right.x, left.y + right.y, left.z + right.z};
}

inline SimVec3 operator-(const SimVec3& left, const SimVec3& right)
{
    return SimVec3{left.x - right.x, left.y - right.y, left.z - right.z};
}

inline SimVec3 operator*(const SimVec3& vector, double factor)
{
    return SimVec3{vector.x * factor, vector.y * factor, vector.z * factor};
}
