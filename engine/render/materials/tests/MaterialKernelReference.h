#pragma once

// The material kernel's formulas evaluated on the CPU in 32-bit floats, to check what the GPU
// synthesised.

#include <array>
#include <cstdint>

// The normal's x and y packed as n × 0.5 + 0.5, the height, and 1.
using MaterialTexelReference = std::array<float, 4>;

// The texel (x, y) of slice in a size × size material texture, before quantisation.
MaterialTexelReference referenceMaterialTexel(std::uint32_t x, std::uint32_t y, std::uint32_t slice,
                                              std::uint32_t size);

// GLSL-style smoothstep that also defines reversed and equal edges.
float smoothstepAnyOrder(float edge0, float edge1, float x);
