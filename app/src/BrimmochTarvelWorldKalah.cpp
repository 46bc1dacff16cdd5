// Kalah: counter-clockwise sowing that skips the other seat's store, the bonus turn for a last
// gem in the own store, the capture of the opposite pit and the sweep when one side runs empty.

#include "app/BrimmochTarvelWorld.h"

#include "OptionChoice.h"

#include <fmt/format.h>
#include <numeric>

namespace {

constexpr std::int64_t pitCount = 14;
constexpr std::int64_t seatZeroStore = 6;
constexpr std::int64_t seatOneStore = 13;

constexpr std::int64_t ownStore(std::int64_t seat)
{
    return seat == 0 ? seatZeroStore : seatOneStore;
}

constexpr std::int64_t firstOwnPit(std::int64_t seat)
{
    return seat == 0 ? 0 : 7;
}

constexpr bool isOwnPit(std::int64_t seat, std::int64_t pit)
{
    return pit >= firstOwnPit(seat) && pit < firstOwnPit(seat) + 6;
}

// Pit p faces pit 12 − p.
constexpr std::int64_t oppositePit(std::int64_t pit)
{
    return 12 - pit;
}

} // namespace

std::vector<std::int64_t> BrimmochTarvelWorld::legalMancalaPits(std::int64_t forSeat) const
{
    std::vector<std::int64_t> pits;
    for (std::int64_t pit = firstOwnPit(forSeat); pit < firstOwnPit(forSeat) + 6; ++pit) {
        if (m_mancalaPits[pit] > 0) {
            pits.push_back(pit);
        }
    }
    return pits;
}

void BrimmochTarvelWorld::sowMancalaPit(std::int64_t pit, std::int64_t seat)
{
    std::int64_t gems = m_mancalaPits[pit];
    if (gems < 1) {
        return;
    }
    m_mancalaPits[pit] = 0;

    const std::int64_t store = ownStore(seat);
    const std::int64_t skippedStore = ownStore(1 - seat);
    std::int64_t index = pit;
    while (gems > 0) {
        index = (index + 1) % pitCount;
        if (index == skippedStore) {
            continue;
        }
        ++m_mancalaPits[index];
        --gems;
    }
    const std::int64_t last = index;

    std::int64_t captured = 0;
    if (isOwnPit(seat, last) && m_mancalaPits[last] == 1 && m_mancalaPits[oppositePit(last)] > 0) {
        captured = m_mancalaPits[oppositePit(last)] + 1;
        m_mancalaPits[store] += captured;
        m_mancalaPits[last] = 0;
        m_mancalaPits[oppositePit(last)] = 0;
    }

    const std::int64_t sideZero =
        std::accumulate(m_mancalaPits.begin(), m_mancalaPits.begin() + 6, std::int64_t(0));
    const std::int64_t sideOne =
        std::accumulate(m_mancalaPits.begin() + 7, m_mancalaPits.begin() + 13, std::int64_t(0));

    if (sideZero == 0 || sideOne == 0) {
        // The game ends before any bonus turn: each side's gems go to its own store.
        m_mancalaPits[seatZeroStore] += sideZero;
        m_mancalaPits[seatOneStore] += sideOne;
        for (std::int64_t index = 0; index < pitCount; ++index) {
            if (index != seatZeroStore && index != seatOneStore) {
                m_mancalaPits[index] = 0;
            }
        }
        const std::int64_t jade = m_mancalaPits[seatZeroStore];
        const std::int64_t amber = m_mancalaPits[seatOneStore];
        const std::int64_t winner = jade < amber ? 1 : 0;
        m_winnerSeatIndex = winner;
        // A finished match has no seat to move, and the seat the table marks as the one to move
        // (its badge, its colour on the banner and the dock) becomes the winner's, as in the
        // other games, where the winner made the last move; here the last sower may lose.
        m_activePlayerIndex = winner;
        m_phase = TurnPhase::finished;
        m_bannerHeadline = fmt::format("Player {} Wins Rosewood Mancala ({} vs {} Gems)!",
                                       winner + 1, jade, amber);
        addSoundEvent(2);
        return;
    }

    if (last == store) {
        addSoundEvent(2);
        m_bannerHeadline = fmt::format("STORE BONUS TURN! Player {} Sows Again!", seat + 1);
        m_bannerSubline = fmt::format("Stores: Jade {} vs Amber {}", m_mancalaPits[seatZeroStore],
                                      m_mancalaPits[seatOneStore]);
        m_phase = TurnPhase::choosingMove;
        return;
    }

    addSoundEvent(captured > 0 ? 2 : 1);
    if (captured > 0) {
        m_bannerHeadline =
            fmt::format("OPPOSITE CAPTURE! Player {} Swept {} Jade Gems!", seat + 1, captured);
    }
    endCurrentSeatTurn();
}

std::int64_t BrimmochTarvelWorld::bestMancalaPit(std::int64_t seat,
                                                 const std::vector<std::int64_t>& pits) const
{
    // The valuation looks only at where the last gem would land, ignoring the skipped store.
    const std::int64_t store = ownStore(seat);
    const auto value = [&](std::int64_t pit) {
        const std::int64_t gems = m_mancalaPits[pit];
        const std::int64_t landing = (pit + gems) % pitCount;
        if (landing == store) {
            return std::int64_t(50);
        }
        const std::int64_t opposite =
            isOwnPit(seat, landing) ? m_mancalaPits[oppositePit(landing)] : 0;
        if (isOwnPit(seat, landing) && m_mancalaPits[landing] == 0 && opposite > 0) {
            return 3 * opposite + 35;
        }
        return gems;
    };

    std::int64_t best = pits.front();
    std::int64_t bestValue = value(best);
    for (const std::int64_t pit : pits) {
        const std::int64_t candidate = value(pit);
        if (candidate > bestValue) {
            best = pit;
            bestValue = candidate;
        }
    }
    return best;
}

bool BrimmochTarvelWorld::executeMancalaAction(std::int64_t actionID)
{
    const std::int64_t seat = m_activePlayerIndex;
    const std::vector<std::int64_t> pits = legalMancalaPits(seat);
    if (pits.empty()) {
        return false;
    }
    const std::int64_t pit =
        actionID == 0 ? bestMancalaPit(seat, pits) : pits[chosenOptionIndex(actionID, pits.size())];
    sowMancalaPit(pit, seat);
    return true;
}
