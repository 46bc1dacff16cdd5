/*
 * Wraps a TestWorld so the session host can run against both world interfaces while tests watch
 * its calls. Every override forwards to inner. Only the eight members defined in
 * RecordingWorld.cpp go through note first: the operations step, configureMode, cycleCameraPreset,
 * executeAction and applySharePlayPacket, and the reads activeEnvironment, gameDisplayTitle and
 * soundCueCounter. Setters such as setOrbitDistance, setActiveRealmIndex, setRngState,
 * restoreMatch and landDiceInFlight reach inner without an entry.
 */
#pragma once

// The engine's test world behind a journal: every call of an operation, and the reads a test
// names, are noted in order, so that tests can check what the host does when. A probe may
// note more, such as the state of another service at the moment of a read.

#include "TestWorld.h"

#include <functional>
#include <string>
#include <vector>

// One object serves both interfaces, so a host that holds it as either one sees the same inner
// state.
class RecordingWorld final : public VollaryPlayableGameWorld, public VollaryMatchKeeping {
public:
    // Starts in versus-computer mode unless a mode is given; tests that need both seats human
    // switch modes through the host.
    explicit RecordingWorld(std::int64_t modeIndex = TestWorld::versusComputerMode)
        : inner(modeIndex)
    {
    }

    // Public so tests can read state the interfaces lack, such as cameraPresetIndex, and set state
    // directly without a journal entry.
    TestWorld inner;
    // Mutable so that const reads can note themselves; tests clear it to start from a known point.
    mutable std::vector<std::string> journal;
    // Runs at every noted call with the call's name.
    std::function<void(const std::string&)> probe;

    // VollaryWorldProtocol
    float elapsedSeconds() const override { return inner.elapsedSeconds(); }
    const VollaryVCamState& vcam() const override { return inner.vcam(); }
    // Hands out inner's own state, so a host's writes to it, such as a lens override, land in
    // inner.
    VollaryVCamState& vcam() override { return inner.vcam(); }
    VollaryCameraPose activeCamera() const override { return inner.activeCamera(); }
    VollaryEnvironmentPalette activeEnvironment() const override;
    float cameraTrauma() const override { return inner.cameraTrauma(); }
    glm::vec4 rippleOriginAndRadius() const override { return inner.rippleOriginAndRadius(); }
    float rippleAlpha() const override { return inner.rippleAlpha(); }
    bool showWaterPlane() const override { return inner.showWaterPlane(); }
    void step(float dt) override;
    void convergeCameraImmediately() override { inner.convergeCameraImmediately(); }
    void populateScene(VollarySceneBuilder& into, const VollaryMeshVault& vault) override
    {
        inner.populateScene(into, vault);
    }

    // VollaryPlayableGameWorld
    std::map<VollaryLanguage, std::string> gameDisplayTitle() const override;
    std::vector<VollaryLocalizedASCMetadata> ascMetadataCatalog() const override
    {
        return inner.ascMetadataCatalog();
    }
    std::vector<TrailerActCaption> trailerActCaptions() const override
    {
        return inner.trailerActCaptions();
    }
    std::uint64_t rngState() const override { return inner.rngState(); }
    void setRngState(std::uint64_t rngState) override { inner.setRngState(rngState); }
    std::vector<VollaryModePreset> modePresets() const override { return inner.modePresets(); }
    std::int64_t activeModeIndex() const override { return inner.activeModeIndex(); }
    std::vector<std::string> realmNames() const override { return inner.realmNames(); }
    std::int64_t activeRealmIndex() const override { return inner.activeRealmIndex(); }
    void setActiveRealmIndex(std::int64_t index) override { inner.setActiveRealmIndex(index); }
    float orbitYaw() const override { return inner.orbitYaw(); }
    void setOrbitYaw(float value) override { inner.setOrbitYaw(value); }
    float orbitPitch() const override { return inner.orbitPitch(); }
    void setOrbitPitch(float value) override { inner.setOrbitPitch(value); }
    float orbitDistance() const override { return inner.orbitDistance(); }
    void setOrbitDistance(float value) override { inner.setOrbitDistance(value); }
    std::vector<VollaryPlayerBadge> playerBadges() const override { return inner.playerBadges(); }
    std::int64_t activePlayerIndex() const override { return inner.activePlayerIndex(); }
    std::optional<std::string> winnerHeadlineName() const override
    {
        return inner.winnerHeadlineName();
    }
    std::string bannerHeadline() const override { return inner.bannerHeadline(); }
    std::string bannerSubline() const override { return inner.bannerSubline(); }
    std::string leftStatusHeadline() const override { return inner.leftStatusHeadline(); }
    std::string leftStatusSubline() const override { return inner.leftStatusSubline(); }
    std::string primaryActionTitle() const override { return inner.primaryActionTitle(); }
    std::string primaryActionSubtitle() const override { return inner.primaryActionSubtitle(); }
    bool canExecutePrimaryAction() const override { return inner.canExecutePrimaryAction(); }
    std::int64_t lastDieFaceDisplay() const override { return inner.lastDieFaceDisplay(); }
    std::vector<VollaryTacticalButton> tacticalButtons() const override
    {
        return inner.tacticalButtons();
    }
    std::int64_t soundCueCounter() const override;
    std::int64_t lastSoundCueKind() const override { return inner.lastSoundCueKind(); }
    void configureMode(std::int64_t index, std::optional<std::uint64_t> customSeed) override;
    void cycleCameraPreset() override;
    bool executeAction(std::int64_t actionID) override;
    bool applySharePlayPacket(const VollarySharePlayPacket& packet) override;
    void configureForPromoScenario(std::int64_t slotIndex) override
    {
        inner.configureForPromoScenario(slotIndex);
    }

    // VollaryMatchKeeping, beside the readings and operations above that it shares: the
    // session host's shared matches keep the world through it.
    std::shared_ptr<const VollaryMatchSnapshot> saveMatch() const override
    {
        return inner.saveMatch();
    }
    void restoreMatch(const VollaryMatchSnapshot& snapshot) override
    {
        inner.restoreMatch(snapshot);
    }
    void landDiceInFlight() override { inner.landDiceInFlight(); }
    bool actionThrowsDice(std::int64_t actionID) const override
    {
        return inner.actionThrowsDice(actionID);
    }
    std::string matchStateEncoding() const override { return inner.matchStateEncoding(); }

    // Gives soundCueCounter this much more than the rules' count.
    std::int64_t extraSoundEvents = 0;

private:
    void note(const std::string& call) const;
};
