#pragma once

// The virtual-camera inputs a world's camera rig honours: a hand-held device steering the
// shot (simulcam), the viewer's head parallax, the letterboxed scope look and a manual lens.

#include "platform/json/JsonValue.h"

#include <optional>

struct VollaryVCamState {
    bool isSimulcamActive = false;
    float devicePitchRad = 0;
    float deviceRollRad = 0;
    float deviceYawRad = 0;
    float headParallaxX = 0;
    float headParallaxY = 0;
    bool anamorphicScopeEnabled = false;
    std::optional<float> manualLensOverrideMm;

    // Keys are the field names; "manualLensOverrideMm" is written only when present.
    platform::json::Value toJSON() const;
    // Every key but "manualLensOverrideMm" is required; unknown keys are ignored.
    static VollaryVCamState fromJSON(const platform::json::Value& value);

    friend bool operator==(const VollaryVCamState&, const VollaryVCamState&) = default;
};
