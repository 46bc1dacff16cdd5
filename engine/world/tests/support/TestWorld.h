#pragma once

// A small deterministic world implementing both world protocols, for the tests of the engine's
// modules (session host, renderer, HUD). Its rules: two seats take turns; action 0 rolls a die
// from 1 to 6 drawn from the xorshift64* rngState and adds it to the seat's score; button 1
// adds one, button 2 ("Leap") adds 1 to 3 drawn from rngState, button 3 is shown but disabled.
// Every accepted action is a sound event and hands the turn over; after `actionsPerMatch`
// accepted actions the higher score wins (seat 0 on a tie). Mode 0 has seat 1 played by the
// computer, mode 1 is pass-and-play. There are two realms and two camera presets.

#include "engine/world/VollaryMatchKeeping.h"
#include "engine/world/VollaryPlayableGameWorld.h"

#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TestWorld final : public VollaryPlayableGameWorld, public VollaryMatchKeeping {
public:
    static constexpr std::uint64_t defaultSeed = 0x7E57'7AB1'E5EE'D001;
    static constexpr std::int64_t versusComputerMode = 0;
    static constexpr std::int64_t passAndPlayMode = 1;
    static constexpr std::int64_t actionsPerMatch = 6;
    static constexpr std::int64_t stepOneAction = 1;
    static constexpr std::int64_t leapAction = 2;
    static constexpr std::int64_t disabledAction = 3;

    explicit TestWorld(std::int64_t modeIndex = versusComputerMode,
                       std::uint64_t seed = defaultSeed);

    // VollaryWorldProtocol
    float elapsedSeconds() const override { return m_elapsedSeconds; }
    const VollaryVCamState& vcam() const override { return m_vcam; }
    VollaryVCamState& vcam() override { return m_vcam; }
    VollaryCameraPose activeCamera() const override { return m_camera; }
    VollaryEnvironmentPalette activeEnvironment() const override;
    float cameraTrauma() const override { return m_cameraTrauma; }
    glm::vec4 rippleOriginAndRadius() const override { return {0, 0, 0, -1}; }
    float rippleAlpha() const override { return 0; }
    bool showWaterPlane() const override;
    void step(float dt) override;
    void convergeCameraImmediately() override;
    void populateScene(VollarySceneBuilder& into, const VollaryMeshVault& vault) override;

    // VollaryPlayableGameWorld
    std::map<VollaryLanguage, std::string> gameDisplayTitle() const override;
    std::vector<VollaryLocalizedASCMetadata> ascMetadataCatalog() const override;
    std::vector<TrailerActCaption> trailerActCaptions() const override;
    std::uint64_t rngState() const override { return m_rngState; }
    void setRngState(std::uint64_t rngState) override { m_rngState = rngState; }
    std::vector<VollaryModePreset> modePresets() const override;
    std::int64_t activeModeIndex() const override { return m_activeModeIndex; }
    std::vector<std::string> realmNames() const override { return m_realmNames; }
    std::int64_t activeRealmIndex() const override { return m_activeRealmIndex; }
    void setActiveRealmIndex(std::int64_t activeRealmIndex) override;
    float orbitYaw() const override { return m_orbitYaw; }
    void setOrbitYaw(float orbitYaw) override { m_orbitYaw = orbitYaw; }
    float orbitPitch() const override { return m_orbitPitch; }
    void setOrbitPitch(float orbitPitch) override { m_orbitPitch = orbitPitch; }
    float orbitDistance() const override { return m_orbitDistance; }
    void setOrbitDistance(float orbitDistance) override { m_orbitDistance = orbitDistance; }
    std::vector<VollaryPlayerBadge> playerBadges() const override;
    std::int64_t activePlayerIndex() const override { return m_activePlayerIndex; }
    std::optional<std::string> winnerHeadlineName() const override;
    std::string bannerHeadline() const override { return m_bannerHeadline; }
    std::string bannerSubline() const override { return m_bannerSubline; }
    std::string leftStatusHeadline() const override;
    std::string leftStatusSubline() const override;
    std::string primaryActionTitle() const override;
    std::string primaryActionSubtitle() const override;
    bool canExecutePrimaryAction() const override;
    std::int64_t lastDieFaceDisplay() const override { return m_lastDieFaceDisplay; }
    std::vector<VollaryTacticalButton> tacticalButtons() const override;
    std::int64_t soundCueCounter() const override { return m_soundCueCounter; }
    std::int64_t lastSoundCueKind() const override { return m_lastSoundCueKind; }
    void configureMode(std::int64_t index, std::optional<std::uint64_t> customSeed) override;
    void cycleCameraPreset() override;
    bool executeAction(std::int64_t actionID) override;
    bool applySharePlayPacket(const VollarySharePlayPacket& packet) override;
    void configureForPromoScenario(std::int64_t slotIndex) override;

    // VollaryMatchKeeping, beside the readings and operations above that it shares.
    // A copy of the whole world; putting it back keeps the camera, orbit, lens and realm.
    std::shared_ptr<const VollaryMatchSnapshot> saveMatch() const override;
    void restoreMatch(const VollaryMatchSnapshot& snapshot) override;
    // The test game throws no physical dice.
    void landDiceInFlight() override {}
    // The roll and the leap draw from rngState.
    bool actionThrowsDice(std::int64_t actionID) const override;
    std::string matchStateEncoding() const override;

    // Controls and views for tests, outside the protocols.

    // Replaces the realm list, for example with fewer than two names.
    void setRealmNames(std::vector<std::string> realmNames)
    {
        m_realmNames = std::move(realmNames);
    }
    // Makes canExecutePrimaryAction report this value instead of the rules' answer, so that a
    // caller's own guards (such as the winner check) can be tested; executeAction still follows
    // the rules. nullopt restores the rules' answer.
    void forcePrimaryActionAvailability(std::optional<bool> available)
    {
        m_forcedPrimaryActionAvailability = available;
    }
    const std::array<std::int64_t, 2>& seatScores() const { return m_seatScores; }
    std::int64_t acceptedActionCount() const { return m_acceptedActionCount; }
    std::int64_t cameraPresetIndex() const { return m_cameraPresetIndex; }
    // One xorshift64* step on rngState.
    std::uint64_t nextRandom();

    // Point lights that populateScene adds after the one over the board, in this order.
    struct PointLight {
        glm::vec3 position;
        float radius = 0;
        glm::vec3 color;
        float intensity = 0;
    };
    std::vector<PointLight> morePointLights;

private:
    // A copy of the whole world, kept aside by saveMatch; worlds are not copied otherwise.
    class MatchSnapshot;
    TestWorld(const TestWorld&) = default;
    TestWorld& operator=(const TestWorld&) = default;

    struct ShotRequest {
        glm::vec3 eye;
        glm::vec3 target;
        float focalMm;
        std::string label;
    };
    ShotRequest requestedShot() const;
    void moveCamera(float dt, float handheldAmt);
    bool isSeatHuman(std::int64_t seat) const;
    void addSoundEvent(std::int64_t kind);
    void finishAcceptedAction(std::int64_t seat);

    std::int64_t m_activeModeIndex = 0;
    std::uint64_t m_rngState = defaultSeed;
    std::vector<std::string> m_realmNames{"Daylight Test Realm", "Moonlit Test Realm"};
    std::int64_t m_activeRealmIndex = 0;
    float m_orbitYaw = 0;
    float m_orbitPitch = 0.86f;
    float m_orbitDistance = 20;
    float m_elapsedSeconds = 0;
    VollaryVCamState m_vcam;
    VollaryCameraPose m_camera{.shotLabel = "Test Orbit",
                               .eye = {0, 15, 13},
                               .target = {0, 0.5f, 0},
                               .up = {0, 1, 0},
                               .focalLengthMm = 35,
                               .fStop = 2.2f,
                               .focusDistanceM = 18,
                               .rollDeg = 0};
    float m_cameraTrauma = 0;
    std::int64_t m_cameraPresetIndex = 0;
    std::int64_t m_activePlayerIndex = 0;
    std::array<std::int64_t, 2> m_seatScores{0, 0};
    std::int64_t m_acceptedActionCount = 0;
    std::optional<std::int64_t> m_winnerSeatIndex;
    std::int64_t m_lastDieFaceDisplay = 1;
    std::string m_bannerHeadline;
    std::string m_bannerSubline;
    std::int64_t m_soundCueCounter = 0;
    std::int64_t m_lastSoundCueKind = 0;
    std::optional<bool> m_forcedPrimaryActionAvailability;
};
