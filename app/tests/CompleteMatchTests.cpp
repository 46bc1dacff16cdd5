/*
 * Tallies, per game and per seating, how many of thirty seeded matches finish within the action
 * cap, and how many the ranked seat wins against a random seat. A ranked-against-ranked match in
 * each game must also finish with a winner.
 */
#include "WorldTestSupport.h"

// Whole matches played through the action entry alone, as the match runner plays them.

namespace {

constexpr int matchesPerSeating = 30;
constexpr std::int64_t actionLimit = 5000;

struct Tally {
    int finished = 0;
    int bestWins = 0;
    std::int64_t longest = 0;
};

Tally playSeating(std::int64_t mode, std::size_t randomSeat)
{
    Tally tally;
    for (int match = 0; match < matchesPerSeating; ++match) {
        // Seeds follow the match number, 1000 + n for the world and 77 + n for playMatch, so every
        // run repeats exactly.
        World world(mode, 1000 + std::uint64_t(match));
        std::array<bool, 2> random{false, false};
        random[randomSeat] = true;
        const MatchOutcome outcome = playMatch(world, random, 77 + std::uint64_t(match),
                                               actionLimit, 1.0f / 60.0f, [](std::int64_t) {});
        tally.finished += outcome.finished ? 1 : 0;
        tally.longest = std::max(tally.longest, outcome.actions);
        // A match without a winner, or one won by the random seat, adds nothing.
        if (world.winnerSeatIndex() && std::size_t(*world.winnerSeatIndex()) != randomSeat) {
            ++tally.bestWins;
        }
    }
    return tally;
}

} // namespace

TEST(CompleteMatch, EveryGameEndsWithAWinner)
{
    for (const std::int64_t mode : {backgammonMode, royalUrMode, kalahMode}) {
        for (const std::size_t randomSeat : {0u, 1u}) {
            const Tally tally = playSeating(mode, randomSeat);
            EXPECT_EQ(tally.finished, matchesPerSeating)
                << "mode " << mode << ", random seat " << randomSeat;
            EXPECT_LT(tally.longest, actionLimit);
            // The ranking beats random play clearly in every game and from either seat.
            EXPECT_GE(tally.bestWins, matchesPerSeating * 7 / 10)
                << "mode " << mode << ", random seat " << randomSeat;
        }
    }
}

TEST(CompleteMatch, BestAgainstBestEndsToo)
{
    for (const std::int64_t mode : {backgammonMode, royalUrMode, kalahMode}) {
        World world(mode, 0xB5120262600);
        const MatchOutcome outcome =
            playMatch(world, {false, false}, 1, actionLimit, 1.0f / 60.0f, [](std::int64_t) {});
        EXPECT_TRUE(outcome.finished) << "mode " << mode;
        EXPECT_EQ(world.phase(), TurnPhase::finished);
        EXPECT_FALSE(world.canExecutePrimaryAction());
        EXPECT_TRUE(world.winnerHeadlineName());
    }
}
