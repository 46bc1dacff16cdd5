/*
 * Fills the per-frame draw list: instances grouped by stem, a capped list of point lights, and
 * model matrices built from position, rotation and scale.
 */
#include "engine/scene/VollarySceneBuilder.h"

#include <cmath>

void VollarySceneBuilder::push(std::string_view stem, const glm::mat4& matrix, glm::vec3 tint,
                               float roughOverride, float animMode, float phase,
                               float emissiveBoost, float tintMix, float pbrSlice, float uvScale,
                               float normalStr, float sssWrap)
{
    // The transparent comparator lets the string_view be looked up without building a string; a
    // string is made only when the stem's batch is first created.
    auto batch = batchesByStem.find(stem);
    if (batch == batchesByStem.end()) {
        batch = batchesByStem.emplace(std::string(stem), std::vector<VollaryInstanceGPU>{}).first;
    }
    batch->second.push_back(VollaryInstanceGPU{
        .modelMatrix = matrix,
        .tintAndRough = {tint, roughOverride},
        .animParams = {animMode, phase, emissiveBoost, tintMix},
        .materialSliceAndScale = {pbrSlice, uvScale, normalStr, sssWrap},
    });
}

void VollarySceneBuilder::addPointLight(glm::vec3 position, float radius, glm::vec3 color,
                                        float intensity)
{
    // The cap is checked before appending, so at most sixteen lights are ever held and any extra
    // call returns without a trace.
    if (pointLights.size() >= maximumPointLights) {
        return;
    }
    pointLights.push_back(VollaryPointLightGPU{
        .posAndRadius = {position, radius},
        .colorAndPower = {color, intensity},
    });
}

// glm matrices are column-major, so each column is a scaled basis vector. For yaw = π/2, c = 0 and
// s = 1: the first column is (0, 0, -scale.x), so +X maps to −Z, and the third is (scale.z, 0, 0).
glm::mat4 VollarySceneBuilder::trs(glm::vec3 pos, float yaw, glm::vec3 scale)
{
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    return glm::mat4{
        glm::vec4{c * scale.x, 0, -s * scale.x, 0},
        glm::vec4{0, scale.y, 0, 0},
        glm::vec4{s * scale.z, 0, c * scale.z, 0},
        glm::vec4{pos, 1},
    };
}

glm::mat4 VollarySceneBuilder::quatTRS(glm::vec3 pos, const platform::Quaternion& orientation,
                                       float scale)
{
    // Each rotation column is scaled by the same factor, so the result is rotation then uniform
    // scale, with the position in the last column.
    const glm::mat3 rotation = orientation.rotationMatrix3();
    return glm::mat4{
        glm::vec4{rotation[0] * scale, 0},
        glm::vec4{rotation[1] * scale, 0},
        glm::vec4{rotation[2] * scale, 0},
        glm::vec4{pos, 1},
    };
}
