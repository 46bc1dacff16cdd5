/*
 * Checks each event before the events can form a pattern, so RumbleCommand can rely on every event
 * starting at 0 with a finite, non-negative duration.
 */
#include "platform/haptics/HapticPattern.h"

#include <cmath>

namespace platform::haptics {

std::optional<HapticPattern> HapticPattern::make(std::vector<HapticEvent> events)
{
    for (const HapticEvent& event : events) {
        // Any nonzero start, including a negative one, refuses the whole pattern; an empty list is
        // accepted.
        if (event.relativeTime != 0.0) {
            return std::nullopt;
        }
        if (!std::isfinite(event.duration) || event.duration < 0.0) {
            return std::nullopt;
        }
    }
    return HapticPattern(std::move(events));
}

} // namespace platform::haptics
