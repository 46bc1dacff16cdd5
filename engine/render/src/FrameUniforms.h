#pragma once

// The arithmetic of the per-frame uniform block: the camera's projection and view with its
// shake, the sun's screen position and the sun's shadow projection.

#include "engine/render/VollaryGlobalUniforms.h"
#include "engine/scene/VollaryEnvironmentPalette.h"
#include "engine/world/VollaryCameraPose.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

// What the uniforms take from the world in one frame.
struct FrameUniformInputs {
    VollaryCameraPose camera;
    VollaryEnvironmentPalette environment;
    float elapsedSeconds = 0;
    float cameraTrauma = 0;
    glm::vec4 rippleOriginAndRadius{0};
    float rippleAlpha = 0;
    bool letterbox = false;
};

// The view-projection of the frame before, carried from frame to frame.
struct PreviousViewProjection {
    glm::mat4 matrix{1.0f};
    bool isValid = false;
};

namespace FrameUniforms {

inline constexpr float nearPlaneMeters = 0.25f;
inline constexpr float farPlaneMeters = 140.0f;

// Right-handed view: rows x, y, z of the camera frame and the eye moved to the origin.
glm::mat4 lookAtRH(glm::vec3 eye, glm::vec3 target, glm::vec3 up);

// The camera's projection (depth 0 to 1, near 0.25 m, far 140 m) for a 24 mm sensor height.
glm::mat4 cameraProjection(float focalLengthMm, float aspectRatio);

// The sun's orthographic shadow projection times its view.
glm::mat4 lightViewProjection(glm::vec3 sunDirection);

// Fills the block and moves this frame's view-projection into `previous`.
VollaryGlobalUniforms makeGlobalUniforms(const FrameUniformInputs& inputs, float aspectRatio,
                                         std::int64_t pointLightCount,
                                         PreviousViewProjection& previous);

} // namespace FrameUniforms
