#pragma once

// The frame clock's arithmetic: the step handed to the frame callback and the smoothed frame
// rate of completed on-screen frames.

namespace FrameTiming {

// The interval since the previous draw, bounded to [0.001 s, 0.05 s]; a NaN gives 0.001 s.
float frameStepSeconds(double secondsSincePreviousDraw);

// One completed frame of `milliseconds` folded into the average; frames under 1 ms count as
// 1 ms.
double smoothedFramesPerSecond(double previousFPS, double milliseconds);

} // namespace FrameTiming
