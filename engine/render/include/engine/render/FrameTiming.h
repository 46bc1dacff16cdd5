#pragma once

// The frame clock's arithmetic: the step handed to the frame callback and the smoothed frame
// rate of completed on-screen frames.

namespace FrameTiming {

// The longest frame time handed to the frame callback. Not 0.05 s, the longest step of the world
// and the game feel: they fly a longer frame as several steps of their own, so a bound of 0.05 s
// here would only make a machine drawing three frames a second play its table at a sixth of its
// pace. Half a second keeps wall-clock pace down to two frames a second; an interval longer
// still is a stall (a suspended process, a blocked display), not a frame, and what it holds
// beyond this is dropped rather than played all at once.
inline constexpr float longestFrameStepSeconds = 0.5f;
// The shortest: a draw that follows the previous at once still moves time on.
inline constexpr float shortestFrameStepSeconds = 0.001f;

// The interval since the previous draw, bounded to [shortestFrameStepSeconds,
// longestFrameStepSeconds]; a NaN gives the shortest.
float frameStepSeconds(double secondsSincePreviousDraw);

// One completed frame of `milliseconds` folded into the average; frames under 1 ms count as
// 1 ms.
double smoothedFramesPerSecond(double previousFPS, double milliseconds);

} // namespace FrameTiming
