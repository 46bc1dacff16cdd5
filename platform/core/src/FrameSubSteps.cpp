#include "platform/core/FrameSubSteps.h"

#include <cmath>

namespace platform::FrameSubSteps {

std::int64_t countFor(double span, double longest)
{
    // Written so that a count that is not a number also becomes one step.
    const double count = std::ceil(span / longest);
    if (!(count > 1.0)) {
        return 1;
    }
    return static_cast<std::int64_t>(std::min(count, static_cast<double>(largestCount)));
}

std::int64_t FixedSteps::take(double span)
{
    // Bounding the span first (which also turns NaN and negative spans into none) keeps what is
    // carried below one step after every call.
    const double added = span > 0.0 ? std::min(span, largestCount * m_stepSeconds) : 0.0;
    m_pendingSeconds += added;
    // Counted by subtraction rather than by a rounded division, which could take a step the
    // carried time does not quite hold and leave it below zero.
    std::int64_t due = 0;
    while (due < largestCount && m_pendingSeconds >= m_stepSeconds) {
        m_pendingSeconds -= m_stepSeconds;
        ++due;
    }
    return due;
}

} // namespace platform::FrameSubSteps
