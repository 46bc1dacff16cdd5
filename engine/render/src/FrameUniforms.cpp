/*
 * Computes one frame's uniform block. makeGlobalUniforms shakes the eye by the trauma, builds the
 * view with lookAtRH and the projection with cameraProjection, and projects a point far along the
 * sun direction to place the light shafts. It takes the shadow matrix from lightViewProjection.
 * The only state kept between frames is the PreviousViewProjection the caller passes in, which
 * each call overwrites, so one call per frame keeps prevViewProj as the previous frame's matrix.
 */
#include "FrameUniforms.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace FrameUniforms {

namespace {

constexpr float sensorHeightMm = 24;
constexpr float shortestFocalLengthMm = 14;
constexpr float sunDistance = 80;
// Where the light shafts aim when the sun is behind the camera.
constexpr glm::vec2 sunFallbackScreenUV{0.5f, 0.18f};

} // namespace

glm::mat4 lookAtRH(glm::vec3 eye, glm::vec3 target, glm::vec3 up)
{
    // The camera looks down −z, so z points from the target to the eye. up must not be parallel to
    // that line, or the cross product is zero and cannot be normalised.
    const glm::vec3 z = glm::normalize(eye - target);
    const glm::vec3 x = glm::normalize(glm::cross(up, z));
    const glm::vec3 y = glm::cross(z, x);
    glm::mat4 view(1.0f);
    for (int column = 0; column < 3; ++column) {
        // glm is column-major: column c holds component c of each axis, which makes x, y and z the
        // rows of the rotation.
        view[column] = glm::vec4(x[column], y[column], z[column], 0);
    }
    // The translation is the rotation applied to −eye, which moves the eye to the origin.
    view[3] = glm::vec4(-glm::dot(x, eye), -glm::dot(y, eye), -glm::dot(z, eye), 1);
    return view;
}

glm::mat4 cameraProjection(float focalLengthMm, float aspectRatio)
{
    // The focal length is floored at 14 mm, giving about 81°. Because tan(atan(u)) = u, f works
    // out to focal / 12; for example 50 mm gives f ≈ 4.17.
    const float fieldOfView =
        2 * std::atan(sensorHeightMm / (2 * std::max(focalLengthMm, shortestFocalLengthMm)));
    const float f = 1 / std::tan(fieldOfView / 2);
    // The aspect floor keeps f / a finite and positive.
    const float a = std::max(aspectRatio, 0.1f);
    glm::mat4 projection(0.0f);
    projection[0] = glm::vec4(f / a, 0, 0, 0);
    projection[1] = glm::vec4(0, f, 0, 0);
    // These are far / (near − far) and −far·near / (far − near) for near 0.25 and far 140, and
    // they must change with those constants. A point 0.25 m ahead gets depth 0.
    projection[2] = glm::vec4(0, 0, -1.0017889f, -1);
    projection[3] = glm::vec4(0, 0, -0.25044721f, 0);
    return projection;
}

glm::mat4 lightViewProjection(glm::vec3 sunDirection)
{
    // The eye sits about 44 units up the sun direction and looks at (0, 1, 0). A vertical sun
    // would make it parallel to up.
    const glm::mat4 lightView =
        lookAtRH(44.0f * sunDirection + glm::vec3(0, 2, 0), {0, 1, 0}, {0, 1, 0});
    glm::mat4 lightProjection(0.0f);
    // x and y from −24 to 24 map to −1 to 1. Depth is (d − 2) / 93 for distance d in front of the
    // light, so the range from 2 to 95 maps to 0 to 1.
    lightProjection[0] = glm::vec4(1.0f / 24, 0, 0, 0);
    lightProjection[1] = glm::vec4(0, 1.0f / 24, 0, 0);
    lightProjection[2] = glm::vec4(0, 0, -1.0f / 93, 0);
    lightProjection[3] = glm::vec4(0, 0, -2.0f / 93, 1);
    return lightProjection * lightView;
}

VollaryGlobalUniforms makeGlobalUniforms(const FrameUniformInputs& inputs, float aspectRatio,
                                         std::int64_t pointLightCount,
                                         PreviousViewProjection& previous)
{
    const VollaryCameraPose& camera = inputs.camera;
    const VollaryEnvironmentPalette& palette = inputs.environment;
    const float t = inputs.elapsedSeconds;
    const float trauma = inputs.cameraTrauma;

    // The eye moves but the target stays put, so the shake also tilts the view. Zero trauma leaves
    // the eye unchanged.
    const glm::vec3 eye = camera.eye + glm::vec3(std::sin(43 * t) * trauma * 0.22f,
                                                 std::cos(51 * t) * trauma * 0.18f, 0);
    const glm::mat4 view = lookAtRH(eye, camera.target, camera.up);
    const glm::mat4 viewProj = cameraProjection(camera.focalLengthMm, aspectRatio) * view;

    VollaryGlobalUniforms uniforms;
    uniforms.viewProj = viewProj;
    // On the first frame both matrices are equal, so nothing appears to have moved.
    uniforms.prevViewProj = previous.isValid ? previous.matrix : viewProj;
    previous = {viewProj, true};

    const glm::vec3 sunDirection = glm::normalize(palette.sunDirection);
    const glm::vec4 sunClip = viewProj * glm::vec4(eye + sunDistance * sunDirection, 1);
    // A w at or below 0.01 means the sun point is behind the camera. v is flipped so that clip y =
    // 1 is the top row; for example, x/w = 0 and y/w = 0.5 give (0.5, 0.25).
    const glm::vec2 sunScreenUV = sunClip.w > 0.01f ? glm::vec2(0.5f + 0.5f * sunClip.x / sunClip.w,
                                                                0.5f - 0.5f * sunClip.y / sunClip.w)
                                                    : sunFallbackScreenUV;

    uniforms.lightViewProj = lightViewProjection(sunDirection);
    uniforms.invViewProj = glm::inverse(viewProj);
    uniforms.cameraPosAndTime = glm::vec4(eye, t);
    uniforms.sunDirAndMist = glm::vec4(sunDirection, palette.mistDensity);
    uniforms.sunColorAndStarlight = glm::vec4(palette.sunRadiance, palette.starlightFactor);
    uniforms.skyZenithAndExposure = glm::vec4(palette.skyZenith, palette.exposure);
    uniforms.skyHorizonAndLava = glm::vec4(palette.skyHorizon, palette.lavaFactor);
    uniforms.lensDOFParams = glm::vec4(camera.focusDistanceM, camera.fStop, camera.focalLengthMm,
                                       inputs.letterbox ? 1.0f : 0.0f);
    uniforms.sunScreenUVAndGodRay =
        glm::vec4(sunScreenUV, palette.godRayStrength, static_cast<float>(pointLightCount));
    uniforms.rippleOriginAndRadius = inputs.rippleOriginAndRadius;
    // This vector carries the same near and far planes as the projection, then the water level and
    // the ripple alpha.
    uniforms.worldBoundsXZ =
        glm::vec4(nearPlaneMeters, farPlaneMeters, palette.waterLevelY, inputs.rippleAlpha);
    uniforms.waterDeepTint = glm::vec4(palette.waterDeepTint, 1);
    return uniforms;
}

} // namespace FrameUniforms
