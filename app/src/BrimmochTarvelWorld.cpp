// State of the table, the random generator, the set-up of a fresh match and the hand-over of
// the turn between the seats.

#include "app/BrimmochTarvelWorld.h"

#include "engine/world/MatchRandom.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

constexpr glm::vec3 cubeTint{0.96f, 0.92f, 0.82f};
constexpr glm::vec3 pyramidTint{0.32f, 0.36f, 0.48f};
constexpr int cameraSettleSteps = 60;
constexpr float cameraSettleSeconds = 0.1f;

} // namespace

BrimmochTarvelWorld::BrimmochTarvelWorld(std::int64_t modeIndex, std::uint64_t seed)
{
    configureMode(modeIndex, seed);
    for (int step = 0; step < cameraSettleSteps; ++step) {
        updateCamera(cameraSettleSeconds);
    }
}

std::uint64_t BrimmochTarvelWorld::nextRandom()
{
    return nextMatchRandom(m_rngState);
}

float BrimmochTarvelWorld::nextFloat01()
{
    return float(nextRandom() & 0xFFFFFF) / 16777216.0f;
}

void BrimmochTarvelWorld::addSoundEvent(std::int64_t kind)
{
    ++m_soundCueCounter;
    m_lastSoundCueKind = kind;
}

void BrimmochTarvelWorld::configureMode(std::int64_t index, std::optional<std::uint64_t> customSeed)
{
    // A throw still in the air lands first, under the rules of the match it belongs to: the
    // partner's table may have landed it already, and the face shown and the bounces carry over
    // into the new match.
    finishThrowInFlight();

    const std::int64_t lastMode = std::int64_t(modePresets().size()) - 1;
    const std::int64_t limited = std::min(index, lastMode);
    const std::int64_t mode = std::max<std::int64_t>(limited, 0);
    m_activeModeIndex = mode;

    // A seed of 0 would stop the generator for ever, so it keeps the state instead.
    if (customSeed && *customSeed != 0) {
        m_rngState = *customSeed;
    }

    m_turnNumber = 1;
    m_activePlayerIndex = 0;
    m_winnerSeatIndex.reset();
    m_isSeatHuman = limited == 3 ? std::array{true, false} : std::array{true, true};
    // The new match's first throw starts from no carried frame time.
    m_diceStepper.reset();

    switch (mode) {
    case 2:
        setUpMancala();
        break;
    case 1:
        setUpRoyalUr();
        break;
    default:
        setUpBackgammon(mode);
        break;
    }
}

void BrimmochTarvelWorld::setUpMancala()
{
    m_ruleset = BrimmochGameRuleset::mancala;
    m_activeRealmIndex = 2;
    m_mancalaPits = {4, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0};
    m_dice.clear();
    m_phase = TurnPhase::choosingMove;
    m_bannerHeadline = "Player 1 · River Jade — Choose a Pit to Sow!";
    m_bannerSubline = "Land Last Gem in Your Store for a Bonus Turn · Empty Pit Captures Opposite";
}

void BrimmochTarvelWorld::setUpRoyalUr()
{
    m_ruleset = BrimmochGameRuleset::royalUr;
    m_activeRealmIndex = 1;
    for (auto& pieces : m_urPieces) {
        pieces.fill(-1);
    }
    m_urPendingRoll.reset();
    m_dice.clear();
    for (const float x : {-3.0f, -1.0f, 1.0f, 3.0f}) {
        m_dice.emplace_back(glm::vec3(x, 0.52f, 6.6f), true, pyramidTint);
    }
    m_phase = TurnPhase::awaitingRollOrPit;
    m_bannerHeadline = "Player 1 · Gold — Cast the 4 Babylonian Pyramid Dice!";
    m_bannerSubline = "Royal Game of Ur (2600 BC) · Rosettes Grant Bonus Roll & Sanctuary";
}

void BrimmochTarvelWorld::setUpBackgammon(std::int64_t modeIndex)
{
    m_ruleset = BrimmochGameRuleset::backgammon;
    m_activeRealmIndex = modeIndex == 3 ? 3 : 0;
    m_bgPoints.fill(0);
    m_bgPoints[24] = 2;
    m_bgPoints[13] = 5;
    m_bgPoints[8] = 3;
    m_bgPoints[6] = 5;
    m_bgPoints[1] = -2;
    m_bgPoints[12] = -5;
    m_bgPoints[17] = -3;
    m_bgPoints[19] = -5;
    m_bgBar = {0, 0};
    m_bgBorneOff = {0, 0};
    m_bgRemainingDice.clear();
    m_bgDoublingCube = 1;
    m_dice.clear();
    m_dice.emplace_back(glm::vec3(-2.4f, 0.95f, 0.0f), false, cubeTint);
    m_dice.emplace_back(glm::vec3(-1.1f, 0.95f, 0.4f), false, cubeTint);
    m_phase = TurnPhase::awaitingRollOrPit;
    m_bannerHeadline = "Player 1 · Ivory — Roll Precision Backgammon Dice!";
    m_bannerSubline = "Pip Count 167 vs 167 · Doubles Play 4x · Bear Off All 15 Checkers";
}

void BrimmochTarvelWorld::endCurrentSeatTurn()
{
    const std::int64_t seat = m_activePlayerIndex;
    m_activePlayerIndex = 1 - seat;
    if (seat == 1) {
        ++m_turnNumber;
    }
    m_phase = m_ruleset == BrimmochGameRuleset::mancala ? TurnPhase::choosingMove
                                                        : TurnPhase::awaitingRollOrPit;
    m_bannerSubline =
        fmt::format("Player {}'s Turn · Turn {}", m_activePlayerIndex + 1, m_turnNumber);
}
