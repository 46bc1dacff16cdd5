#pragma once

// How a frame's time reaches what is only right in short steps (an integrator, a smoothing whose
// rate is limited per step, a clock whose step is bounded): a frame longer than the bound is
// flown as several sub-steps within it, so that a slow machine's game keeps wall-clock pace
// instead of running in slow motion or jumping. Two forms share one cap on the sub-steps a
// frame may take: equal sub-steps that add up to the frame, for what may step by any length,
// and whole steps of one fixed length with the rest of each frame carried to the next, for what
// two tables must step alike whatever their frame rates. Both are plain arithmetic, safe on any
// thread for values that thread owns.

#include <algorithm>
#include <concepts>
#include <cstdint>

namespace platform::FrameSubSteps {

// Thirty sub-steps are half a second at 1/60 s and a second and a half at 0.05 s, so every
// frame the renderer hands on (at most half a second) is flown whole by either form. A sub-step
// of the world, the dice or the game feel costs microseconds, so thirty are nothing even at three
// frames a second; what a longer span holds (a stall, a suspended process) is dropped rather
// than flown, so that stepping a frame never takes long enough to make the next one longer.
inline constexpr std::int64_t largestCount = 30;

// The shortest and longest step one consumer takes; 0 < shortest <= longest.
template <std::floating_point Seconds> struct StepBounds {
    Seconds shortest;
    Seconds longest;
};

// How many sub-steps of at most `longest` seconds cover `span`: at least one (also for a span
// that is not a positive number), at most `largestCount` (also for an infinite span).
std::int64_t countFor(double span, double longest);

// Calls `step` with the length of each sub-step of `span` seconds, in order. A span of no more
// than the shortest step (none, a negative one, or not a number) is one shortest step; a span
// within the longest is one step of exactly that span; a longer span is cut into equal sub-steps
// within the longest that add up to it, up to `largestCount` of the longest, beyond which the
// rest is dropped.
template <std::floating_point Seconds, class Step>
void advance(Seconds span, StepBounds<Seconds> bounds, Step&& step)
{
    // Written so that a span that is not a number also becomes the shortest step.
    if (!(span > bounds.shortest)) {
        step(bounds.shortest);
        return;
    }
    const std::int64_t count = countFor(span, bounds.longest);
    const Seconds each = std::min(span / static_cast<Seconds>(count), bounds.longest);
    for (std::int64_t index = 0; index < count; ++index) {
        step(each);
    }
}

// Whole steps of one fixed length out of a run of frames: each frame's time is added, the steps
// it completes fall due, and less than one step is carried to the next frame.
class FixedSteps {
public:
    explicit constexpr FixedSteps(double stepSeconds)
        : m_stepSeconds(stepSeconds)
    {
    }

    // Adds `span` seconds (none when it is not a positive number) and returns how many whole
    // steps fall due, at most `largestCount`; they count as taken. What the span holds beyond
    // `largestCount` steps is dropped, so less than one step is carried afterwards.
    std::int64_t take(double span);

    // Forgets the carried time.
    void reset() { m_pendingSeconds = 0.0; }

    double stepSeconds() const { return m_stepSeconds; }
    // Time carried towards the next step, in seconds.
    double pendingSeconds() const { return m_pendingSeconds; }

private:
    double m_stepSeconds;
    double m_pendingSeconds = 0.0;
};

} // namespace platform::FrameSubSteps
