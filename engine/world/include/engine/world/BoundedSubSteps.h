#pragma once

// Advances something that is only right in short steps (a smoothing whose rate is limited per
// step, an integrator) by a whole span of time: the span is cut into equal sub-steps none
// longer than a bound. A span within the bound is a single step of exactly that span, so short
// frames step as they would without it.

#include <cstdint>

namespace BoundedSubSteps {

// A span that would need more sub-steps than this (a stall, a suspended process) gets this
// many; callers bound their spans well below it.
inline constexpr std::int64_t largestCount = 1 << 16;

// How many sub-steps of at most `longest` seconds make `span` seconds: none for a span that is
// not a positive, finite number; one when `longest` is not positive.
std::int64_t countFor(float span, float longest);

// Calls `step` with each sub-step's length, in order; the lengths add up to `span`.
template <class Step> void advance(float span, float longest, Step&& step)
{
    const std::int64_t count = countFor(span, longest);
    const float each = count > 1 ? span / static_cast<float>(count) : span;
    for (std::int64_t index = 0; index < count; ++index) {
        step(each);
    }
}

} // namespace BoundedSubSteps
