#include "FrameTiming.h"

#include <algorithm>

namespace FrameTiming {

float frameStepSeconds(double secondsSincePreviousDraw)
{
    // The comparison is false for a NaN, which therefore takes the lower bound.
    if (secondsSincePreviousDraw >= 0.001) {
        return static_cast<float>(std::min(secondsSincePreviousDraw, 0.5));
    }
    return 0.001f;
}

double smoothedFramesPerSecond(double previousFPS, double milliseconds)
{
    return 0.9 * previousFPS + 0.1 * 1000.0 / std::max(milliseconds, 1.0);
}

} // namespace FrameTiming
