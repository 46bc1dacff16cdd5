/*
 * Looks up an event's parameters by ID, falling back to the defaults declared on HapticEvent when
 * a parameter is absent.
 */
#include "platform/haptics/HapticEvent.h"

namespace platform::haptics {

std::optional<float> HapticEvent::parameterValue(HapticEventParameterID parameterID) const
{
    std::optional<float> value;
    // The whole list is scanned with no early exit, so a later duplicate overrides an earlier one.
    // For example, sharpness 0.2 then 0.9 gives 0.9.
    for (const HapticEventParameter& parameter : parameters) {
        if (parameter.parameterID == parameterID) {
            value = parameter.value;
        }
    }
    return value;
}

float HapticEvent::intensity() const
{
    return parameterValue(HapticEventParameterID::hapticIntensity).value_or(defaultIntensity);
}

float HapticEvent::sharpness() const
{
    return parameterValue(HapticEventParameterID::hapticSharpness).value_or(defaultSharpness);
}

} // namespace platform::haptics
