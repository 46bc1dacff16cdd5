/*
 * Converts between 32-bit floats and the IEEE 754 16-bit half format bit by bit, rounding to
 * nearest with ties to even. A value too large for a half becomes a signed infinity, and a value
 * too small becomes a half subnormal or a signed zero. Converting a half back to a float is exact.
 */
#include "platform/gpu/Half.h"

#include <bit>

namespace platform::gpu {

std::uint16_t halfFromFloat(float value)
{
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = (bits >> 16) & 0x8000u;
    const std::uint32_t exponent = (bits >> 23) & 0xffu;
    std::uint32_t mantissa = bits & 0x7fffffu;

    if (exponent == 0xffu) { // infinity or NaN; a NaN keeps a quiet mantissa bit
        return static_cast<std::uint16_t>(sign | 0x7c00u | (mantissa != 0 ? 0x200u : 0u));
    }
    // The exponent bias changes from 127 to 15. For 1.0f, exponent 127 gives 15 with a zero
    // mantissa, so the half is 15 << 10 = 0x3c00.
    const int halfExponent = static_cast<int>(exponent) - 127 + 15;
    if (halfExponent >= 31) {
        return static_cast<std::uint16_t>(sign | 0x7c00u);
    }
    if (halfExponent <= 0) { // subnormal half or zero
        // Anything below 2^-25, which is less than half of the smallest subnormal 2^-24, rounds to
        // a signed zero.
        if (halfExponent < -10) {
            return static_cast<std::uint16_t>(sign);
        }
        mantissa |= 0x800000u;
        // The shift runs from 14 to 24. For 2^-24, halfExponent is -9, the shift is 23 and
        // 0x800000 >> 23 = 1, the smallest subnormal. A round-up that reaches 0x400 yields the
        // smallest normal half.
        const std::uint32_t shift = static_cast<std::uint32_t>(14 - halfExponent);
        std::uint32_t half = mantissa >> shift;
        const std::uint32_t remainder = mantissa & ((1u << shift) - 1u);
        const std::uint32_t halfway = 1u << (shift - 1u);
        if (remainder > halfway || (remainder == halfway && (half & 1u) != 0)) {
            ++half;
        }
        return static_cast<std::uint16_t>(sign | half);
    }
    std::uint32_t half = (static_cast<std::uint32_t>(halfExponent) << 10) | (mantissa >> 13);
    const std::uint32_t remainder = mantissa & 0x1fffu;
    if (remainder > 0x1000u || (remainder == 0x1000u && (half & 1u) != 0)) {
        ++half; // a carry into the exponent rounds up to the next power of two or infinity
    }
    return static_cast<std::uint16_t>(sign | half);
}

float floatFromHalf(std::uint16_t bits)
{
    const std::uint32_t sign = static_cast<std::uint32_t>(bits & 0x8000u) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1fu;
    std::uint32_t mantissa = bits & 0x3ffu;
    if (exponent == 0x1fu) {
        return std::bit_cast<float>(sign | 0x7f800000u | (mantissa << 13));
    }
    if (exponent == 0) {
        if (mantissa == 0) {
            return std::bit_cast<float>(sign);
        }
        // For 0x0001 the loop shifts ten times. That leaves normalisedExponent at -9 and a float
        // exponent of 103, which is 2^-24.
        int normalisedExponent = 1;
        while ((mantissa & 0x400u) == 0) {
            mantissa <<= 1;
            --normalisedExponent;
        }
        mantissa &= 0x3ffu;
        const auto floatExponent = static_cast<std::uint32_t>(normalisedExponent - 15 + 127);
        return std::bit_cast<float>(sign | (floatExponent << 23) | (mantissa << 13));
    }
    // A normal value only needs the exponent rebiased by 112 and its mantissa widened by 13 bits.
    return std::bit_cast<float>(sign | ((exponent - 15 + 127) << 23) | (mantissa << 13));
}

} // namespace platform::gpu
