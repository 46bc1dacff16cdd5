/*
 * Builds a shader-layout vertex, keeping roughness, metallic and emissive within their ranges.
 */
#include "engine/scene/VollaryGPUVertex.h"

#include <algorithm>
#include <cmath>

VollaryGPUVertex::VollaryGPUVertex(glm::vec3 pos, glm::vec3 normal, glm::vec2 uv, glm::vec3 color,
                                   float roughness, float metallic, float emissive)
    : posAndPad(pos, 1)
    , normAndPad(normal, 0)
    , uvRoughMetal(uv, std::isnan(roughness) ? 1.0f : std::clamp(roughness, 0.04f, 1.0f),
                   std::clamp(metallic, 0.0f, 1.0f))
    , colorAndEm(color, std::clamp(emissive, 0.0f, 1.0f))
{
}
