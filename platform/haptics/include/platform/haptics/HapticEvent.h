#pragma once

// One haptic event: a transient tap or a continuous buzz with its intensity and sharpness
// (0 to 1), its start relative to the pattern and its duration in seconds.

#include <optional>
#include <vector>

namespace platform::haptics {

enum class HapticEventType { hapticTransient, hapticContinuous };

enum class HapticEventParameterID { hapticIntensity, hapticSharpness };

struct HapticEventParameter {
    HapticEventParameterID parameterID;
    float value;

    bool operator==(const HapticEventParameter&) const = default;
};

struct HapticEvent {
    static constexpr float defaultIntensity = 1.0f;
    static constexpr float defaultSharpness = 0.5f;

    HapticEventType eventType = HapticEventType::hapticTransient;
    std::vector<HapticEventParameter> parameters;
    double relativeTime = 0.0;
    double duration = 0.0;

    // The value of the last parameter with this ID, none when it is not given.
    std::optional<float> parameterValue(HapticEventParameterID parameterID) const;
    float intensity() const;
    float sharpness() const;
};

} // namespace platform::haptics
