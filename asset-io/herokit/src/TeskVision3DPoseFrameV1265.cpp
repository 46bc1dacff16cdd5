/*
 * Converts one captured pose frame to and from JSON: a time in seconds, a pelvis position and a
 * list of per-joint Euler angles. Each vector is written as a three-number array. On reading, a
 * vector that is not an array of exactly three elements raises a typeMismatch decoding error
 * naming its field.
 */
#include "asset-io/herokit/TeskVision3DPoseFrameV1265.h"
#include "platform/json/Json.h"

#include <string>

using platform::json::require;

namespace {

platform::json::Value vectorJSON(const glm::vec3& vector)
{
    return platform::json::Value::array({platform::json::number(vector.x),
                                         platform::json::number(vector.y),
                                         platform::json::number(vector.z)});
}

// All three elements are read as floats under the same coding path, so an error names the field,
// not the element index.
glm::vec3 vectorFromJSON(const platform::json::Value& value, const std::string& codingPath)
{
    if (!value.is_array() || value.size() != 3) {
        throw platform::json::DecodingError(platform::json::DecodingErrorKind::typeMismatch,
                                            codingPath, "expected an array of three numbers");
    }
    return {platform::json::as<float>(value[0], codingPath),
            platform::json::as<float>(value[1], codingPath),
            platform::json::as<float>(value[2], codingPath)};
}

} // namespace

platform::json::Value TeskVision3DPoseFrameV1265::toJSON() const
{
    platform::json::Value joints = platform::json::Value::array();
    for (const glm::vec3& joint : jointEulerRad16) {
        joints.push_back(vectorJSON(joint));
    }
    platform::json::Value value = platform::json::Value::object();
    value["timeSec"] = platform::json::number(timeSec);
    value["pelvisPos"] = vectorJSON(pelvisPos);
    value["jointEulerRad16"] = std::move(joints);
    return value;
}

TeskVision3DPoseFrameV1265 TeskVision3DPoseFrameV1265::fromJSON(const platform::json::Value& value)
{
    TeskVision3DPoseFrameV1265 frame;
    frame.timeSec = require<float>(value, "timeSec");
    frame.pelvisPos =
        vectorFromJSON(platform::json::detail::requireMember(value, "pelvisPos"), "pelvisPos");
    // Joints are read in order with no length check, so a frame holds however many vectors the
    // array has, including none. The clip encoder later pads or drops them to its fixed bone
    // count.
    for (const platform::json::Value& joint :
         platform::json::requireArray(value, "jointEulerRad16")) {
        frame.jointEulerRad16.push_back(vectorFromJSON(joint, "jointEulerRad16"));
    }
    return frame;
}
