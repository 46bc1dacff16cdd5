#pragma once

// The per-frame draw list a world fills: instance records grouped by mesh stem (one instanced
// draw per stem) and at most sixteen point lights, plus the model-matrix helpers worlds use.

#include "engine/scene/VollaryInstanceGPU.h"
#include "engine/scene/VollaryPointLightGPU.h"
#include "platform/core/Quaternion.h"

#include <cstddef>
#include <functional>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct VollarySceneBuilder {
    // Matches the renderer's point-light buffer.
    static constexpr std::size_t maximumPointLights = 16;

    // Stems are compared byte by byte, so "Cube" and "cube" are distinct batches.
    std::map<std::string, std::vector<VollaryInstanceGPU>, std::less<>> batchesByStem;
    std::vector<VollaryPointLightGPU> pointLights;

    // Appends one instance to the stem's batch, storing every value as given.
    void push(std::string_view stem, const glm::mat4& matrix, glm::vec3 tint, float roughOverride,
              float animMode, float phase, float emissiveBoost, float tintMix, float pbrSlice,
              float uvScale, float normalStr, float sssWrap);

    // Appends a light; once sixteen are held further lights are dropped without notice.
    void addPointLight(glm::vec3 position, float radius, glm::vec3 color, float intensity);

    // translate × rotate about +Y × per-axis scale; a positive yaw turns +X towards −Z.
    static glm::mat4 trs(glm::vec3 pos, float yaw, glm::vec3 scale);
    // translate × rotation of the unit quaternion × uniform scale.
    static glm::mat4 quatTRS(glm::vec3 pos, const platform::Quaternion& orientation, float scale);
};
