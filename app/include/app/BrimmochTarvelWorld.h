#pragma once

// The one game object of the board-game box: the whole state of a table for backgammon with a
// doubling cube, the Royal Game of Ur and Kalah, its random generator, the match set-up, the
// rules and move scoring of the three games, the dice throws and turn flow, the camera rig
// with the realms' lighting, its texts, the scene it draws, the promotional set-ups and the
// vault spec of its meshes. The engine reaches it only through the two world protocols.
//
// Every random number of a match is one xorshift64* step on `rngState`, so two tables that
// start an action from the same state reach the same result; the dice fly in fixed 1/60 s
// sub-steps so that the frame times of a table do not change what they show.

#include "app/BackgammonStepOption.h"
#include "app/BrimmochGameRuleset.h"
#include "app/UrPieceMove.h"

#include "engine/render/vault/VollaryVaultSpec.h"
#include "engine/world/DiceFixedStep.h"
#include "engine/world/VollaryDieBody.h"
#include "engine/world/VollaryMatchKeeping.h"
#include "engine/world/VollaryPlayableGameWorld.h"

#include <array>
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BrimmochTarvelWorld final : public VollaryPlayableGameWorld, public VollaryMatchKeeping {
public:
    enum class TurnPhase { awaitingRollOrPit, rollingDice, choosingMove, finished };

    // The random state of a world before any seed is applied.
    static constexpr std::uint64_t initialRngState = 0xB5120262600;
    // Course steps of the Royal Game of Ur that are rosettes.
    static constexpr std::array<std::int64_t, 3> urRosetteSteps{3, 7, 13};
    // The backgammon action that raises the doubling cube while a roll is awaited.
    static constexpr std::int64_t doublingCubeActionID = 4;

    // A fresh match in that mode, the seed applied unless it is 0, the camera already settled.
    BrimmochTarvelWorld(std::int64_t modeIndex, std::uint64_t seed);

    // The meshes the game draws and where its vault lives; built once, on first use.
    static const VollaryVaultSpec& vaultSpec();

    // VollaryWorldProtocol
    float elapsedSeconds() const override { return m_elapsedSeconds; }
    const VollaryVCamState& vcam() const override { return m_vcam; }
    VollaryVCamState& vcam() override { return m_vcam; }
    VollaryCameraPose activeCamera() const override { return m_activeCamera; }
    VollaryEnvironmentPalette activeEnvironment() const override;
    float cameraTrauma() const override { return m_cameraTrauma; }
    glm::vec4 rippleOriginAndRadius() const override { return {0, 0, 0, -1}; }
    float rippleAlpha() const override { return 0; }
    bool showWaterPlane() const override { return false; }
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
    std::vector<std::string> realmNames() const override;
    std::int64_t activeRealmIndex() const override { return m_activeRealmIndex; }
    void setActiveRealmIndex(std::int64_t activeRealmIndex) override
    {
        m_activeRealmIndex = activeRealmIndex;
    }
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
    std::shared_ptr<const VollaryMatchSnapshot> saveMatch() const override;
    void restoreMatch(const VollaryMatchSnapshot& snapshot) override;
    void landDiceInFlight() override { finishThrowInFlight(); }
    bool actionThrowsDice(std::int64_t actionID) const override;
    std::string matchStateEncoding() const override;

    // Match state.
    BrimmochGameRuleset ruleset() const { return m_ruleset; }
    TurnPhase phase() const { return m_phase; }
    const std::array<bool, 2>& isSeatHuman() const { return m_isSeatHuman; }
    // Full turns; grows when seat 1 hands over to seat 0.
    std::int64_t turnNumber() const { return m_turnNumber; }
    std::optional<std::int64_t> winnerSeatIndex() const { return m_winnerSeatIndex; }
    std::int64_t cameraPresetIndex() const { return m_cameraPresetIndex; }

    // Backgammon: points 1 to 24 at their own index (index 0 is unused), positive counts are
    // seat 0's checkers, negative counts seat 1's.
    const std::array<std::int64_t, 25>& bgPoints() const { return m_bgPoints; }
    const std::array<std::int64_t, 2>& bgBar() const { return m_bgBar; }
    const std::array<std::int64_t, 2>& bgBorneOff() const { return m_bgBorneOff; }
    const std::vector<std::int64_t>& bgRemainingDice() const { return m_bgRemainingDice; }
    std::int64_t bgDoublingCube() const { return m_bgDoublingCube; }

    // Royal Game of Ur: per seat and piece, −1 waiting, 0 to 13 the course step, 14 borne off.
    const std::array<std::array<std::int64_t, 7>, 2>& urPieces() const { return m_urPieces; }
    std::optional<std::int64_t> urPendingRoll() const { return m_urPendingRoll; }

    // Kalah: pits 0–5 and store 6 are seat 0's, pits 7–12 and store 13 seat 1's.
    const std::array<std::int64_t, 14>& mancalaPits() const { return m_mancalaPits; }

    // The physical dice of the rule set; callers may also replace or edit them.
    const std::vector<VollaryDieBody>& dice() const { return m_dice; }
    std::vector<VollaryDieBody>& dice() { return m_dice; }
    std::int64_t diceBounceCount() const { return m_diceBounceCount; }

    // The generator: one xorshift64* step on rngState per call.
    std::uint64_t nextRandom();
    // The same step's output as a float in [0, 1) with 24 significant bits.
    float nextFloat01();

    // Hands the turn to the other seat.
    void endCurrentSeatTurn();
    // How many listed options the seat to move may choose from now (actions 1 to that count);
    // none while a throw is awaited or in the air.
    std::size_t optionCount() const;

    // Backgammon rules.
    std::int64_t backgammonPipCount(std::int64_t forSeat) const;
    bool canBearOffBackgammon(std::int64_t seat) const;
    // The legal single-die steps of the seat for the dice left to play, best first.
    std::vector<BackgammonStepOption> legalBackgammonSteps(std::int64_t forSeat) const;
    // Carries out one listed step for the seat.
    void applyBackgammonStep(const BackgammonStepOption& option, std::int64_t seat);

    // Royal Game of Ur rules.
    std::vector<UrPieceMove> legalUrPieceMoves(std::int64_t seat, std::int64_t roll) const;
    void applyUrMove(const UrPieceMove& move, std::int64_t seat);
    // Table position (x, z) of a seat's piece at a course step, waiting or borne off.
    static glm::vec2 urWorldXZ(std::int64_t seat, std::int64_t step);
    static bool isUrRosetteStep(std::int64_t step);

    // Kalah rules.
    // The seat's non-empty pits in increasing order.
    std::vector<std::int64_t> legalMancalaPits(std::int64_t forSeat) const;
    void sowMancalaPit(std::int64_t pit, std::int64_t seat);

    // One camera-rig step towards the shot the match asks for.
    void updateCamera(float dt);

    // The cabinet of each rule set with its current pieces, appended to the draw list.
    void populateBackgammonCabinet(VollarySceneBuilder& into) const;
    void populateBabylonianUrCabinet(VollarySceneBuilder& into) const;
    void populateRosewoodMancalaCabinet(VollarySceneBuilder& into) const;

    // One automatic turn, as the promotional set-ups play it: throw when a throw is awaited,
    // fly the dice to rest, then play the best-ranked moves while the same seat keeps the turn.
    void stepSimulatedPlaytestTurn();

private:
    friend struct WorldTestAccess;
    // A copy of the whole world, kept aside by saveMatch; worlds are not copied otherwise.
    class MatchSnapshot;
    BrimmochTarvelWorld(const BrimmochTarvelWorld&) = default;
    BrimmochTarvelWorld& operator=(const BrimmochTarvelWorld&) = default;

    struct DesiredShot {
        glm::vec3 eye;
        glm::vec3 target;
        float focalLengthMm;
        float fStop;
        const char* label;
    };

    void addSoundEvent(std::int64_t kind);
    void setUpBackgammon(std::int64_t modeIndex);
    void setUpRoyalUr();
    void setUpMancala();

    bool backgammonActionThrows(std::int64_t actionID) const;
    bool executeBackgammonAction(std::int64_t actionID);
    bool executeRoyalUrAction(std::int64_t actionID);
    bool executeMancalaAction(std::int64_t actionID);
    void raiseDoublingCube();
    std::int64_t bestMancalaPit(std::int64_t seat, const std::vector<std::int64_t>& pits) const;
    void winBackgammon(std::int64_t seat);

    void throwActiveRulesetDice();
    void resolveSettledDice();
    void resolveRoyalUrThrow();
    void resolveBackgammonThrow();
    // Flies a throw that is still in the air to rest at once, in the same fixed sub-steps the
    // frames would have taken, and resolves it.
    void finishThrowInFlight();
    bool advanceDice(float dt);
    // One world step of `dt` seconds within the step bounds: clock, trauma, dice and camera.
    void stepOnce(float dt);

    DesiredShot desiredShot() const;
    // A preset's shot over the table's centre, before the rule set frames it.
    DesiredShot presetShot(std::int64_t preset) const;

    BrimmochGameRuleset m_ruleset = BrimmochGameRuleset::backgammon;
    std::uint64_t m_rngState = initialRngState;
    std::int64_t m_activeModeIndex = 0;
    std::int64_t m_activeRealmIndex = 0;
    float m_orbitYaw = 0;
    float m_orbitPitch = 0.86f;
    float m_orbitDistance = 20.5f;
    float m_elapsedSeconds = 0;
    VollaryVCamState m_vcam;
    VollaryCameraPose m_activeCamera{.shotLabel = "35mm Heirloom Salon",
                                     .eye = {0, 15.5f, 13.5f},
                                     .target = {0, 0.5f, 0},
                                     .up = {0, 1, 0},
                                     .focalLengthMm = 35,
                                     .fStop = 2.2f,
                                     .focusDistanceM = 18,
                                     .rollDeg = 0};
    float m_cameraTrauma = 0;
    std::int64_t m_activePlayerIndex = 0;
    std::array<bool, 2> m_isSeatHuman{true, true};
    std::int64_t m_turnNumber = 1;
    std::optional<std::int64_t> m_winnerSeatIndex;
    std::array<std::int64_t, 25> m_bgPoints{};
    std::array<std::int64_t, 2> m_bgBar{0, 0};
    std::array<std::int64_t, 2> m_bgBorneOff{0, 0};
    std::vector<std::int64_t> m_bgRemainingDice;
    std::int64_t m_bgDoublingCube = 1;
    std::array<std::array<std::int64_t, 7>, 2> m_urPieces{
        {{-1, -1, -1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1, -1, -1}}};
    std::optional<std::int64_t> m_urPendingRoll;
    std::array<std::int64_t, 14> m_mancalaPits{4, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0};
    TurnPhase m_phase = TurnPhase::awaitingRollOrPit;
    std::vector<VollaryDieBody> m_dice;
    std::int64_t m_diceBounceCount = 0;
    std::int64_t m_lastDieFaceDisplay = 6;
    std::string m_bannerHeadline = "Player 1 · Ivory — Roll Precision Dice!";
    std::string m_bannerSubline = "Royal Backgammon · Bear Off All 15 Checkers to Claim Victory";
    std::int64_t m_soundCueCounter = 0;
    std::int64_t m_lastSoundCueKind = 0;
    std::int64_t m_cameraPresetIndex = 0;
    // Carries frame time between the fixed dice sub-steps of the throw in the air.
    DiceFixedStep m_diceStepper;
};
