// The camera rig (a close follow of the dice in the air, else one of three fixed presets,
// smoothed by the engine's camera step with a roll shake from the trauma) and the lighting of
// the four scenery realms.

#include "app/BrimmochTarvelWorld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/geometric.hpp>

namespace {

constexpr int presetCount = 3;
constexpr float handheldAmplitude = 0.04f;
constexpr float lowestOrbitEyeHeight = 6.5f;
constexpr int convergenceSteps = 60;
constexpr float convergenceStepSeconds = 0.1f;

// A preset's shot framed on the part of the table a rule set is read on: the aim moved along
// the table's depth and the eye's distance from the aim scaled, the direction and lens kept.
struct PresetFraming {
    float aimShiftZ;
    float standBack;
};

// The Royal Game of Ur's dice tray lies in front of its board, below the dock in the table's
// own shots: its presets aim between board and tray and stand back until both lie between the
// top bar and the dock of the smallest window, wherever in the tray the dice come to rest.
constexpr std::array<PresetFraming, presetCount> royalUrFramings{{
    {2.8f, 1.2f},
    {3.0f, 1.62f},
    {1.8f, 1.3f},
}};

// The doubling cube stands at the far side of the backgammon board, high in the table's own
// shots, where the banner of the smallest window covers its top face and the value on it: the
// backgammon presets aim a little beyond the bar and stand back until the cube's top lies
// below the banner, with the dice still clear of the dock.
constexpr std::array<PresetFraming, presetCount> backgammonFramings{{
    {-1.0f, 1.1f},
    {-1.5f, 1.2f},
    {-1.0f, 1.05f},
}};

struct RealmLight {
    glm::vec3 sunDirection;
    glm::vec3 sunRadiance;
    glm::vec3 skyZenith;
    glm::vec3 skyHorizon;
    glm::vec3 tableInnerTint;
    glm::vec3 tableOuterTint;
    float starlightFactor;
    float exposure;
    float godRayStrength;
};

// Candlelit salon, lapis sanctuary, rosewood tea room, starlight observatory.
constexpr std::array<RealmLight, 4> realmLights{{
    {{0.42f, 0.68f, -0.60f},
     {1.54f, 1.30f, 0.92f},
     {0.20f, 0.28f, 0.42f},
     {0.72f, 0.62f, 0.50f},
     {0.38f, 0.22f, 0.13f},
     {0.20f, 0.24f, 0.18f},
     0.0f,
     1.14f,
     0.42f},
    {{0.44f, 0.68f, -0.58f},
     {1.56f, 1.34f, 0.94f},
     {0.14f, 0.28f, 0.52f},
     {0.68f, 0.62f, 0.52f},
     {0.36f, 0.24f, 0.16f},
     {0.20f, 0.22f, 0.28f},
     0.0f,
     1.14f,
     0.40f},
    {{0.38f, 0.72f, -0.58f},
     {1.48f, 1.36f, 1.04f},
     {0.18f, 0.34f, 0.38f},
     {0.68f, 0.74f, 0.66f},
     {0.38f, 0.22f, 0.14f},
     {0.22f, 0.26f, 0.20f},
     0.0f,
     1.12f,
     0.36f},
    {{-0.38f, 0.70f, -0.60f},
     {1.32f, 1.38f, 1.58f},
     {0.12f, 0.22f, 0.42f},
     {0.42f, 0.54f, 0.72f},
     {0.28f, 0.20f, 0.22f},
     {0.16f, 0.18f, 0.24f},
     0.75f,
     1.20f,
     0.38f},
}};

} // namespace

BrimmochTarvelWorld::DesiredShot BrimmochTarvelWorld::desiredShot() const
{
    if (m_phase == TurnPhase::rollingDice && !m_dice.empty()) {
        const glm::vec3 target = m_dice.front().position;
        return {target + glm::vec3(0, 5.2f, 6.8f), target, 50, 1.8f, "50mm Dice Macro"};
    }
    // The index only ever counts up from 0 within the presets, but a remainder is kept
    // non-negative all the same.
    const std::int64_t preset = ((m_cameraPresetIndex % presetCount) + presetCount) % presetCount;
    DesiredShot shot = presetShot(preset);
    const std::array<PresetFraming, presetCount>* framings = nullptr;
    if (m_ruleset == BrimmochGameRuleset::royalUr) {
        framings = &royalUrFramings;
    } else if (m_ruleset == BrimmochGameRuleset::backgammon) {
        framings = &backgammonFramings;
    }
    if (framings != nullptr) {
        const PresetFraming& framing = (*framings)[std::size_t(preset)];
        const glm::vec3 aim = shot.target + glm::vec3(0, 0, framing.aimShiftZ);
        shot.eye = aim + (shot.eye - shot.target) * framing.standBack;
        shot.target = aim;
    }
    return shot;
}

BrimmochTarvelWorld::DesiredShot BrimmochTarvelWorld::presetShot(std::int64_t preset) const
{
    switch (preset) {
    case 1:
        return {{6.8f, 8.8f, 12.2f}, {0, 0.5f, 0}, 45, 2.0f, "45mm Heirloom Macro"};
    case 2:
        return {{0, 21.5f, 5.5f}, {0, 0.4f, 0}, 32, 2.8f, "32mm Overhead Tabletop"};
    default: {
        const float yaw = m_orbitYaw;
        const float pitch = m_orbitPitch;
        const float distance = m_orbitDistance;
        const glm::vec3 eye{distance * std::cos(pitch) * std::sin(yaw),
                            std::max(distance * std::sin(pitch), lowestOrbitEyeHeight),
                            distance * std::cos(pitch) * std::cos(yaw)};
        return {eye, {0, 0.45f, 0}, 35, 2.2f, "35mm Candlelit Salon"};
    }
    }
}

void BrimmochTarvelWorld::updateCamera(float dt)
{
    const DesiredShot shot = desiredShot();
    const float rollDeg = std::sin(22 * m_elapsedSeconds) * m_cameraTrauma * 3.5f;
    m_activeCamera = VollaryCameraPose::smoothStepCamera(
        m_activeCamera, shot.eye, shot.target, shot.focalLengthMm, shot.fStop, rollDeg, shot.label,
        m_vcam, m_elapsedSeconds, handheldAmplitude, dt);
}

void BrimmochTarvelWorld::cycleCameraPreset()
{
    m_cameraPresetIndex = (m_cameraPresetIndex + 1) % presetCount;
}

void BrimmochTarvelWorld::convergeCameraImmediately()
{
    for (int step = 0; step < convergenceSteps; ++step) {
        updateCamera(convergenceStepSeconds);
    }
}

VollaryEnvironmentPalette BrimmochTarvelWorld::activeEnvironment() const
{
    // The remainder keeps the sign of the index, so a negative realm falls back to realm 0.
    const auto realmCount = std::int64_t(realmNames().size());
    const std::int64_t realm = realmCount > 0 ? m_activeRealmIndex % realmCount : 0;
    const RealmLight& light = realmLights[realm >= 1 && realm <= 3 ? std::size_t(realm) : 0];
    return {.sunDirection = glm::normalize(light.sunDirection),
            .sunRadiance = light.sunRadiance,
            .skyZenith = light.skyZenith,
            .skyHorizon = light.skyHorizon,
            .waterDeepTint = {0.04f, 0.24f, 0.34f},
            .tableInnerTint = light.tableInnerTint,
            .tableOuterTint = light.tableOuterTint,
            .waterLevelY = -0.16f,
            .starlightFactor = light.starlightFactor,
            .lavaFactor = 0,
            .exposure = light.exposure,
            .godRayStrength = light.godRayStrength,
            .mistDensity = 0.014f};
}
