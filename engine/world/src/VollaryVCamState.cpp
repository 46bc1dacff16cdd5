/*
 * Converts the virtual camera state to and from a JSON object: simulcam flag, device angles in
 * radians, head parallax, anamorphic flag and an optional manual lens in millimetres. Keys are
 * written in a fixed order, and every field except the lens is required when reading.
 */
#include "engine/world/VollaryVCamState.h"

#include "platform/json/Json.h"

namespace json = platform::json;

json::Value VollaryVCamState::toJSON() const
{
    json::Value object = json::Value::object();
    object["isSimulcamActive"] = isSimulcamActive;
    object["devicePitchRad"] = json::number(devicePitchRad);
    object["deviceRollRad"] = json::number(deviceRollRad);
    object["deviceYawRad"] = json::number(deviceYawRad);
    object["headParallaxX"] = json::number(headParallaxX);
    object["headParallaxY"] = json::number(headParallaxY);
    object["anamorphicScopeEnabled"] = anamorphicScopeEnabled;
    // An unset lens leaves the key out entirely instead of writing null. fromJSON reads both an
    // absent key and a null value as unset.
    if (manualLensOverrideMm) {
        object["manualLensOverrideMm"] = json::number(*manualLensOverrideMm);
    }
    return object;
}

VollaryVCamState VollaryVCamState::fromJSON(const json::Value& value)
{
    // Braced initializers are evaluated in order, so the first missing or mistyped field in this
    // list is the one reported.
    return VollaryVCamState{
        .isSimulcamActive = json::require<bool>(value, "isSimulcamActive"),
        .devicePitchRad = json::require<float>(value, "devicePitchRad"),
        .deviceRollRad = json::require<float>(value, "deviceRollRad"),
        .deviceYawRad = json::require<float>(value, "deviceYawRad"),
        .headParallaxX = json::require<float>(value, "headParallaxX"),
        .headParallaxY = json::require<float>(value, "headParallaxY"),
        .anamorphicScopeEnabled = json::require<bool>(value, "anamorphicScopeEnabled"),
        .manualLensOverrideMm = json::optional<float>(value, "manualLensOverrideMm"),
    };
}
