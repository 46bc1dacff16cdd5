/*
 * Implements a small two-seat dice race that engine tests use as a deterministic world.
 * executeAction draws from the shared random state and adds to the active seat's score. It then
 * calls finishAcceptedAction, which counts the action and either passes the turn or declares a
 * winner; the HUD accessors, populateScene and matchStateEncoding only read that state.
 * Shared-play packets replay an action by first restoring the sender's random state. restoreMatch
 * copies back a whole saved world but keeps the current camera and realm, and realmSlot folds
 * realm indices of any value onto the name list and the two palettes.
 */
#include "TestWorld.h"

#include "engine/world/MatchRandom.h"

#include "platform/core/FrameSubSteps.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <variant>

namespace {

// Chosen by realm slot modulo two; the second palette is also the one that turns on the water
// plane.
constexpr std::array<VollaryEnvironmentPalette, 2> realmPalettes{{
    {.sunDirection = {0.4f, 0.8f, 0.3f},
     .sunRadiance = {3.2f, 3.0f, 2.7f},
     .skyZenith = {0.25f, 0.45f, 0.85f},
     .skyHorizon = {0.7f, 0.8f, 0.9f},
     .waterDeepTint = {0.05f, 0.2f, 0.3f},
     .tableInnerTint = {0.2f, 0.45f, 0.25f},
     .tableOuterTint = {0.45f, 0.3f, 0.2f},
     .waterLevelY = -0.4f,
     .starlightFactor = 0,
     .lavaFactor = 0,
     .exposure = 1,
     .godRayStrength = 0.3f,
     .mistDensity = 0.01f},
    {.sunDirection = {-0.3f, 0.5f, -0.6f},
     .sunRadiance = {0.5f, 0.6f, 0.9f},
     .skyZenith = {0.02f, 0.03f, 0.08f},
     .skyHorizon = {0.1f, 0.12f, 0.2f},
     .waterDeepTint = {0.02f, 0.05f, 0.1f},
     .tableInnerTint = {0.15f, 0.2f, 0.3f},
     .tableOuterTint = {0.25f, 0.2f, 0.18f},
     .waterLevelY = -0.2f,
     .starlightFactor = 0.8f,
     .lavaFactor = 0,
     .exposure = 1.4f,
     .godRayStrength = 0.1f,
     .mistDensity = 0.03f},
}};

// Indexed by seat: red for seat 0 and blue for seat 1, matching the badge labels.
constexpr glm::vec3 seatAccents[2]{{0.9f, 0.3f, 0.25f}, {0.25f, 0.45f, 0.9f}};
constexpr float handheldWobble = 0.02f;
// A fixed seed for the promo scenario, so its rolls come out the same every time.
constexpr std::uint64_t promoSeed = 0x9805'0000'0000'0001;

// Seats are zero-based internally, so seat 0 is shown as "Player 1".
std::string seatName(std::int64_t seat)
{
    return "Player " + std::to_string(seat + 1);
}

// A realm index from any source (a peer's packet included) mapped onto the listed realms.
std::size_t realmSlot(std::int64_t realmIndex, std::size_t realmCount)
{
    const auto count = static_cast<std::int64_t>(std::max<std::size_t>(realmCount, 1));
    // The second modulo folds negatives into range: realmIndex -1 with 3 realms gives -1 % 3 = -1,
    // then (-1 + 3) % 3 = 2. An empty list counts as one realm, so every index maps to slot 0.
    return static_cast<std::size_t>(((realmIndex % count) + count) % count);
}

} // namespace

// configureMode keeps the current random state when seed is 0. The camera then gets one
// full-second smoothing step with no wobble before any call to step.
TestWorld::TestWorld(std::int64_t modeIndex, std::uint64_t seed)
{
    configureMode(modeIndex, seed);
    convergeCameraImmediately();
}

std::uint64_t TestWorld::nextRandom()
{
    return nextMatchRandom(m_rngState);
}

VollaryEnvironmentPalette TestWorld::activeEnvironment() const
{
    // Slot first, then modulo two: with five realm names, index 3 gives slot 3 and palette 1.
    return realmPalettes[realmSlot(m_activeRealmIndex, m_realmNames.size()) % realmPalettes.size()];
}

bool TestWorld::showWaterPlane() const
{
    return realmSlot(m_activeRealmIndex, m_realmNames.size()) % realmPalettes.size() == 1;
}

void TestWorld::step(float dt)
{
    // Each sub-step advances the clock before moving the camera, so moveCamera sees the updated
    // elapsed time. Trauma decays at 1.6 per second and stops at zero, so the 0.6 set by a leap is
    // gone after 0.375 s.
    platform::FrameSubSteps::advance(dt, {0.0001f, 0.05f}, [this](float subStep) {
        m_elapsedSeconds += subStep;
        m_cameraTrauma = std::max(m_cameraTrauma - 1.6f * subStep, 0.0f);
        moveCamera(subStep, handheldWobble);
    });
}

void TestWorld::convergeCameraImmediately()
{
    moveCamera(1, 0);
}

TestWorld::ShotRequest TestWorld::requestedShot() const
{
    const glm::vec3 tableCentre{0, 0.5f, 0};
    // Preset 1 is a fixed side view; cycleCameraPreset only alternates 0 and 1, and 0 uses the
    // orbit.
    if (m_cameraPresetIndex == 1) {
        return {{14, 6, 0}, tableCentre, 50, "Test Side"};
    }
    // The direction is spherical from yaw and pitch: yaw 0 and pitch 0 give (0, 0, 1), which puts
    // the eye m_orbitDistance along +z from the table centre.
    const glm::vec3 direction{std::sin(m_orbitYaw) * std::cos(m_orbitPitch), std::sin(m_orbitPitch),
                              std::cos(m_orbitYaw) * std::cos(m_orbitPitch)};
    return {tableCentre + m_orbitDistance * direction, tableCentre, 35, "Test Orbit"};
}

void TestWorld::moveCamera(float dt, float handheldAmt)
{
    const ShotRequest shot = requestedShot();
    m_camera =
        VollaryCameraPose::smoothStepCamera(m_camera, shot.eye, shot.target, shot.focalMm, 2.2f, 0,
                                            shot.label, m_vcam, m_elapsedSeconds, handheldAmt, dt);
}

void TestWorld::populateScene(VollarySceneBuilder& into,
                              [[maybe_unused]] const VollaryMeshVault& vault)
{
    into.push("TestBoard", VollarySceneBuilder::trs({0, 0, 0}, 0, {8, 0.2f, 8}),
              {0.55f, 0.4f, 0.3f}, -1, 0, 0, 0, 0.2f, 2, 1, 1, 0.1f);
    for (std::int64_t seat = 0; seat < 2; ++seat) {
        // Each point moves a seat's cube 0.5 along x, capped at 14 points, so positions run from
        // -3.5 to 3.5. Seat 0 sits at z -1.5 and seat 1 at z 1.5.
        const float progress = 0.5f * float(std::min<std::int64_t>(m_seatScores[seat], 14));
        const glm::vec3 position{-3.5f + progress, 0.5f, seat == 0 ? -1.5f : 1.5f};
        const float emissiveBoost = seat == m_activePlayerIndex ? 0.15f : 0.0f;
        into.push("TestCube", VollarySceneBuilder::trs(position, 0, {0.6f, 0.6f, 0.6f}),
                  seatAccents[seat], -1, 0, 0, emissiveBoost, 0.7f, 3, 1.2f, 0.9f, 0.15f);
    }
    // The die cube turns by 0.5 radians per face of the last roll, so each result shows at a
    // different angle.
    into.push("TestCube",
              VollarySceneBuilder::trs({0, 0.5f, 0}, 0.5f * float(m_lastDieFaceDisplay),
                                       {0.4f, 0.4f, 0.4f}),
              {0.96f, 0.92f, 0.82f}, -1, 0, 0, 0, 0.15f, 3, 1.2f, 0.9f, 0.15f);
    into.addPointLight({0, 4, 0}, 12, {1, 0.8f, 0.6f}, 2);
    for (const PointLight& light : morePointLights) {
        into.addPointLight(light.position, light.radius, light.color, light.intensity);
    }
}

std::map<VollaryLanguage, std::string> TestWorld::gameDisplayTitle() const
{
    return {
        {VollaryLanguage::english, "Test Table"},
        {VollaryLanguage::spanish, "Mesa de Prueba"},
        {VollaryLanguage::hindi, "परीक्षण मेज़"},
        {VollaryLanguage::portuguese, "Mesa de Teste"},
    };
}

std::vector<VollaryLocalizedASCMetadata> TestWorld::ascMetadataCatalog() const
{
    return {
        {"en-US", "Test Table", "A table for tests", "test,table", "Roll and leap.",
         "A small deterministic world for engine tests."},
        {"es-MX", "Mesa de Prueba", "Una mesa para pruebas", "prueba,mesa", "Tira y salta.",
         "Un mundo pequeño y determinista para las pruebas del motor."},
    };
}

std::vector<TrailerActCaption> TestWorld::trailerActCaptions() const
{
    return {{"Roll the Die", "Every roll comes from the shared random state", std::nullopt},
            {"Win the Race", "The higher score after six actions wins", std::nullopt}};
}

std::vector<VollaryModePreset> TestWorld::modePresets() const
{
    // configureMode clamps into this list and indexes it by m_activeModeIndex, and isSeatHuman
    // compares that same index with versusComputerMode.
    return {
        {versusComputerMode, "vs CPU", "Test Match vs Computer",
         "Seat 2 is played by the computer"},
        {passAndPlayMode, "Pass & Play", "Test Match Pass and Play",
         "Both seats take turns on this table"},
    };
}

void TestWorld::setActiveRealmIndex(std::int64_t activeRealmIndex)
{
    // Stored as given, even if negative or past the end; readers fold it through realmSlot.
    m_activeRealmIndex = activeRealmIndex;
}

bool TestWorld::isSeatHuman(std::int64_t seat) const
{
    return !(seat == 1 && m_activeModeIndex == versusComputerMode);
}

std::vector<VollaryPlayerBadge> TestWorld::playerBadges() const
{
    std::vector<VollaryPlayerBadge> badges;
    for (std::int64_t seat = 0; seat < 2; ++seat) {
        badges.push_back({seat, seatName(seat) + (seat == 0 ? " · Red" : " · Blue"),
                          "Score " + std::to_string(m_seatScores[seat]), seatAccents[seat],
                          isSeatHuman(seat)});
    }
    return badges;
}

std::optional<std::string> TestWorld::winnerHeadlineName() const
{
    if (!m_winnerSeatIndex) {
        return std::nullopt;
    }
    return seatName(*m_winnerSeatIndex) + " Wins!";
}

std::string TestWorld::leftStatusHeadline() const
{
    return "Action " + std::to_string(m_acceptedActionCount) + " of " +
           std::to_string(actionsPerMatch);
}

std::string TestWorld::leftStatusSubline() const
{
    if (m_realmNames.empty()) {
        return {};
    }
    // The empty check above matters because realmSlot returns 0 even for an empty list.
    return m_realmNames[realmSlot(m_activeRealmIndex, m_realmNames.size())];
}

std::string TestWorld::primaryActionTitle() const
{
    return m_winnerSeatIndex ? "Match Over" : "Roll the Die";
}

std::string TestWorld::primaryActionSubtitle() const
{
    return m_winnerSeatIndex ? "Choose a mode to play again"
                             : seatName(m_activePlayerIndex) + " to move";
}

bool TestWorld::canExecutePrimaryAction() const
{
    // A forced value overrides the rule; otherwise the action is open until a winner exists.
    return m_forcedPrimaryActionAvailability.value_or(!m_winnerSeatIndex.has_value());
}

std::vector<VollaryTacticalButton> TestWorld::tacticalButtons() const
{
    // Once the match is won no buttons are offered, and executeAction refuses all actions too.
    if (m_winnerSeatIndex) {
        return {};
    }
    return {
        {stepOneAction, "Step One", "+1", true, false},
        {leapAction, "Leap", "+1 to +3", true, true},
        {disabledAction, "Hold", "Not available", false, false},
    };
}

void TestWorld::configureMode(std::int64_t index, std::optional<std::uint64_t> customSeed)
{
    // The index is clamped onto the presets: with two presets, 7 becomes 1 and -3 becomes 0.
    const auto lastMode = static_cast<std::int64_t>(modePresets().size()) - 1;
    m_activeModeIndex = std::clamp<std::int64_t>(index, 0, lastMode);
    // A missing or zero seed leaves the random state where it was, so the next match continues the
    // same sequence.
    if (customSeed && *customSeed != 0) {
        m_rngState = *customSeed;
    }
    // Only match state is reset; the realm, camera, displayed die face and sound counters carry
    // over.
    m_activePlayerIndex = 0;
    m_seatScores = {0, 0};
    m_acceptedActionCount = 0;
    m_winnerSeatIndex.reset();
    m_bannerHeadline = "Test Match · " + modePresets()[m_activeModeIndex].fullTitle;
    m_bannerSubline = seatName(0) + "'s Turn";
}

void TestWorld::cycleCameraPreset()
{
    m_cameraPresetIndex = (m_cameraPresetIndex + 1) % 2;
}

void TestWorld::addSoundEvent(std::int64_t kind)
{
    ++m_soundCueCounter;
    m_lastSoundCueKind = kind;
}

bool TestWorld::executeAction(std::int64_t actionID)
{
    // A finished match changes nothing, not even the random state.
    if (m_winnerSeatIndex) {
        return false;
    }
    const std::int64_t seat = m_activePlayerIndex;
    // Action 0 is the die roll: 1 + r % 6 gives 1 to 6, and the leap's 1 + r % 3 below gives 1 to
    // 3.
    if (actionID == 0) {
        const auto face = static_cast<std::int64_t>(1 + nextRandom() % 6);
        m_seatScores[seat] += face;
        m_lastDieFaceDisplay = face;
        m_bannerHeadline = seatName(seat) + " Rolled " + std::to_string(face);
        addSoundEvent(0);
    } else if (actionID == stepOneAction) {
        m_seatScores[seat] += 1;
        m_bannerHeadline = seatName(seat) + " Steps One";
        addSoundEvent(1);
    } else if (actionID == leapAction) {
        const auto leap = static_cast<std::int64_t>(1 + nextRandom() % 3);
        m_seatScores[seat] += leap;
        // A leap also shakes the camera, and step() decays this back to zero.
        m_cameraTrauma = 0.6f;
        m_bannerHeadline = seatName(seat) + " Leaps " + std::to_string(leap);
        addSoundEvent(3);
    } else {
        // The disabled button and every action that is not listed.
        return false;
    }
    finishAcceptedAction(seat);
    return true;
}

void TestWorld::finishAcceptedAction(std::int64_t seat)
{
    ++m_acceptedActionCount;
    // The limit counts actions by both seats together. A tie goes to seat 0, because seat 1 must
    // score strictly more. The turn is not handed over on the final action.
    if (m_acceptedActionCount >= actionsPerMatch) {
        m_winnerSeatIndex = m_seatScores[1] > m_seatScores[0] ? 1 : 0;
        m_bannerHeadline = seatName(*m_winnerSeatIndex) + " Wins the Test Match!";
        addSoundEvent(2);
        return;
    }
    m_activePlayerIndex = 1 - seat;
    m_bannerSubline = seatName(m_activePlayerIndex) + "'s Turn";
}

bool TestWorld::applySharePlayPacket(const VollarySharePlayPacket& packet)
{
    return std::visit(
        [this](const auto& values) {
            using Case = std::decay_t<decltype(values)>;
            if constexpr (std::is_same_v<Case, VollarySharePlayPacket::MatchReset>) {
                // A reset may carry any mode index and seed; configureMode clamps the index and
                // ignores a zero seed.
                configureMode(values.modeIndex, values.seed);
                m_activeRealmIndex = values.realmIndex;
                return true;
            } else if constexpr (std::is_same_v<Case, VollarySharePlayPacket::GameAction>) {
                // The packet's turn number is not consulted; the seat and the restored random
                // state are what make the replay land on the sender's result.
                if (values.seatIndex != m_activePlayerIndex) {
                    return false;
                }
                // The result is executeAction's, so a replay is still refused once the match is
                // won or for an unlisted ID. The restored random state stays in place either way.
                m_rngState = values.rngStateBefore;
                return executeAction(values.actionID);
            } else {
                // The dice and state messages are the session's, not the world's.
                return false;
            }
        },
        packet.payload);
}

void TestWorld::configureForPromoScenario(std::int64_t slotIndex)
{
    configureMode(passAndPlayMode, promoSeed);
    // At most actionsPerMatch - 1 rolls are made, so finishAcceptedAction never declares a winner
    // and the scenario stays mid-match. The rolls alternate seats, starting with Player 1.
    const std::int64_t rolls = std::clamp<std::int64_t>(slotIndex, 0, actionsPerMatch - 1);
    for (std::int64_t roll = 0; roll < rolls; ++roll) {
        executeAction(0);
    }
}

// Holds a full copy of the world as it was when saved.
class TestWorld::MatchSnapshot final : public VollaryMatchSnapshot {
public:
    explicit MatchSnapshot(const TestWorld& world)
        : world(world)
    {
    }
    const TestWorld world;
};

std::shared_ptr<const VollaryMatchSnapshot> TestWorld::saveMatch() const
{
    return std::make_shared<MatchSnapshot>(*this);
}

void TestWorld::restoreMatch(const VollaryMatchSnapshot& snapshot)
{
    const auto* saved = dynamic_cast<const MatchSnapshot*>(&snapshot);
    if (saved == nullptr) {
        return;
    }
    // Camera, orbit and realm are saved before the copy and put back after it, so a restore
    // rewinds the match but not the view or the scenery.
    const VollaryVCamState vcam = m_vcam;
    const VollaryCameraPose camera = m_camera;
    const std::array<float, 3> orbit{m_orbitYaw, m_orbitPitch, m_orbitDistance};
    const std::int64_t realm = m_activeRealmIndex;
    *this = saved->world;
    m_vcam = vcam;
    m_camera = camera;
    m_orbitYaw = orbit[0];
    m_orbitPitch = orbit[1];
    m_orbitDistance = orbit[2];
    m_activeRealmIndex = realm;
}

bool TestWorld::actionThrowsDice(std::int64_t actionID) const
{
    // Only the roll and the leap draw random numbers, and nothing is thrown once the match is won.
    return !m_winnerSeatIndex && (actionID == 0 || actionID == leapAction);
}

std::string TestWorld::matchStateEncoding() const
{
    // Space-separated fields: mode, random state, active player, both scores, accepted count, and
    // the winner, or -1 when there is none.
    return std::to_string(m_activeModeIndex) + " " + std::to_string(m_rngState) + " " +
           std::to_string(m_activePlayerIndex) + " " + std::to_string(m_seatScores[0]) + " " +
           std::to_string(m_seatScores[1]) + " " + std::to_string(m_acceptedActionCount) + " " +
           std::to_string(m_winnerSeatIndex.value_or(-1));
}
