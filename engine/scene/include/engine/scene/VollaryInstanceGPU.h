#pragma once

// One drawn mesh instance as the shader program reads it: a column-major model matrix and
// three 16-byte parameter vectors, no gaps.

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <type_traits>

struct VollaryInstanceGPU {
    glm::mat4 modelMatrix{1.0f};
    // r, g, b tint; roughness override (a negative value keeps the mesh's own roughness).
    glm::vec4 tintAndRough{1, 1, 1, -1};
    // Animation mode, phase, emissive boost, tint mix.
    glm::vec4 animParams{0, 0, 0, 0};
    // Material slice, uv scale, normal strength, wrap-lighting amount.
    glm::vec4 materialSliceAndScale{0, 1, 1, 0};

    friend bool operator==(const VollaryInstanceGPU&, const VollaryInstanceGPU&) = default;
};

// Standard layout and as large as its members together: no padding, the vectors at 64, 80, 96.
static_assert(std::is_standard_layout_v<VollaryInstanceGPU> &&
              std::is_trivially_copyable_v<VollaryInstanceGPU>);
static_assert(sizeof(VollaryInstanceGPU) == sizeof(glm::mat4) + 3 * sizeof(glm::vec4) &&
              sizeof(VollaryInstanceGPU) == 112);
