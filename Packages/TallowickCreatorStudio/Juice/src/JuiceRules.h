#pragma once

// The rules the juice controller and its kernel share.

#include "platform/core/FrameSubSteps.h"

#include <algorithm>
#include <cmath>

namespace juice {

// A frame longer than the longest step is flown as several steps; a frame of no time (or a
// negative one, or not a number) still advances by the shortest step.
constexpr platform::FrameSubSteps::StepBounds<double> stepBounds{1.0 / 240.0, 0.05};
constexpr double traumaGain = 0.85;
constexpr double traumaDecayPerSecond = 1.9;
constexpr double hitStopThreshold = 0.0001;

// The impact intensity that counts: 0.05 to 1, an unknown intensity as a full one.
inline double effectiveIntensity(double intensity)
{
    if (std::isnan(intensity) || intensity >= 1.0) {
        return 1.0;
    }
    return std::max(intensity, 0.05);
}

inline double squashX(double amount)
{
    return 1.0 + 0.28 * amount;
}

inline double squashY(double amount)
{
    return std::max(1.0 - 0.24 * amount, 0.68);
}

inline double relaxation(double step)
{
    return std::min(14.0 * step, 1.0);
}

} // namespace juice
