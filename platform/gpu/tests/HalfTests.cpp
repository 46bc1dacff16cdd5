/*
 * Tests the float to half-precision conversions. Rounding must go to the nearest half pattern,
 * overflow must give infinity and NaN must stay NaN, and every non-NaN half must come back
 * unchanged.
 */
#include "platform/gpu/Half.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace platform::gpu;

TEST(HalfTest, RoundsToTheNearestHalf)
{
    struct Case {
        float value;
        std::uint16_t bits;
    };
    // Among these are signed zeros, the largest finite half and values just past it, subnormals,
    // and values exactly halfway between two halves, which take the pattern with an even last bit.
    const Case cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3c00},
        {-2.0f, 0xc000},
        {3.2f, 0x4266},
        {65504.0f, 0x7bff},
        {65519.0f, 0x7bff},
        {65520.0f, 0x7c00},
        {1.0e9f, 0x7c00},
        {5.9604645e-8f, 0x0001},
        {2.9802322e-8f, 0x0000},
        {4.4703484e-8f, 0x0001},
        {6.1035156e-5f, 0x0400},
        {1.0009766f, 0x3c01},
        {1.00048828f, 0x3c00},
        {1.00146484f, 0x3c02},
        {std::numeric_limits<float>::infinity(), 0x7c00},
        {-std::numeric_limits<float>::infinity(), 0xfc00},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(halfFromFloat(testCase.value), testCase.bits) << testCase.value;
    }
    const std::uint16_t notANumber = halfFromFloat(std::numeric_limits<float>::quiet_NaN());
    // The NaN payload is not pinned: only an all-ones exponent with a nonzero fraction is
    // required.
    EXPECT_EQ(notANumber & 0x7c00, 0x7c00);
    EXPECT_NE(notANumber & 0x03ff, 0);
}

TEST(HalfTest, EveryHalfSurvivesTheRoundTrip)
{
    // A 32-bit counter lets the loop end. A 16-bit one would wrap from 0xffff to 0 and never pass
    // the bound.
    for (std::uint32_t bits = 0; bits <= 0xffff; ++bits) {
        const float value = floatFromHalf(static_cast<std::uint16_t>(bits));
        // Skipped because converting a NaN back need only give some NaN, not the same bits.
        if (std::isnan(value)) {
            continue;
        }
        EXPECT_EQ(halfFromFloat(value), bits) << bits;
    }
    EXPECT_TRUE(std::isnan(floatFromHalf(0x7e00)));
    EXPECT_EQ(floatFromHalf(0x0001), std::ldexp(1.0f, -24));
}
