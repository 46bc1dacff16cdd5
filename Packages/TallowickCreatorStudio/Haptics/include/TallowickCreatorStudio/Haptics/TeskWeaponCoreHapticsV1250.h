#pragma once

// Weapon haptics: plays a signature as one haptic event on the haptics engine, here the rumble
// of a game controller. Without haptics hardware (no controller when the player is made) it
// only counts the requests. Every failure is silent. Main thread.

#include "TallowickCreatorStudio/Haptics/TeskWeaponHapticSignatureV1250.h"

#include "platform/haptics/HapticEngine.h"
#include "platform/haptics/HapticPattern.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

class TeskWeaponCoreHapticsV1250 {
public:
    // The player the application uses, made on first use.
    static TeskWeaponCoreHapticsV1250& shared();

    // Makes and starts the haptics engine when the hardware supports haptics. The application
    // uses shared(); tests make their own players.
    TeskWeaponCoreHapticsV1250();
    TeskWeaponCoreHapticsV1250(const TeskWeaponCoreHapticsV1250&) = delete;
    TeskWeaponCoreHapticsV1250& operator=(const TeskWeaponCoreHapticsV1250&) = delete;

    void play(TeskWeaponHapticSignatureV1250 signature);

    std::int64_t triggeredCount() const { return m_triggeredCount.load(); }
    const std::shared_ptr<platform::haptics::HapticEngine>& engine() const { return m_engine; }

    // The pattern play() plays for a signature: its one event, and no dynamic parameters.
    static std::optional<platform::haptics::HapticPattern>
    hapticPattern(TeskWeaponHapticSignatureV1250 signature);

private:
    std::shared_ptr<platform::haptics::HapticEngine> m_engine;
    std::atomic<std::int64_t> m_triggeredCount = 0;
};
