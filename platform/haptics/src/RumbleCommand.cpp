/*
 * Turns each event of a pattern into two motor strengths and a duration. The events are merged by
 * taking the maximum of each field, starting from a silent 1 ms command.
 */
#include "platform/haptics/RumbleCommand.h"

#include <algorithm>
#include <cmath>

namespace platform::haptics {

namespace {

float unitValue(float value)
{
    // NaN would pass through std::clamp unchanged, so it is mapped to 0 first.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

std::uint16_t motorStrength(float fraction)
{
    // Full scale 1 maps to 65535. For example, intensity 1 and sharpness 0.8 give 0.2 × 65535 =
    // 13107 for the low motor and 0.8 × 65535 = 52428 for the high one.
    return static_cast<std::uint16_t>(std::lround(unitValue(fraction) * 65535.0f));
}

std::uint32_t milliseconds(double seconds)
{
    const double rounded = std::round(seconds * 1000.0);
    const auto maximum = static_cast<double>(RumbleCommand::maximumDurationMilliseconds);
    // The value is rounded before it is clamped. So 0.0004 s rounds to 0 and is raised to 1 ms,
    // and 1000 s is cut to 65535 ms.
    return static_cast<std::uint32_t>(std::clamp(rounded, 1.0, maximum));
}

} // namespace

RumbleCommand RumbleCommand::forPattern(const HapticPattern& pattern)
{
    RumbleCommand command;
    for (const HapticEvent& event : pattern.events()) {
        const float intensity = unitValue(event.intensity());
        const float sharpness = unitValue(event.sharpness());
        // Because the fields start at 0, 0 and 1, an empty pattern gives {0, 0, 1}.
        command.lowFrequency =
            std::max(command.lowFrequency, motorStrength(intensity * (1.0f - sharpness)));
        command.highFrequency =
            std::max(command.highFrequency, motorStrength(intensity * sharpness));
        command.durationMilliseconds =
            std::max(command.durationMilliseconds, milliseconds(event.duration));
    }
    return command;
}

} // namespace platform::haptics
