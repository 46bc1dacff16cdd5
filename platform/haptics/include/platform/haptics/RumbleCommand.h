#pragma once

// How a haptic pattern becomes game-controller rumble. The low-frequency (heavy) motor carries
// the dull part of an event, intensity × (1 − sharpness); the high-frequency motor the sharp
// part, intensity × sharpness. Each event keeps its duration; events of one pattern play
// together, each motor at the strongest of them, for the longest of them.

#include "platform/haptics/HapticPattern.h"

#include <cstdint>

namespace platform::haptics {

struct RumbleCommand {
    // The longest rumble a controller accepts in one command.
    static constexpr std::uint32_t maximumDurationMilliseconds = 0xFFFF;

    std::uint16_t lowFrequency = 0;
    std::uint16_t highFrequency = 0;
    // At least 1: a duration of 0 would make the controller rumble until told to stop.
    std::uint32_t durationMilliseconds = 1;

    static RumbleCommand forPattern(const HapticPattern& pattern);

    bool operator==(const RumbleCommand&) const = default;
};

} // namespace platform::haptics
