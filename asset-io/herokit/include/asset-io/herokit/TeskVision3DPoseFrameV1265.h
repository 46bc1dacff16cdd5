#pragma once

// One frame of a motion-capture take: the time, the pelvis position and the Euler rotations of
// the body's sixteen joints.

#include "platform/json/JsonValue.h"

#include <vector>
#include <glm/vec3.hpp>

struct TeskVision3DPoseFrameV1265 {
    float timeSec = 0;
    // Metres.
    glm::vec3 pelvisPos{0};
    // Radians (x, y, z) per joint; sixteen expected.
    std::vector<glm::vec3> jointEulerRad16;

    // A vector is a JSON array of three numbers.
    platform::json::Value toJSON() const;
    static TeskVision3DPoseFrameV1265 fromJSON(const platform::json::Value& value);

    bool operator==(const TeskVision3DPoseFrameV1265&) const = default;
};
