#pragma once

// The per-frame uniform block of the shader program: four matrices and ten vectors, laid out
// as the program's std140 block reads them (the same offsets as a packed C struct).

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <type_traits>

struct VollaryGlobalUniforms {
    glm::mat4 viewProj{1.0f};
    glm::mat4 prevViewProj{1.0f}; // no stage reads it
    glm::mat4 invViewProj{1.0f};
    glm::mat4 lightViewProj{1.0f};
    glm::vec4 cameraPosAndTime{0};     // xyz camera position, w elapsed world seconds
    glm::vec4 sunDirAndMist{0};        // xyz unit direction towards the sun, w mist density
    glm::vec4 sunColorAndStarlight{0}; // rgb sun radiance, w starlight factor
    glm::vec4 skyZenithAndExposure{0}; // rgb zenith colour, w exposure
    glm::vec4 skyHorizonAndLava{0};    // rgb horizon colour, w lava factor
    // x focus distance (m), y f-stop, z focal length (mm), w letterbox flag (0 or 1).
    glm::vec4 lensDOFParams{0};
    // xy sun position in screen texture coordinates, z light-shaft strength, w light count.
    glm::vec4 sunScreenUVAndGodRay{0};
    glm::vec4 rippleOriginAndRadius{0}; // xyz ripple centre, w radius
    // x near plane (m), y far plane (m), z water level, w ripple alpha.
    glm::vec4 worldBoundsXZ{0};
    glm::vec4 waterDeepTint{0}; // rgb deep-water colour, w 1
};

// A standard-layout record keeps its members in declaration order, and one exactly as large as
// its members together has no padding: so each member sits at the sum of the sizes before it,
// 0, 64, 128 and 192 for the matrices and 256 + 16 n for the vectors, as std140 places them.
static_assert(std::is_standard_layout_v<VollaryGlobalUniforms> &&
              std::is_trivially_copyable_v<VollaryGlobalUniforms>);
static_assert(sizeof(VollaryGlobalUniforms) == 4 * sizeof(glm::mat4) + 10 * sizeof(glm::vec4) &&
              sizeof(VollaryGlobalUniforms) == 416);
