#pragma once

// The packed material of a version-2 vertex: one float holding a small integer p, whose low
// four bits are the roughness in fifteenths, the next four the metallic amount in fifteenths,
// and any value above 255 marks the surface emissive.

#include <optional>

struct TwmsMaterial {
    float roughness = 1;
    float metallic = 0;
    // 1 for an emissive surface, else 0.
    float emissive = 0;

    friend bool operator==(const TwmsMaterial&, const TwmsMaterial&) = default;
};

// The material of a packed float, rounded to the nearest integer with halves away from zero.
// None when the float is not finite or its integer lies outside the signed 64-bit range.
std::optional<TwmsMaterial> unpackTwmsMaterial(float packed);

// The packed float that unpacks to the nearest fifteenths of roughness and metallic (each
// clamped to [0, 1]), emissive when material.emissive is at least 0.5. Throws
// std::invalid_argument for a value that is not finite.
float packTwmsMaterial(const TwmsMaterial& material);
