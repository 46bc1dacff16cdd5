/*
 * Gives a fade's opacity at a moment, rising from 0 to 1 for a fade in and falling for a fade out,
 * and whether the fade is under way.
 */
#include "platform/ui/Fade.h"

#include <algorithm>

namespace platform::ui {

double Fade::opacity(Instant now) const
{
    // A zero or negative duration counts as already finished.
    const double progress = duration <= std::chrono::steady_clock::duration::zero()
                                ? 1.0
                                : std::clamp(std::chrono::duration<double>(now - start) /
                                                 std::chrono::duration<double>(duration),
                                             0.0, 1.0);
    return direction == FadeDirection::in ? progress : 1.0 - progress;
}

bool Fade::isRunning(Instant now) const
{
    return now >= start && now < start + duration;
}

} // namespace platform::ui
