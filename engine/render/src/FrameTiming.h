#pragma once

// The frame clock's arithmetic: the step handed to the frame callback and the smoothed frame
// rate of completed on-screen frames.

namespace FrameTiming {

// The interval since the previous draw, bounded to [0.001 s, 0.5 s]; a NaN gives 0.001 s. Up to
// half a second passes through, so that the dice's fixed steps keep wall-clock pace at two
// frames per second; the world and the game feel bound the step of what they animate smoothly.
float frameStepSeconds(double secondsSincePreviousDraw);

// One completed frame of `milliseconds` folded into the average; frames under 1 ms count as
// 1 ms.
double smoothedFramesPerSecond(double previousFPS, double milliseconds);

} // namespace FrameTiming
