#pragma once

// A rotation quaternion stored as (x, y, z, w), w being the scalar part. Products compose
// like matrices: (a * b) applies b first, then a.

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace platform {

struct Quaternion {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 1;

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }

    // Rotation by `angle` radians about `unitAxis` (right-handed).
    static Quaternion fromAxisAngle(glm::vec3 unitAxis, float angle);

    glm::vec3 imaginary() const { return {x, y, z}; }
    glm::vec4 asVector() const { return {x, y, z, w}; }
    static constexpr Quaternion fromVector(glm::vec4 v) { return {v.x, v.y, v.z, v.w}; }

    float lengthSquared() const { return x * x + y * y + z * z + w * w; }
    float length() const;
    // The unit quaternion in the same direction; the identity when the length is zero.
    Quaternion normalized() const;
    Quaternion conjugate() const { return {-x, -y, -z, w}; }

    // Rotates a vector by this unit quaternion.
    glm::vec3 rotate(glm::vec3 v) const;
    // Column-major rotation matrices of this unit quaternion.
    glm::mat3 rotationMatrix3() const;
    glm::mat4 rotationMatrix4() const;

    friend constexpr bool operator==(const Quaternion&, const Quaternion&) = default;
};

// Hamilton product.
Quaternion operator*(const Quaternion& a, const Quaternion& b);
constexpr Quaternion operator*(const Quaternion& q, float s)
{
    return {q.x * s, q.y * s, q.z * s, q.w * s};
}
constexpr Quaternion operator+(const Quaternion& a, const Quaternion& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
constexpr Quaternion operator-(const Quaternion& a, const Quaternion& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
constexpr Quaternion operator-(const Quaternion& q)
{
    return {-q.x, -q.y, -q.z, -q.w};
}
constexpr float dot(const Quaternion& a, const Quaternion& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

} // namespace platform
