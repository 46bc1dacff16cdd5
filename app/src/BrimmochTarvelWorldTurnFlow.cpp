// The engine-facing behaviour of the table: the single action entry, the dice throw that draws
// from the random state, the frame step that flies the dice in fixed sub-steps and resolves
// them once they rest, and the replay of a partner's packet.

#include "app/BrimmochTarvelWorld.h"

#include "BracketedList.h"
#include "platform/core/FrameSubSteps.h"

#include <algorithm>
#include <fmt/format.h>
#include <numeric>
#include <type_traits>
#include <variant>

namespace {

constexpr platform::FrameSubSteps::StepBounds<float> stepBounds{0.0001f, 0.05f};
constexpr float traumaDecayPerSecond = 1.6f;
constexpr glm::vec2 trayHalfExtents{3.2f, 2.4f};

struct DiceTray {
    glm::vec3 center;
    float floorY;
};

constexpr DiceTray royalUrTray{{0, 0, 6.6f}, 0.05f};
constexpr DiceTray backgammonTray{{-2, 0, 0}, 0.48f};

} // namespace

bool BrimmochTarvelWorld::canExecutePrimaryAction() const
{
    return m_phase == TurnPhase::awaitingRollOrPit || m_phase == TurnPhase::choosingMove;
}

bool BrimmochTarvelWorld::actionThrowsDice(std::int64_t actionID) const
{
    if (m_winnerSeatIndex) {
        return false;
    }
    switch (m_ruleset) {
    case BrimmochGameRuleset::backgammon:
        return backgammonActionThrows(actionID);
    case BrimmochGameRuleset::royalUr:
        return m_phase == TurnPhase::awaitingRollOrPit;
    case BrimmochGameRuleset::mancala:
        return false;
    }
    return false;
}

std::size_t BrimmochTarvelWorld::optionCount() const
{
    const std::int64_t seat = m_activePlayerIndex;
    switch (m_ruleset) {
    case BrimmochGameRuleset::backgammon:
        return legalBackgammonSteps(seat).size();
    case BrimmochGameRuleset::royalUr:
        return m_urPendingRoll ? legalUrPieceMoves(seat, *m_urPendingRoll).size() : 0;
    case BrimmochGameRuleset::mancala:
        return legalMancalaPits(seat).size();
    }
    return 0;
}

bool BrimmochTarvelWorld::executeAction(std::int64_t actionID)
{
    if (m_winnerSeatIndex) {
        return false;
    }
    switch (m_ruleset) {
    case BrimmochGameRuleset::backgammon:
        return executeBackgammonAction(actionID);
    case BrimmochGameRuleset::royalUr:
        return executeRoyalUrAction(actionID);
    case BrimmochGameRuleset::mancala:
        return executeMancalaAction(actionID);
    }
    return false;
}

void BrimmochTarvelWorld::throwActiveRulesetDice()
{
    m_phase = TurnPhase::rollingDice;
    m_diceStepper.reset();

    const float count = float(m_dice.size());
    const float shiftX = m_ruleset == BrimmochGameRuleset::backgammon ? 2.0f : 0.0f;
    const float launchZ = m_ruleset == BrimmochGameRuleset::royalUr ? 6.6f : 0.0f;
    for (std::size_t index = 0; index < m_dice.size(); ++index) {
        VollaryDieBody& die = m_dice[index];
        const float i = float(index);
        die.isSettled = false;
        die.settleTimer = 0;
        die.position = {1.4f * i - 0.7f * (count - 1) - shiftX, 4 + 0.35f * i, launchZ};
        // Drawn one by one into named values: both tables must take the seven draws in this
        // order, and the order in which call arguments are evaluated is not fixed.
        const float r1 = nextFloat01();
        const float r2 = nextFloat01();
        const float r3 = nextFloat01();
        const float r4 = nextFloat01();
        const float r5 = nextFloat01();
        const float r6 = nextFloat01();
        const float r7 = nextFloat01();
        die.velocity = {(r1 - 0.5f) * 3, -4.4f, (r2 - 0.5f) * 2.4f};
        const float spinX = 14 * r3 + 7;
        const float spinY = 12 * r5 + 6;
        const float spinZ = 14 * r6 + 7;
        die.angularVelocity = {r4 < 0.5f ? -spinX : spinX, spinY, r7 < 0.5f ? -spinZ : spinZ};
    }

    addSoundEvent(0);
    m_bannerHeadline = fmt::format("Player {} Casts the Dice...", m_activePlayerIndex + 1);
}

bool BrimmochTarvelWorld::advanceDice(float dt)
{
    const DiceTray& tray = m_ruleset == BrimmochGameRuleset::royalUr ? royalUrTray : backgammonTray;
    return m_diceStepper.advance(m_dice, dt, tray.center, trayHalfExtents, tray.floorY,
                                 m_diceBounceCount);
}

void BrimmochTarvelWorld::step(float dt)
{
    // The camera's smoothing is only right in short steps, so a slow frame is flown as several
    // steps within the bound and the clock, the dice and the camera keep wall-clock pace.
    platform::FrameSubSteps::advance(dt, stepBounds, [this](float subStep) { stepOnce(subStep); });
}

void BrimmochTarvelWorld::stepOnce(float dt)
{
    m_elapsedSeconds += dt;
    m_cameraTrauma = std::max(m_cameraTrauma - traumaDecayPerSecond * dt, 0.0f);
    if (m_phase == TurnPhase::rollingDice && advanceDice(dt)) {
        resolveSettledDice();
    }
    updateCamera(dt);
}

void BrimmochTarvelWorld::finishThrowInFlight()
{
    // The stepper settles a throw by force once it reaches its limit, so this ends; a throw
    // with no die in the air steps nothing and is left as it is.
    for (std::int64_t subStep = 0;
         m_phase == TurnPhase::rollingDice && subStep <= DiceFixedStep::settleLimitSubSteps;
         ++subStep) {
        if (advanceDice(DiceFixedStep::subStepSeconds)) {
            resolveSettledDice();
        }
    }
}

void BrimmochTarvelWorld::resolveSettledDice()
{
    switch (m_ruleset) {
    case BrimmochGameRuleset::royalUr:
        resolveRoyalUrThrow();
        break;
    case BrimmochGameRuleset::backgammon:
        resolveBackgammonThrow();
        break;
    case BrimmochGameRuleset::mancala:
        break;
    }
}

void BrimmochTarvelWorld::resolveRoyalUrThrow()
{
    const std::int64_t seat = m_activePlayerIndex;
    const std::int64_t roll = std::accumulate(
        m_dice.begin(), m_dice.end(), std::int64_t(0),
        [](std::int64_t sum, const VollaryDieBody& die) { return sum + die.settledValue; });
    m_lastDieFaceDisplay = std::clamp<std::int64_t>(roll, 1, 6);
    if (roll == 0) {
        m_bannerHeadline = "Babylonian Dice Rolled 0 — Turn Passes!";
        m_urPendingRoll.reset();
        endCurrentSeatTurn();
        return;
    }
    if (legalUrPieceMoves(seat, roll).empty()) {
        m_bannerHeadline = fmt::format("Rolled {} — All Destinations Occupied!", roll);
        m_urPendingRoll.reset();
        endCurrentSeatTurn();
        return;
    }
    m_urPendingRoll = roll;
    m_phase = TurnPhase::choosingMove;
    m_bannerHeadline = fmt::format("Pyramid Dice Rolled {} — Advance a Royal Token!", roll);
}

void BrimmochTarvelWorld::resolveBackgammonThrow()
{
    if (m_dice.size() < 2) {
        return;
    }
    const std::int64_t seat = m_activePlayerIndex;
    const std::int64_t first = m_dice[0].settledValue;
    const std::int64_t second = m_dice[1].settledValue;
    m_lastDieFaceDisplay = std::max(first, second);
    if (first == second) {
        m_bgRemainingDice = {first, first, first, first};
    } else {
        m_bgRemainingDice = {first, second};
    }

    if (legalBackgammonSteps(seat).empty()) {
        m_bannerHeadline = fmt::format("Rolled [{}, {}] — Blocked by Rival Prime!", first, second);
        m_bgRemainingDice.clear();
        endCurrentSeatTurn();
        return;
    }
    m_phase = TurnPhase::choosingMove;
    if (first == second) {
        m_bannerHeadline =
            fmt::format("DOUBLES [{}-{}]! 4 Moves for Player {}!", first, first, seat + 1);
    } else {
        m_bannerHeadline = fmt::format("Rolled [{}, {}] — Choose Checker Move!", first, second);
    }
}

bool BrimmochTarvelWorld::applySharePlayPacket(const VollarySharePlayPacket& packet)
{
    return std::visit(
        [this](const auto& values) {
            using Values = std::decay_t<decltype(values)>;
            if constexpr (std::is_same_v<Values, VollarySharePlayPacket::MatchReset>) {
                // A partner's table has the same realms; an index outside them is no realm at
                // all, and the whole packet is dropped rather than a match started half-way.
                const auto realmCount = static_cast<std::int64_t>(realmNames().size());
                if (values.realmIndex < 0 || values.realmIndex >= realmCount) {
                    return false;
                }
                configureMode(values.modeIndex, values.seed);
                m_activeRealmIndex = values.realmIndex;
                return true;
            } else if constexpr (std::is_same_v<Values, VollarySharePlayPacket::GameAction>) {
                // The partner acted once its dice had come to rest; when ours are still in the
                // air they would land the same faces, so they land now, before the action. A
                // packet refused after that puts the match back: its dice keep flying.
                const std::shared_ptr<const VollaryMatchSnapshot> before = saveMatch();
                finishThrowInFlight();
                if (values.seatIndex == m_activePlayerIndex) {
                    m_rngState = values.rngStateBefore;
                    if (executeAction(values.actionID)) {
                        return true;
                    }
                }
                restoreMatch(*before);
                return false;
            } else {
                // The dice and state messages are the session's, not the world's.
                return false;
            }
        },
        packet.payload);
}
