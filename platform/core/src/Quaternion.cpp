/*
 * Quaternion rotation helpers, with x, y and z as the imaginary part and w as the real part; the
 * rotation formulas assume a unit quaternion.
 */
#include "platform/core/Quaternion.h"

#include <cmath>
#include <glm/geometric.hpp>

namespace platform {

Quaternion Quaternion::fromAxisAngle(glm::vec3 unitAxis, float angle)
{
    // Rotation by angle uses the half angle: an angle of π gives w = cos(π/2) = 0 and the axis at
    // full length.
    const float half = angle * 0.5f;
    const float s = std::sin(half);
    return {unitAxis.x * s, unitAxis.y * s, unitAxis.z * s, std::cos(half)};
}

float Quaternion::length() const
{
    return std::sqrt(lengthSquared());
}

Quaternion Quaternion::normalized() const
{
    const float len = length();
    // A zero or non-finite length cannot be divided by, so the identity is returned instead.
    if (len == 0 || !std::isfinite(len)) {
        return identity();
    }
    return *this * (1.0f / len);
}

glm::vec3 Quaternion::rotate(glm::vec3 v) const
{
    const glm::vec3 u = imaginary();
    const glm::vec3 t = 2.0f * glm::cross(u, v);
    // Computes q v q* for a unit q as v + 2w(u × v) + 2u × (u × v), without forming the quaternion
    // products.
    return v + w * t + glm::cross(u, t);
}

glm::mat3 Quaternion::rotationMatrix3() const
{
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = x * y, xz = x * z, yz = y * z;
    const float wx = w * x, wy = w * y, wz = w * z;
    // Each glm::vec3 is a column, since glm matrices are column-major.
    return glm::mat3(glm::vec3(1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy)),
                     glm::vec3(2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx)),
                     glm::vec3(2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy)));
}

glm::mat4 Quaternion::rotationMatrix4() const
{
    return glm::mat4(rotationMatrix3());
}

Quaternion operator*(const Quaternion& a, const Quaternion& b)
{
    // Hamilton product; rotating with a * b applies b first and then a.
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

} // namespace platform
