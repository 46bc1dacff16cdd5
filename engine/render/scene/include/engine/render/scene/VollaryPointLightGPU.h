#pragma once

// One point light as the shader program reads it: two 16-byte float vectors, no gaps.

#include <cstddef>
#include <glm/vec4.hpp>
#include <type_traits>

struct VollaryPointLightGPU {
    glm::vec4 posAndRadius{0, 0, 0, 0};  // x, y, z world position; radius of influence
    glm::vec4 colorAndPower{0, 0, 0, 0}; // r, g, b colour; intensity

    friend bool operator==(const VollaryPointLightGPU&, const VollaryPointLightGPU&) = default;
};

static_assert(sizeof(VollaryPointLightGPU) == 32);
static_assert(std::is_standard_layout_v<VollaryPointLightGPU>);
static_assert(std::is_trivially_copyable_v<VollaryPointLightGPU>);
static_assert(offsetof(VollaryPointLightGPU, posAndRadius) == 0);
static_assert(offsetof(VollaryPointLightGPU, colorAndPower) == 16);
