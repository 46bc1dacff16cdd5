#pragma once

// The weapon haptic signatures: each one haptic event with its own type, intensity, sharpness
// and duration.

#include "platform/haptics/HapticEvent.h"

#include <array>
#include <optional>
#include <string_view>

enum class TeskWeaponHapticSignatureV1250 {
    mk18CrispSear,
    benelliM4HeavyThump,
    magnum50HandCannon,
    headshotSkullPopCrunch,
    conEdCoreElectricHum,
    substationPowerSurge,
};

inline constexpr std::array<TeskWeaponHapticSignatureV1250, 6> allWeaponHapticSignatures{
    TeskWeaponHapticSignatureV1250::mk18CrispSear,
    TeskWeaponHapticSignatureV1250::benelliM4HeavyThump,
    TeskWeaponHapticSignatureV1250::magnum50HandCannon,
    TeskWeaponHapticSignatureV1250::headshotSkullPopCrunch,
    TeskWeaponHapticSignatureV1250::conEdCoreElectricHum,
    TeskWeaponHapticSignatureV1250::substationPowerSurge,
};

std::string_view rawValue(TeskWeaponHapticSignatureV1250 signature);
// None for any text that is not exactly one of the raw values.
std::optional<TeskWeaponHapticSignatureV1250>
weaponHapticSignatureFromRawValue(std::string_view text);

// The signature's one event: its type, then intensity and sharpness in that order, starting at
// once and lasting the signature's duration.
platform::haptics::HapticEvent hapticEvent(TeskWeaponHapticSignatureV1250 signature);
