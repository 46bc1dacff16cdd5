#include "engine/render/FrameTiming.h"

#include <algorithm>

namespace FrameTiming {

float frameStepSeconds(double secondsSincePreviousDraw)
{
    // The comparison is false for a NaN, which therefore takes the lower bound.
    if (secondsSincePreviousDraw >= shortestFrameStepSeconds) {
        return static_cast<float>(
            std::min(secondsSincePreviousDraw, double(longestFrameStepSeconds)));
    }
    return shortestFrameStepSeconds;
}

double smoothedFramesPerSecond(double previousFPS, double milliseconds)
{
    return 0.9 * previousFPS + 0.1 * 1000.0 / std::max(milliseconds, 1.0);
}

} // namespace FrameTiming
