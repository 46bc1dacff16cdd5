#pragma once

// What the offline spatial voice mixer produced and the parameters it chose for the geometry.

#include <vector>

struct TeskSpatialVoiceMixResultV1020 {
    // Left then right for each frame, each sample within [-1, 1].
    std::vector<float> stereoInterleavedPCM;
    float leftRMS = 0.0f;
    float rightRMS = 0.0f;
    // The overall gain applied before panning.
    float distanceAttenuation = 0.0f;
    float wallCutoffHz = 0.0f;
    float dopplerPitchRatio = 1.0f;
    // The RMS of the echo return added to the dry signal.
    float echoEnergy = 0.0f;
};
