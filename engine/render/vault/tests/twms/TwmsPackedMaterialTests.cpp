/*
 * Covers the packed per-vertex material float in both directions. Unpacking rounds the float to an
 * integer, with halves going away from zero, and divides the low four bits by 15 for roughness and
 * the next four bits by 15 for metallic. A float that has no signed 64-bit integer yields no
 * value. Packing clamps roughness and metallic to 0..1, keeps the nearest fifteenth, sets emissive
 * from a 0.5 threshold, and throws on NaN.
 */
#include "engine/render/vault/TwmsPackedMaterial.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace {

struct UnpackCase {
    float packed;
    float roughness;
    float metallic;
    float emissive;
};

} // namespace

TEST(TwmsPackedMaterial, UnpacksTheRoundedIntegerFields)
{
    // In these cases emissive is 1 exactly for rounded values of 256 and above. 501 has low nibble
    // 5, so roughness is 5/15, and next nibble 15, so metallic is 1.
    const UnpackCase cases[] = {
        {501.2f, 5 / 15.0f, 1, 1}, // 501 = 1 1111 0101
        {255.0f, 1, 1, 0},         // the largest value that is not emissive
        {256.0f, 0, 0, 1},
        {0.0f, 0, 0, 0},
        {16.5f, 1 / 15.0f, 1 / 15.0f, 0}, // halves round away from zero: 17
        {15.49f, 1, 0, 0},
        {-16.5f, 1, 14 / 15.0f, 0}, // -17 in two's complement: ...1110 1111
        {9.0e18f, 0, 0, 1},         // inside the signed 64-bit range
    };
    for (const UnpackCase& entry : cases) {
        const auto material = unpackTwmsMaterial(entry.packed);
        ASSERT_TRUE(material.has_value()) << entry.packed;
        EXPECT_FLOAT_EQ(material->roughness, entry.roughness) << entry.packed;
        EXPECT_FLOAT_EQ(material->metallic, entry.metallic) << entry.packed;
        EXPECT_EQ(material->emissive, entry.emissive) << entry.packed;
    }
}

TEST(TwmsPackedMaterial, HasNoDecodingWithoutAnInteger)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // 9.3e18 lies just past 2^63, about 9.22e18, so neither sign has an integer in range.
    for (const float packed :
         {std::numeric_limits<float>::quiet_NaN(), infinity, -infinity, 9.3e18f, -9.3e18f}) {
        EXPECT_FALSE(unpackTwmsMaterial(packed).has_value()) << packed;
    }
    // -2^63 itself is the smallest signed 64-bit integer.
    EXPECT_TRUE(unpackTwmsMaterial(-9223372036854775808.0f).has_value());
}

TEST(TwmsPackedMaterial, PackingUnpacksToTheNearestFifteenths)
{
    const TwmsMaterial materials[] = {
        {.roughness = 0.4f, .metallic = 0.9f, .emissive = 0},
        {.roughness = 1, .metallic = 1, .emissive = 1},
        {.roughness = 0, .metallic = 0, .emissive = 0},
        {.roughness = 2, .metallic = -1, .emissive = 0.5f},
    };
    for (const TwmsMaterial& material : materials) {
        // Example: 0.4 gives 6/15 and 0.9 gives round(13.5) = 14/15. Roughness 2 clamps to 1,
        // metallic -1 clamps to 0, and emissive 0.5 packs as 1.
        const auto unpacked = unpackTwmsMaterial(packTwmsMaterial(material));
        ASSERT_TRUE(unpacked.has_value());
        EXPECT_FLOAT_EQ(unpacked->roughness,
                        std::round(std::clamp(material.roughness, 0.0f, 1.0f) * 15) / 15);
        EXPECT_FLOAT_EQ(unpacked->metallic,
                        std::round(std::clamp(material.metallic, 0.0f, 1.0f) * 15) / 15);
        EXPECT_EQ(unpacked->emissive, material.emissive >= 0.5f ? 1 : 0);
    }
    EXPECT_THROW(packTwmsMaterial({.roughness = std::numeric_limits<float>::quiet_NaN()}),
                 std::invalid_argument);
}
