#pragma once

// The vertex of every mesh in the vault, laid out exactly as the shader program reads it
// (its `VollaryVertex`): four 16-byte float vectors, no gaps.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <type_traits>

struct VollaryGPUVertex {
    glm::vec4 posAndPad{0, 0, 0, 1};    // x, y, z position in the mesh's frame; w = 1
    glm::vec4 normAndPad{0, 0, 0, 0};   // x, y, z normal; w = 0
    glm::vec4 uvRoughMetal{0, 0, 1, 0}; // u, v, roughness, metallic
    glm::vec4 colorAndEm{0, 0, 0, 0};   // r, g, b linear base colour; emissive amount

    VollaryGPUVertex() = default;
    // Roughness is kept within [0.04, 1] (a NaN becomes 1), metallic and emissive within [0, 1].
    VollaryGPUVertex(glm::vec3 pos, glm::vec3 normal, glm::vec2 uv, glm::vec3 color,
                     float roughness, float metallic, float emissive);

    friend bool operator==(const VollaryGPUVertex&, const VollaryGPUVertex&) = default;
};

// Standard layout and as large as its members together: no padding, each vector 16 bytes after
// the one before.
static_assert(std::is_standard_layout_v<VollaryGPUVertex> &&
              std::is_trivially_copyable_v<VollaryGPUVertex>);
static_assert(sizeof(VollaryGPUVertex) == 4 * sizeof(glm::vec4) && sizeof(VollaryGPUVertex) == 64);
