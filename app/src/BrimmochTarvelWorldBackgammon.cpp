// Backgammon: legal single-die steps and their ranking, carrying a step out, bearing off, the
// pip count and the doubling cube. One die is played per action; the ranking is the whole of
// the computer seat's judgement.

#include "app/BrimmochTarvelWorld.h"

#include "BracketedList.h"
#include "OptionChoice.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

// A seat wins the moment its borne-off count reaches this number.
constexpr std::int64_t checkersPerSeat = 15;
// The cube is raised only while it is below this value, so it goes 1, 2, 4, 8; once it reaches 8,
// the doubling action throws the dice like any other action.
constexpr std::int64_t highestCubeValue = 8;

// The seat's bar and the position past its last point.
constexpr std::int64_t barPoint(std::int64_t seat)
{
    // Seat 0 moves from 24 down to 1, so its bar sits one past 24 at 25. Seat 1 moves upward, so
    // its bar is 0.
    return seat == 0 ? 25 : 0;
}

constexpr std::int64_t borneOffPoint(std::int64_t seat)
{
    return seat == 0 ? 0 : 25;
}

// Checkers of `seat` on a point count, whose sign tells the owner.
constexpr std::int64_t checkersOf(std::int64_t seat, std::int64_t count)
{
    // The sign of the count tells the owner. For example, a count of -3 gives 3 for seat 1 and 0
    // for seat 0.
    return seat == 0 ? std::max<std::int64_t>(count, 0) : std::max<std::int64_t>(-count, 0);
}

// This lists each die value once, highest first. Doubles [4, 4, 4, 4] become [4], and [3, 5]
// becomes [5, 3].
std::vector<std::int64_t> distinctDiceDescending(std::vector<std::int64_t> dice)
{
    std::sort(dice.begin(), dice.end(), std::greater<>());
    dice.erase(std::unique(dice.begin(), dice.end()), dice.end());
    return dice;
}

void orderBestFirst(std::vector<BackgammonStepOption>& steps)
{
    // The sort is stable, so steps with equal scores keep the order in which they were generated:
    // ascending source point, then higher die first.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const BackgammonStepOption& a, const BackgammonStepOption& b) {
                         return a.score > b.score;
                     });
}

} // namespace

std::int64_t BrimmochTarvelWorld::backgammonPipCount(std::int64_t forSeat) const
{
    // Each checker on the bar counts 25 pips. A checker of seat 0 on point p counts p pips, and
    // one of seat 1 counts 25 − p. At the start position this gives 24·2 + 13·5 + 8·3 + 6·5 = 167.
    std::int64_t pips = m_bgBar[forSeat] * 25;
    for (std::int64_t point = 1; point <= 24; ++point) {
        const std::int64_t count = m_bgPoints[point];
        if (forSeat == 0 && count > 0) {
            pips += point * count;
        } else if (forSeat == 1 && count < 0) {
            pips += (25 - point) * -count;
        }
    }
    return pips;
}

bool BrimmochTarvelWorld::canBearOffBackgammon(std::int64_t seat) const
{
    // Any checker still on the bar forbids bearing off.
    if (m_bgBar[seat] != 0) {
        return false;
    }
    // These are the points outside the seat's home quarter: home is 1–6 for seat 0 and 19–24 for
    // seat 1.
    const std::int64_t firstOutside = seat == 0 ? 7 : 1;
    const std::int64_t lastOutside = seat == 0 ? 24 : 18;
    for (std::int64_t point = firstOutside; point <= lastOutside; ++point) {
        if (checkersOf(seat, m_bgPoints[point]) > 0) {
            return false;
        }
    }
    return true;
}

std::vector<BackgammonStepOption>
BrimmochTarvelWorld::legalBackgammonSteps(std::int64_t forSeat) const
{
    const std::int64_t seat = forSeat;
    const std::int64_t other = 1 - seat;
    const std::vector<std::int64_t> dice = distinctDiceDescending(m_bgRemainingDice);
    std::vector<BackgammonStepOption> steps;
    if (dice.empty()) {
        return steps;
    }

    const auto onBoard = [](std::int64_t point) {
        return point >= 1 && point <= 24;
    };

    // While the seat has a checker on the bar, only entering steps are listed. With a 3, seat 0
    // enters at point 22 and seat 1 at point 3.
    if (m_bgBar[seat] > 0) {
        for (const std::int64_t die : dice) {
            const std::int64_t target = seat == 0 ? 25 - die : die;
            if (!onBoard(target)) {
                continue;
            }
            const std::int64_t rivals = checkersOf(other, m_bgPoints[target]);
            // A point held by two or more of the other seat's checkers is blocked.
            if (rivals >= 2) {
                continue;
            }
            const bool hits = rivals == 1;
            // Entering steps score 65 when they hit a blot and 40 otherwise. Since only entering
            // steps are listed here, these scores are compared only with each other.
            steps.push_back({.fromPoint = barPoint(seat),
                             .toPoint = target,
                             .dieUsed = die,
                             .hitsBlot = hits,
                             .score = hits ? 65 : 40});
        }
        orderBestFirst(steps);
        return steps;
    }

    const bool mayBearOff = canBearOffBackgammon(seat);
    // A checker farther from bearing off than `point` within the seat's home quarter.
    const auto hasFartherHomeChecker = [&](std::int64_t point) {
        const std::int64_t first = seat == 0 ? point + 1 : 19;
        const std::int64_t last = seat == 0 ? 6 : point - 1;
        for (std::int64_t other = first; other <= last; ++other) {
            if (checkersOf(seat, m_bgPoints[other]) > 0) {
                return true;
            }
        }
        return false;
    };

    for (std::int64_t point = 1; point <= 24; ++point) {
        const std::int64_t own = checkersOf(seat, m_bgPoints[point]);
        if (own == 0) {
            continue;
        }
        for (const std::int64_t die : dice) {
            const std::int64_t target = seat == 0 ? point - die : point + die;
            if (onBoard(target)) {
                const std::int64_t rivals = checkersOf(other, m_bgPoints[target]);
                if (rivals >= 2) {
                    continue;
                }
                const bool hits = rivals == 1;
                // If the target holds exactly one own checker, landing there makes a point of two.
                const bool makesPoint = checkersOf(seat, m_bgPoints[target]) == 1;
                // If the source point holds exactly two checkers, moving one leaves a lone checker
                // behind.
                const bool breaksPoint = own == 2;
                // The step moves a checker out of the other seat's home quarter.
                const bool leavesFarQuarter = seat == 0 ? point >= 19 : point <= 6;
                // For example, seat 0 playing a 5 from point 13 to point 8, which already holds 3
                // of its own, scores 10: no hit, no point made and no point broken.
                std::int64_t score = 2 * die;
                score += hits ? 28 : 0;
                score += makesPoint ? 18 : 0;
                score -= breaksPoint ? 8 : 0;
                score += leavesFarQuarter ? 6 : 0;
                steps.push_back({.fromPoint = point,
                                 .toPoint = target,
                                 .dieUsed = die,
                                 .hitsBlot = hits,
                                 .score = score});
                continue;
            }
            // A target past the board is only allowed as a bear-off.
            if (!mayBearOff) {
                continue;
            }
            // A bear-off is exact when the die carries the checker exactly off, e.g. seat 0 on
            // point 3 with a 3. A larger die, such as a 5 from point 2, bears off only if no own
            // checker sits on points 3–6.
            const bool exact = target == borneOffPoint(seat);
            if (!exact && hasFartherHomeChecker(point)) {
                continue;
            }
            // Bear-offs score the die value plus 55, so a 4 scores 59.
            steps.push_back({.fromPoint = point,
                             .toPoint = borneOffPoint(seat),
                             .dieUsed = die,
                             .hitsBlot = false,
                             .score = die + 55});
        }
    }
    orderBestFirst(steps);
    return steps;
}

void BrimmochTarvelWorld::applyBackgammonStep(const BackgammonStepOption& option, std::int64_t seat)
{
    const std::int64_t direction = seat == 0 ? 1 : -1;
    // Either edge value counts as the bar, because a step never starts from the seat's own
    // borne-off position.
    const bool fromBar = option.fromPoint == 0 || option.fromPoint == 25;
    const bool bearsOff = option.toPoint == 0 || option.toPoint == 25;

    if (fromBar) {
        --m_bgBar[seat];
    } else {
        m_bgPoints[option.fromPoint] -= direction;
    }

    if (bearsOff) {
        ++m_bgBorneOff[seat];
    } else {
        if (option.hitsBlot) {
            // Clearing the point removes the lone rival checker before the mover's checker is
            // added. For seat 0, a count of -1 becomes 0 and then 1.
            m_bgPoints[option.toPoint] = 0;
            ++m_bgBar[1 - seat];
            m_cameraTrauma = 0.25f;
            // On a hit the cue counter rises twice: once here and once in addSoundEvent below.
            ++m_soundCueCounter;
        }
        m_bgPoints[option.toPoint] += direction;
    }

    // Only one die of the used value is removed, so with doubles three of the four remain.
    const auto used = std::find(m_bgRemainingDice.begin(), m_bgRemainingDice.end(), option.dieUsed);
    if (used != m_bgRemainingDice.end()) {
        m_bgRemainingDice.erase(used);
    }

    // The sound cue kind is 3 for a hit, 2 for a bear-off and 1 for a plain move.
    addSoundEvent(option.hitsBlot ? 3 : bearsOff ? 2 : 1);

    // The win is checked before deciding whether the turn goes on, so a winning step never hands
    // over the turn.
    if (m_bgBorneOff[seat] == checkersPerSeat) {
        winBackgammon(seat);
        return;
    }
    // The turn continues while dice remain and at least one step is legal. Otherwise the
    // unplayable dice are dropped and the other seat moves.
    if (!m_bgRemainingDice.empty() && !legalBackgammonSteps(seat).empty()) {
        m_bannerHeadline = fmt::format("Player {}: {} Die Move Left {}", seat + 1,
                                       m_bgRemainingDice.size(), bracketedList(m_bgRemainingDice));
        return;
    }
    m_bgRemainingDice.clear();
    endCurrentSeatTurn();
}

void BrimmochTarvelWorld::winBackgammon(std::int64_t seat)
{
    m_winnerSeatIndex = seat;
    m_phase = TurnPhase::finished;
    m_bannerHeadline =
        fmt::format("Player {} Wins Royal Backgammon ({}x Cube)!", seat + 1, m_bgDoublingCube);
    addSoundEvent(2);
}

void BrimmochTarvelWorld::raiseDoublingCube()
{
    m_bgDoublingCube *= 2;
    addSoundEvent(2);
    m_bannerHeadline = fmt::format("Doubling Cube Raised to {}x!", m_bgDoublingCube);
}

bool BrimmochTarvelWorld::backgammonActionThrows(std::int64_t actionID) const
{
    // In the awaiting phase every action throws the dice, except the cube action while the cube is
    // below 8.
    return m_phase == TurnPhase::awaitingRollOrPit &&
           !(actionID == doublingCubeActionID && m_bgDoublingCube < highestCubeValue);
}

bool BrimmochTarvelWorld::executeBackgammonAction(std::int64_t actionID)
{
    const std::int64_t seat = m_activePlayerIndex;
    switch (m_phase) {
    case TurnPhase::choosingMove: {
        const std::vector<BackgammonStepOption> steps = legalBackgammonSteps(seat);
        // With no legal step for the seat, any action passes the turn.
        if (steps.empty()) {
            endCurrentSeatTurn();
        } else {
            applyBackgammonStep(steps[chosenOptionIndex(actionID, steps.size())], seat);
        }
        return true;
    }
    case TurnPhase::awaitingRollOrPit:
        if (backgammonActionThrows(actionID)) {
            throwActiveRulesetDice();
        } else {
            raiseDoublingCube();
        }
        return true;
    // While the dice are in the air, or once the match is finished, the action is refused and
    // nothing changes.
    case TurnPhase::rollingDice:
    case TurnPhase::finished:
        return false;
    }
    return false;
}
