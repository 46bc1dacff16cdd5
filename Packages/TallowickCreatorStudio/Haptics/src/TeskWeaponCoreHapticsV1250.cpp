/*
 * Turns a weapon signature into controller rumble. The constructor makes and starts an engine only
 * when the hardware reports haptics support. play() builds a one-event pattern and starts a new
 * player for it at once, and drops the request quietly when the engine, pattern or player is
 * missing.
 */
#include "TallowickCreatorStudio/Haptics/TeskWeaponCoreHapticsV1250.h"

TeskWeaponCoreHapticsV1250& TeskWeaponCoreHapticsV1250::shared()
{
    static TeskWeaponCoreHapticsV1250 player;
    return player;
}

TeskWeaponCoreHapticsV1250::TeskWeaponCoreHapticsV1250()
{
    if (!platform::haptics::HapticEngine::capabilitiesForHardware().supportsHaptics) {
        return;
    }
    m_engine = platform::haptics::HapticEngine::make();
    // A start that fails keeps the engine; its players then fail quietly.
    if (m_engine) {
        m_engine->start();
    }
}

void TeskWeaponCoreHapticsV1250::play(TeskWeaponHapticSignatureV1250 signature)
{
    // Counted before any check, so dropped requests still count.
    m_triggeredCount += 1;
    if (!m_engine) {
        return;
    }
    const auto pattern = hapticPattern(signature);
    if (!pattern) {
        return;
    }
    const auto player = m_engine->makePlayer(*pattern);
    if (player) {
        player->start(platform::haptics::HapticPatternPlayer::timeImmediate);
    }
}

std::optional<platform::haptics::HapticPattern>
TeskWeaponCoreHapticsV1250::hapticPattern(TeskWeaponHapticSignatureV1250 signature)
{
    return platform::haptics::HapticPattern::make({hapticEvent(signature)});
}
