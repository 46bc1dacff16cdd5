#pragma once

// IEEE 754 half-precision conversion for 16-bit float textures.

#include <cstdint>

namespace platform::gpu {

// Rounds to the nearest half, ties to even; overflow becomes infinity, NaN stays NaN.
std::uint16_t halfFromFloat(float value);
float floatFromHalf(std::uint16_t bits);

} // namespace platform::gpu
