/*
 * Keeps each signature's raw name and feel in one table indexed by the enum's value, so the rows
 * must stay in the enum's declaration order. rawValue and hapticEvent read one row.
 * weaponHapticSignatureFromRawValue scans every signature for an exact, case-sensitive match.
 */
#include "TallowickCreatorStudio/Haptics/TeskWeaponHapticSignatureV1250.h"

namespace {

struct SignatureFeel {
    std::string_view rawValue;
    bool isContinuous;
    float intensity;
    float sharpness;
    double duration;
};

constexpr std::array<SignatureFeel, 6> feels{{
    {"mk18CrispSear", false, 0.65f, 0.85f, 0.04},
    {"benelliM4HeavyThump", true, 1.00f, 0.35f, 0.11},
    {"magnum50HandCannon", false, 0.92f, 0.60f, 0.08},
    {"headshotSkullPopCrunch", false, 0.95f, 0.95f, 0.06},
    {"conEdCoreElectricHum", true, 0.32f, 0.72f, 0.18},
    {"substationPowerSurge", true, 1.00f, 0.80f, 0.35},
}};

const SignatureFeel& feelOf(TeskWeaponHapticSignatureV1250 signature)
{
    // The enum's underlying value is the row index: magnum50HandCannon, declared third, reads row
    // 2.
    return feels[static_cast<std::size_t>(signature)];
}

} // namespace

std::string_view rawValue(TeskWeaponHapticSignatureV1250 signature)
{
    return feelOf(signature).rawValue;
}

std::optional<TeskWeaponHapticSignatureV1250>
weaponHapticSignatureFromRawValue(std::string_view text)
{
    for (const TeskWeaponHapticSignatureV1250 signature : allWeaponHapticSignatures) {
        if (rawValue(signature) == text) {
            return signature;
        }
    }
    return std::nullopt;
}

platform::haptics::HapticEvent hapticEvent(TeskWeaponHapticSignatureV1250 signature)
{
    using namespace platform::haptics;
    const SignatureFeel& feel = feelOf(signature);
    // Continuous feels become continuous events and all others transient, and every event starts
    // at relative time 0.
    return HapticEvent{
        feel.isContinuous ? HapticEventType::hapticContinuous : HapticEventType::hapticTransient,
        {{HapticEventParameterID::hapticIntensity, feel.intensity},
         {HapticEventParameterID::hapticSharpness, feel.sharpness}},
        0.0,
        feel.duration,
    };
}
