#pragma once

// What one crowd actor may do this frame.

struct TeskCrowdCullDecisionV1300 {
    bool isVisible = false;
    bool shouldStepAnimationThisFrame = false;
    bool allowClothSim = false;
    bool allowHairSim = false;
    float distanceMeters = 999.0f;

    bool operator==(const TeskCrowdCullDecisionV1300&) const = default;
};
