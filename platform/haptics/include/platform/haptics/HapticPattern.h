#pragma once

// A haptic pattern: events that play together from the moment the pattern starts. Game
// controllers have one command for both rumble motors, so events that start later than the
// pattern itself are not supported and are refused.

#include "platform/haptics/HapticEvent.h"

#include <optional>
#include <vector>

namespace platform::haptics {

class HapticPattern {
public:
    // None for an event that starts after 0 or whose duration is negative or not finite.
    static std::optional<HapticPattern> make(std::vector<HapticEvent> events);

    const std::vector<HapticEvent>& events() const { return m_events; }

private:
    explicit HapticPattern(std::vector<HapticEvent> events)
        : m_events(std::move(events))
    {
    }

    std::vector<HapticEvent> m_events;
};

} // namespace platform::haptics
