#pragma once

// The impact and decay rules of the game-feel juice as a plain value: trauma, hit-stop and
// squash, without shake output or popups, and with trauma decaying at every step.

#include <cstdint>

struct TeskJuicePhysicsKernelV1030 {
    double trauma = 0.0;
    double hitStopRemaining = 0.0;
    double squashScaleX = 1.0;
    double squashScaleY = 1.0;
    std::int64_t totalImpactCount = 0;

    void triggerImpact(double intensity, double hitStopSeconds);
    // Advances by a frame of `dt` seconds, flown as steps of at most 0.05 s; true while a
    // hit-stop is in force.
    bool step(double dt);
};
