#pragma once

// A physical tabletop camera (where it stands, what it looks at, which way is up, its lens and
// roll, and the name of the shot) with the per-frame smoothing step of the world's camera rig.

#include "engine/world/VollaryVCamState.h"

#include <glm/vec3.hpp>
#include <string>

struct VollaryCameraPose {
    std::string shotLabel;
    glm::vec3 eye{0, 0, 0};
    glm::vec3 target{0, 0, 0};
    glm::vec3 up{0, 1, 0};
    float focalLengthMm = 35;
    float fStop = 2.8f;
    float focusDistanceM = 1;
    float rollDeg = 0;

    // Moves `current` one frame towards the desired shot with exponential smoothing, adds a
    // hand-held wobble and honours the virtual-camera inputs; derives focus distance and up. A
    // manual lens longer than the shot's own stands the eye back so the shot keeps its frame.
    static VollaryCameraPose smoothStepCamera(const VollaryCameraPose& current,
                                              glm::vec3 desiredEye, glm::vec3 desiredTarget,
                                              float desiredFocalMm, float desiredFStop,
                                              float desiredRollDeg, const std::string& shotLabel,
                                              const VollaryVCamState& vcam, float elapsedSeconds,
                                              float handheldAmt, float dt);

    friend bool operator==(const VollaryCameraPose&, const VollaryCameraPose&) = default;
};
