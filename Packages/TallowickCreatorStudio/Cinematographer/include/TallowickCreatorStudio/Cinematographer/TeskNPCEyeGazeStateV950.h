#pragma once

// Where a non-player character's eyes look, relative to its head.

struct TeskNPCEyeGazeStateV950 {
    // Left-right angle, radians; includes the dart offset.
    float eyeYawRad = 0.0f;
    // Up-down angle, radians.
    float eyePitchRad = 0.0f;
    // 0 open to 1 closed.
    float blinkClosed01 = 0.0f;
    // The nervous darting part of the yaw, radians.
    float suspiciousDartOffsetRad = 0.0f;

    bool operator==(const TeskNPCEyeGazeStateV950&) const = default;
};
