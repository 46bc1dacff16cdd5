#pragma once

// The per-frame uniform block of the shader program: four matrices and ten vectors, laid out
// as the program's std140 block reads them (the same offsets as a packed C struct).

#include <cstddef>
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

static_assert(sizeof(VollaryGlobalUniforms) == 416);
static_assert(std::is_standard_layout_v<VollaryGlobalUniforms>);
static_assert(std::is_trivially_copyable_v<VollaryGlobalUniforms>);
static_assert(offsetof(VollaryGlobalUniforms, prevViewProj) == 64);
static_assert(offsetof(VollaryGlobalUniforms, invViewProj) == 128);
static_assert(offsetof(VollaryGlobalUniforms, lightViewProj) == 192);
static_assert(offsetof(VollaryGlobalUniforms, cameraPosAndTime) == 256);
static_assert(offsetof(VollaryGlobalUniforms, sunDirAndMist) == 272);
static_assert(offsetof(VollaryGlobalUniforms, sunColorAndStarlight) == 288);
static_assert(offsetof(VollaryGlobalUniforms, skyZenithAndExposure) == 304);
static_assert(offsetof(VollaryGlobalUniforms, skyHorizonAndLava) == 320);
static_assert(offsetof(VollaryGlobalUniforms, lensDOFParams) == 336);
static_assert(offsetof(VollaryGlobalUniforms, sunScreenUVAndGodRay) == 352);
static_assert(offsetof(VollaryGlobalUniforms, rippleOriginAndRadius) == 368);
static_assert(offsetof(VollaryGlobalUniforms, worldBoundsXZ) == 384);
static_assert(offsetof(VollaryGlobalUniforms, waterDeepTint) == 400);
