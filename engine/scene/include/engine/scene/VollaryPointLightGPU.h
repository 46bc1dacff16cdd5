#pragma once

// One point light as the shader program reads it: two 16-byte float vectors, no gaps.

#include <glm/vec4.hpp>
#include <type_traits>

struct VollaryPointLightGPU {
    glm::vec4 posAndRadius{0, 0, 0, 0};  // x, y, z world position; radius of influence
    glm::vec4 colorAndPower{0, 0, 0, 0}; // r, g, b colour; intensity

    friend bool operator==(const VollaryPointLightGPU&, const VollaryPointLightGPU&) = default;
};

// Standard layout and as large as its members together: no padding.
static_assert(std::is_standard_layout_v<VollaryPointLightGPU> &&
              std::is_trivially_copyable_v<VollaryPointLightGPU>);
static_assert(sizeof(VollaryPointLightGPU) == 2 * sizeof(glm::vec4) &&
              sizeof(VollaryPointLightGPU) == 32);
