#include "engine/world/VollaryCameraPose.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>

namespace {

constexpr const char* simulcamShotLabel = "Live 6-DoF Simulcam";
constexpr float minimumFocusDistance = 1.2f;
// Below this length a direction is treated as undefined rather than normalised into NaN.
constexpr float degenerateLength = 1e-6f;

// Where the camera stands for a shot taken through `lensMm` instead of the shot's own lens. A
// longer lens narrows the view, so the eye steps back along its line to the target until the
// shot's frame at the target is what the shot's own lens gives: a world frames its shots
// (its board, the dice it throws) for their own lens, and a longer one would crop them away. A
// shorter lens shows more around the same shot from where the shot stands.
glm::vec3 eyeForLens(glm::vec3 eye, glm::vec3 target, float shotFocalMm, float lensMm)
{
    if (!(shotFocalMm > 0) || !(lensMm > shotFocalMm)) {
        return eye;
    }
    return target + (eye - target) * (lensMm / shotFocalMm);
}

template <class T> T approach(const T& from, const T& to, float fraction)
{
    return from + (to - from) * fraction;
}

// The image's up vector for a camera at `eye` looking at `target`, rolled by `rollDeg`: the
// world's +Y tilted towards the camera's right vector.
glm::vec3 rolledUpVector(glm::vec3 eye, glm::vec3 target, float rollDeg)
{
    const float roll = std::numbers::pi_v<float> * rollDeg / 180.0f;
    const float cosine = std::cos(roll);
    const float sine = std::sin(roll);
    // With the eye on the target, or a view straight up or down, the right vector has no
    // direction. The world's +X stands in for it: it is the limit of the table's shots, which
    // look towards -Z. For a vertical view the unrolled up is then taken perpendicular to the
    // view (+X crossed with the view direction), because +Y would lie along the view and leave
    // the renderer's look-at undefined.
    constexpr glm::vec3 fallbackRight{1, 0, 0};
    const glm::vec3 offset = target - eye;
    const float distance = glm::length(offset);
    if (!(distance > degenerateLength)) {
        return glm::normalize(glm::vec3{0, cosine, 0} + sine * fallbackRight);
    }
    const glm::vec3 forward = offset / distance;
    const glm::vec3 horizontal{-forward.z, 0, forward.x};
    const float horizontalLength = glm::length(horizontal);
    if (!(horizontalLength > degenerateLength)) {
        return glm::normalize(cosine * glm::cross(fallbackRight, forward) + sine * fallbackRight);
    }
    const glm::vec3 right = horizontal / horizontalLength;
    return glm::normalize(glm::vec3{0, cosine, 0} + sine * right);
}

} // namespace

VollaryCameraPose VollaryCameraPose::smoothStepCamera(
    const VollaryCameraPose& current, glm::vec3 desiredEye, glm::vec3 desiredTarget,
    float desiredFocalMm, float desiredFStop, float desiredRollDeg, const std::string& shotLabel,
    const VollaryVCamState& vcam, float elapsedSeconds, float handheldAmt, float dt)
{
    VollaryCameraPose next;

    const float shotFocalMm = vcam.manualLensOverrideMm.value_or(desiredFocalMm);
    glm::vec3 shotEye = eyeForLens(desiredEye, desiredTarget, desiredFocalMm, shotFocalMm);
    float shotRollDeg = desiredRollDeg;
    if (vcam.isSimulcamActive) {
        next.shotLabel = simulcamShotLabel;
        shotEye += glm::vec3{vcam.deviceYawRad * 4.5f + vcam.headParallaxX * 2.8f,
                             vcam.devicePitchRad * 3.2f + vcam.headParallaxY * 1.8f, 0};
        shotRollDeg += vcam.deviceRollRad * 18.0f;
    } else {
        next.shotLabel = shotLabel;
        if (std::abs(vcam.headParallaxX) > 0.001f || std::abs(vcam.headParallaxY) > 0.001f) {
            shotEye += glm::vec3{vcam.headParallaxX * 2.2f, vcam.headParallaxY * 1.4f, 0};
        }
    }

    const float t = elapsedSeconds;
    shotEye +=
        glm::vec3{handheldAmt * std::sin(2.3f * t), 0.72f * handheldAmt * std::cos(3.1f * t), 0};

    const float poseRate = std::min(6.0f * dt, 1.0f);
    const float focusRate = std::min(8.0f * dt, 1.0f);

    next.eye = approach(current.eye, shotEye, poseRate);
    next.target = approach(current.target, desiredTarget, poseRate);

    const float focusTarget = std::max(glm::length(next.eye - next.target), minimumFocusDistance);
    next.focusDistanceM = approach(current.focusDistanceM, focusTarget, focusRate);

    next.focalLengthMm = approach(current.focalLengthMm, shotFocalMm, poseRate);
    next.fStop = approach(current.fStop, desiredFStop, poseRate);
    next.rollDeg = approach(current.rollDeg, shotRollDeg, poseRate);

    next.up = rolledUpVector(next.eye, next.target, next.rollDeg);
    return next;
}
