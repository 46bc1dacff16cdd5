// The Royal Game of Ur: each seat's race course over the 20-square board, legal moves for a
// roll of the four two-valued dice and their ranking, captures on the shared lane, the rosette
// bonus throw and the win.

#include "app/BrimmochTarvelWorld.h"

#include "OptionChoice.h"

#include <algorithm>
#include <fmt/format.h>

namespace {

constexpr std::int64_t piecesPerSeat = 7;
constexpr std::int64_t lastCourseStep = 13;
constexpr std::int64_t borneOffStep = 14;
// Steps 4 to 11 form the middle lane that both seats walk, so only there can a landing piece meet
// a rival; steps 0–3 and 12–13 lie in each seat's own lane.
constexpr std::int64_t firstSharedStep = 4;
constexpr std::int64_t lastSharedStep = 11;
// The shared rosette is a sanctuary: a piece on it cannot be captured.
constexpr std::int64_t sanctuaryStep = 7;
constexpr float squareSpacing = 2.02f;

// Seat 0's private lane and off-board rows lie on +z, seat 1's on −z.
constexpr float laneSign(std::int64_t seat)
{
    return seat == 0 ? 1.0f : -1.0f;
}

bool seatHasPieceOn(const std::array<std::int64_t, 7>& pieces, std::int64_t step)
{
    return std::find(pieces.begin(), pieces.end(), step) != pieces.end();
}

} // namespace

bool BrimmochTarvelWorld::isUrRosetteStep(std::int64_t step)
{
    return std::find(urRosetteSteps.begin(), urRosetteSteps.end(), step) != urRosetteSteps.end();
}

// Maps a course step to a board position. Steps 0–3 run from column 3 down to 0 in the seat's
// lane, 4–11 run columns 0–7 in the middle lane, and 12–13 come back through columns 7 and 6. For
// example, step 13 gives column 6 and x = (6 − 3.5) × 2.02 = 5.05.
glm::vec2 BrimmochTarvelWorld::urWorldXZ(std::int64_t seat, std::int64_t step)
{
    const float sign = laneSign(seat);
    // A negative step is a waiting piece. Seat 0's spot is at x −7.8 and seat 1's at −6.6.
    if (step < 0) {
        return {float(seat) * 1.2f - 7.8f, 4.8f * sign};
    }
    if (step >= borneOffStep) {
        return {8.2f, 4.5f * sign};
    }
    std::int64_t column = 0;
    float lane = sign;
    if (step <= 3) {
        column = 3 - step;
    } else if (step <= lastSharedStep) {
        column = step - 4;
        lane = 0;
    } else {
        column = 19 - step;
    }
    return {(float(column) - 3.5f) * squareSpacing, lane * squareSpacing};
}

// Returns at most one move per occupied step, sorted best first; a roll of zero or less yields no
// moves.
std::vector<UrPieceMove> BrimmochTarvelWorld::legalUrPieceMoves(std::int64_t seat,
                                                                std::int64_t roll) const
{
    std::vector<UrPieceMove> moves;
    if (roll <= 0) {
        return moves;
    }
    const auto& own = m_urPieces[seat];
    const auto& rivals = m_urPieces[1 - seat];

    for (std::int64_t piece = 0; piece < piecesPerSeat; ++piece) {
        const std::int64_t from = own[piece];
        // Pieces past step 13 are borne off and stay put. A waiting piece at −1 enters at step
        // roll − 1, so a roll of 4 puts it on step 3.
        if (from > lastCourseStep) {
            continue;
        }
        // One candidate per occupied step: the pieces standing together move alike.
        if (std::find(own.begin(), own.begin() + piece, from) != own.begin() + piece) {
            continue;
        }
        const std::int64_t destination = from + roll;
        // Bearing off needs the exact count; overshooting step 14 is not a move.
        if (destination > borneOffStep) {
            continue;
        }
        // Bearing off is never blocked and scores a flat 50.
        if (destination == borneOffStep) {
            moves.push_back({.pieceIdx = piece,
                             .destStep = borneOffStep,
                             .captures = false,
                             .rosette = false,
                             .score = 50});
            continue;
        }
        if (seatHasPieceOn(own, destination)) {
            continue;
        }
        bool captures = false;
        // A rival on the same step number in a private lane is on a different square, so it is
        // ignored.
        if (destination >= firstSharedStep && destination <= lastSharedStep &&
            seatHasPieceOn(rivals, destination)) {
            if (destination == sanctuaryStep) {
                continue;
            }
            captures = true;
        }
        const bool rosette = isUrRosetteStep(destination);
        // For example, a capture on step 6 scores 38 + 10 + 12 = 60, a rosette on step 3 scores 45
        // + 6 = 51, and a plain move to step 5 scores 20.
        moves.push_back({.pieceIdx = piece,
                         .destStep = destination,
                         .captures = captures,
                         .rosette = rosette,
                         .score = (captures ? 38 : 0) + (rosette ? 45 : 10) + 2 * destination});
    }
    // The sort is stable, so equal scores keep piece order.
    std::stable_sort(moves.begin(), moves.end(),
                     [](const UrPieceMove& a, const UrPieceMove& b) { return a.score > b.score; });
    return moves;
}

void BrimmochTarvelWorld::applyUrMove(const UrPieceMove& move, std::int64_t seat)
{
    m_urPieces[seat][move.pieceIdx] = move.destStep;
    m_urPendingRoll.reset();

    if (move.captures) {
        auto& rivals = m_urPieces[1 - seat];
        // Only the first rival on that step goes back to waiting, at −1.
        const auto captured = std::find(rivals.begin(), rivals.end(), move.destStep);
        if (captured != rivals.end()) {
            *captured = -1;
        }
        // The trauma drives the camera's roll shake.
        m_cameraTrauma = 0.3f;
        addSoundEvent(3);
    } else {
        addSoundEvent(move.rosette ? 2 : 1);
    }

    const auto& own = m_urPieces[seat];
    // The win is checked first, so the seventh piece home ends the match with no further throw.
    if (std::all_of(own.begin(), own.end(),
                    [](std::int64_t step) { return step == borneOffStep; })) {
        m_winnerSeatIndex = seat;
        m_phase = TurnPhase::finished;
        m_bannerHeadline =
            fmt::format("Player {} Wins the 2600 BC Royal Game of Ur (7/7 Tokens)!", seat + 1);
        addSoundEvent(2);
        return;
    }
    // The turn stays with the same seat: the phase returns to throwing without endCurrentSeatTurn.
    if (move.rosette) {
        m_phase = TurnPhase::awaitingRollOrPit;
        m_bannerHeadline =
            fmt::format("SACRED ROSETTE! Player {} Earns an Immediate Bonus Roll!", seat + 1);
        m_bannerSubline = "Piece Protected on Star of Ishtar · Cast the 4 Pyramid Dice Again";
        return;
    }
    endCurrentSeatTurn();
}

bool BrimmochTarvelWorld::executeRoyalUrAction(std::int64_t actionID)
{
    const std::int64_t seat = m_activePlayerIndex;
    switch (m_phase) {
    case TurnPhase::choosingMove: {
        // No stored roll means nothing to move yet.
        if (!m_urPendingRoll) {
            return false;
        }
        const std::vector<UrPieceMove> moves = legalUrPieceMoves(seat, *m_urPendingRoll);
        // A roll with no legal move is dropped and the turn passes; this still counts as a handled
        // action.
        if (moves.empty()) {
            m_urPendingRoll.reset();
            endCurrentSeatTurn();
        } else {
            applyUrMove(moves[chosenOptionIndex(actionID, moves.size())], seat);
        }
        return true;
    }
    case TurnPhase::awaitingRollOrPit:
        throwActiveRulesetDice();
        return true;
    // The dice must settle before a move, and a finished match takes no action.
    case TurnPhase::rollingDice:
    case TurnPhase::finished:
        return false;
    }
    return false;
}
