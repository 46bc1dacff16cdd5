/*
 * Each override forwards to base, a pass-and-play TestWorld, except six readings: titles, presets,
 * active mode, camera, die face and status subline. Those return their scripted optional when it
 * is set and the base's reading otherwise. Tests set the public optionals between snapshots, and
 * resetting one to nullopt brings back the base's value. Every write, such as step, executeAction,
 * configureMode or the orbit setters, goes to base. A scripted reading therefore stays fixed while
 * the base world moves on. Because value_or is used, the base reading is still fetched even when a
 * scripted value replaces it.
 */
#pragma once

// A playable world that reads like the test world except where a test scripts a reading: the
// title map, the mode presets, the camera, the die face and the status subline. It lets the HUD
// tests reach readings the test world's rules never produce.

#include "TestWorld.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

class ScriptedHUDWorld final : public VollaryPlayableGameWorld {
public:
    // This is public so a test can start from base's own readings, as the lens test does with its
    // camera.
    TestWorld base{TestWorld::passAndPlayMode};

    // An engaged but empty map is returned as it is, not replaced by the base's titles.
    std::optional<std::map<VollaryLanguage, std::string>> scriptedTitles;
    std::optional<std::vector<VollaryModePreset>> scriptedPresets;
    // This is set independently of scriptedPresets, so it may name an id that no preset has.
    std::optional<std::int64_t> scriptedActiveModeIndex;
    std::optional<VollaryCameraPose> scriptedCamera;
    // No clamping is done here; any int64, including the extremes, reaches the snapshot unchanged.
    std::optional<std::int64_t> scriptedDieFace;
    std::optional<std::string> scriptedStatusSubline;

    float elapsedSeconds() const override { return base.elapsedSeconds(); }
    const VollaryVCamState& vcam() const override { return base.vcam(); }
    // The non-const overload returns base's own state, so edits through it land in base.
    VollaryVCamState& vcam() override { return base.vcam(); }
    VollaryCameraPose activeCamera() const override
    {
        // A scripted pose ignores later orbit changes, since those setters only reach base.
        return scriptedCamera.value_or(base.activeCamera());
    }
    VollaryEnvironmentPalette activeEnvironment() const override
    {
        return base.activeEnvironment();
    }
    float cameraTrauma() const override { return base.cameraTrauma(); }
    glm::vec4 rippleOriginAndRadius() const override { return base.rippleOriginAndRadius(); }
    float rippleAlpha() const override { return base.rippleAlpha(); }
    bool showWaterPlane() const override { return base.showWaterPlane(); }
    void step(float dt) override { base.step(dt); }
    void convergeCameraImmediately() override { base.convergeCameraImmediately(); }
    void populateScene(VollarySceneBuilder& into, const VollaryMeshVault& vault) override
    {
        base.populateScene(into, vault);
    }

    std::map<VollaryLanguage, std::string> gameDisplayTitle() const override
    {
        return scriptedTitles.value_or(base.gameDisplayTitle());
    }
    std::vector<VollaryLocalizedASCMetadata> ascMetadataCatalog() const override
    {
        return base.ascMetadataCatalog();
    }
    std::vector<TrailerActCaption> trailerActCaptions() const override
    {
        return base.trailerActCaptions();
    }
    std::uint64_t rngState() const override { return base.rngState(); }
    void setRngState(std::uint64_t rngState) override { base.setRngState(rngState); }
    std::vector<VollaryModePreset> modePresets() const override
    {
        // Scripted presets can be combined with base's active mode index, or with a scripted one.
        return scriptedPresets.value_or(base.modePresets());
    }
    std::int64_t activeModeIndex() const override
    {
        return scriptedActiveModeIndex.value_or(base.activeModeIndex());
    }
    std::vector<std::string> realmNames() const override { return base.realmNames(); }
    std::int64_t activeRealmIndex() const override { return base.activeRealmIndex(); }
    void setActiveRealmIndex(std::int64_t index) override { base.setActiveRealmIndex(index); }
    float orbitYaw() const override { return base.orbitYaw(); }
    void setOrbitYaw(float yaw) override { base.setOrbitYaw(yaw); }
    float orbitPitch() const override { return base.orbitPitch(); }
    void setOrbitPitch(float pitch) override { base.setOrbitPitch(pitch); }
    float orbitDistance() const override { return base.orbitDistance(); }
    void setOrbitDistance(float distance) override { base.setOrbitDistance(distance); }
    std::vector<VollaryPlayerBadge> playerBadges() const override { return base.playerBadges(); }
    std::int64_t activePlayerIndex() const override { return base.activePlayerIndex(); }
    std::optional<std::string> winnerHeadlineName() const override
    {
        return base.winnerHeadlineName();
    }
    std::string bannerHeadline() const override { return base.bannerHeadline(); }
    std::string bannerSubline() const override { return base.bannerSubline(); }
    std::string leftStatusHeadline() const override { return base.leftStatusHeadline(); }
    std::string leftStatusSubline() const override
    {
        // A scripted empty string is kept, because value_or falls back only when the optional is
        // disengaged.
        return scriptedStatusSubline.value_or(base.leftStatusSubline());
    }
    std::string primaryActionTitle() const override { return base.primaryActionTitle(); }
    std::string primaryActionSubtitle() const override { return base.primaryActionSubtitle(); }
    bool canExecutePrimaryAction() const override { return base.canExecutePrimaryAction(); }
    std::int64_t lastDieFaceDisplay() const override
    {
        return scriptedDieFace.value_or(base.lastDieFaceDisplay());
    }
    std::vector<VollaryTacticalButton> tacticalButtons() const override
    {
        return base.tacticalButtons();
    }
    std::int64_t soundCueCounter() const override { return base.soundCueCounter(); }
    std::int64_t lastSoundCueKind() const override { return base.lastSoundCueKind(); }
    void configureMode(std::int64_t index, std::optional<std::uint64_t> seed) override
    {
        base.configureMode(index, seed);
    }
    void cycleCameraPreset() override { base.cycleCameraPreset(); }
    // Actions advance base's match while every scripted reading stays as set.
    bool executeAction(std::int64_t actionID) override { return base.executeAction(actionID); }
    bool applySharePlayPacket(const VollarySharePlayPacket& packet) override
    {
        return base.applySharePlayPacket(packet);
    }
    void configureForPromoScenario(std::int64_t slotIndex) override
    {
        base.configureForPromoScenario(slotIndex);
    }
};
