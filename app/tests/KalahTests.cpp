/*
 * Tests Kalah on World's fourteen-slot pit array. Slots 0-5 are seat 0's pits, with its store at 6
 * (Jade); slots 7-12 are seat 1's, with its store at 13 (Amber). The pit across from pit i is 12 -
 * i. Tests set pits and seat through Access, then sow with sowMancalaPit or through executeAction.
 * They check that gems are conserved, captures and bonus turns, how a game ends, how pits are
 * ranked, and how actions map onto the listed pits.
 */
#include "WorldTestSupport.h"

#include <limits>
#include <numeric>

namespace {

using Pits = std::array<std::int64_t, 14>;

void arrangeKalah(World& world, const Pits& pits, std::int64_t seat = 0)
{
    Access::mancalaPits(world) = pits;
    Access::activePlayerIndex(world) = seat;
}

std::int64_t gemsOnTable(const World& world)
{
    return std::accumulate(world.mancalaPits().begin(), world.mancalaPits().end(), std::int64_t(0));
}

} // namespace

TEST(Kalah, LegalPitsAreTheSeatsNonEmptyPits)
{
    World world(kalahMode, 1);
    arrangeKalah(world, {0, 3, 0, 1, 0, 2, 9, 1, 0, 0, 0, 0, 5, 9});
    // Listed pits are the seat's nonempty pits in rising order; stores never appear.
    EXPECT_EQ(world.legalMancalaPits(0), (std::vector<std::int64_t>{1, 3, 5}));
    EXPECT_EQ(world.legalMancalaPits(1), (std::vector<std::int64_t>{7, 12}));
}

TEST(Kalah, Sowing)
{
    struct Case {
        const char* name;
        Pits before;
        std::int64_t seat;
        std::int64_t pit;
        Pits after;
        std::int64_t soundKind;
        std::int64_t seatAfter;
        const char* headline;
    };
    const char* unchanged = nullptr;
    // Thirteen gems from pit 0 fill pits 1-6 and 7-12, skip store 13, and drop the last one back
    // into emptied pit 0. Pit 12 then holds 3, and 3 + 1 = 4 go to the store. Seat 1 sowing from
    // pit 7 lands in empty pit 8, across from pit 4's 5 gems, so 6 reach store 13. A plain landing
    // cues kind 1, passes the turn and leaves the headline alone.
    const Case cases[] = {
        {"last gem in the own store: bonus turn",
         {4, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0},
         0,
         2,
         {4, 4, 0, 5, 5, 5, 1, 4, 4, 4, 4, 4, 4, 0},
         2,
         0,
         "STORE BONUS TURN! Player 1 Sows Again!"},
        {"thirteen gems go round, skip the rival store and capture from the emptied pit",
         {13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},
         0,
         0,
         {0, 1, 1, 1, 1, 1, 5, 1, 1, 1, 1, 1, 0, 0},
         2,
         1,
         "OPPOSITE CAPTURE! Player 1 Swept 4 Jade Gems!"},
        {"seat 1 goes round past seat 0's store into its own",
         {1, 0, 0, 0, 0, 0, 3, 1, 0, 0, 0, 0, 14, 2},
         1,
         12,
         {2, 1, 1, 1, 1, 1, 3, 2, 1, 1, 1, 1, 1, 4},
         2,
         1,
         "STORE BONUS TURN! Player 2 Sows Again!"},
        {"no capture from an empty opposite pit",
         {1, 0, 0, 0, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0},
         0,
         0,
         {0, 1, 0, 0, 0, 3, 0, 2, 0, 0, 0, 0, 0, 0},
         1,
         1,
         unchanged},
        {"seat 1 captures into its own store",
         {0, 0, 0, 0, 5, 1, 0, 1, 0, 0, 2, 0, 0, 0},
         1,
         7,
         {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 6},
         2,
         0,
         "OPPOSITE CAPTURE! Player 2 Swept 6 Jade Gems!"},
    };
    for (const Case& c : cases) {
        World world(kalahMode, 1);
        arrangeKalah(world, c.before, c.seat);
        const std::int64_t gems = gemsOnTable(world);
        const std::string headline = world.bannerHeadline();
        const std::int64_t cues = world.soundCueCounter();
        // Sowing directly bypasses the action mapping. The phase stays choosingMove afterwards,
        // whoever moves next.
        world.sowMancalaPit(c.pit, c.seat);
        ASSERT_FALSE(world.winnerSeatIndex()) << c.name;
        EXPECT_EQ(world.mancalaPits(), c.after) << c.name;
        EXPECT_EQ(gemsOnTable(world), gems) << c.name;
        EXPECT_EQ(world.soundCueCounter(), cues + 1) << c.name;
        EXPECT_EQ(world.lastSoundCueKind(), c.soundKind) << c.name;
        EXPECT_EQ(world.activePlayerIndex(), c.seatAfter) << c.name;
        EXPECT_EQ(world.phase(), TurnPhase::choosingMove) << c.name;
        EXPECT_EQ(world.bannerHeadline(), c.headline ? c.headline : headline) << c.name;
    }
}

TEST(Kalah, BonusTurnShowsTheStores)
{
    World world(kalahMode, 1);
    // Action 3 picks the third listed pit, pit 2, whose 4 opening gems end in the store. Seat 0
    // therefore moves again, and the subline shows the stores.
    ASSERT_TRUE(world.executeAction(3));
    EXPECT_EQ(world.bannerSubline(), "Stores: Jade 1 vs Amber 0");
    EXPECT_EQ(world.activePlayerIndex(), 0);
}

// When a side empties, the other side's gems go to their owner's store and the fuller store wins,
// with ties going to seat 0. In the first case seat 0 has 20 + 1 = 21 and seat 1 has 9 + 18 = 27.
// In the third, seat 1 lands in empty pit 12 across from pit 0's 2 gems, storing 3 for 33 and
// emptying seat 0's side.
TEST(Kalah, EmptySideEndsTheGame)
{
    struct Case {
        const char* name;
        Pits before;
        std::int64_t seat;
        std::int64_t pit;
        std::int64_t jade;
        std::int64_t amber;
        std::int64_t winner;
    };
    const Case cases[] = {
        // The last gem lands in the own store, but the emptied side ends the game first.
        {"seat 0 sows its last gem", {0, 0, 0, 0, 0, 1, 20, 3, 3, 3, 3, 3, 3, 9}, 0, 5, 21, 27, 1},
        {"a tie goes to seat 0", {0, 0, 0, 0, 0, 1, 23, 4, 4, 4, 4, 4, 4, 0}, 0, 5, 24, 24, 0},
        {"seat 1 empties seat 0's side by capture",
         {2, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 1, 0, 30},
         1,
         11,
         10,
         33,
         1},
    };
    for (const Case& c : cases) {
        World world(kalahMode, 1);
        arrangeKalah(world, c.before, c.seat);
        const std::int64_t cues = world.soundCueCounter();
        world.sowMancalaPit(c.pit, c.seat);
        EXPECT_EQ(world.mancalaPits()[6], c.jade) << c.name;
        EXPECT_EQ(world.mancalaPits()[13], c.amber) << c.name;
        EXPECT_EQ(gemsOnTable(world), c.jade + c.amber) << c.name;
        EXPECT_EQ(world.winnerSeatIndex(), c.winner) << c.name;
        // The HUD outlines and colours the seat to move; once won, that is the winner's.
        EXPECT_EQ(world.activePlayerIndex(), c.winner) << c.name;
        EXPECT_EQ(world.phase(), TurnPhase::finished) << c.name;
        EXPECT_EQ(world.soundCueCounter(), cues + 1) << c.name;
        EXPECT_EQ(world.lastSoundCueKind(), 2) << c.name;
        EXPECT_EQ(world.bannerHeadline(), "Player " + std::to_string(c.winner + 1) +
                                              " Wins Rosewood Mancala (" + std::to_string(c.jade) +
                                              " vs " + std::to_string(c.amber) + " Gems)!")
            << c.name;
        // A finished game refuses further actions.
        EXPECT_FALSE(world.executeAction(0)) << c.name;
        EXPECT_FALSE(world.executeAction(1)) << c.name;
    }
}

// executeAction(0) must sow the pit the ranking puts first, checked against a twin sown directly.
// A store landing ranks above a capture landing, a capture landing ranks above gem count, and ties
// go to the lower pit. In the first case pit 0's single gem lands in empty pit 1, across from 4
// gems, and beats pit 5's 6 gems.
TEST(Kalah, BestPitValuation)
{
    struct Case {
        const char* name;
        Pits pits;
        std::int64_t seat;
        std::int64_t sown;
    };
    const Case cases[] = {
        {"a capture landing beats more gems", {1, 0, 0, 0, 0, 6, 0, 4, 4, 4, 4, 4, 4, 0}, 0, 0},
        {"the store landing is worth most", {0, 0, 0, 3, 0, 9, 0, 4, 4, 4, 4, 9, 4, 0}, 0, 3},
        {"ties go to the lower pit", {3, 0, 3, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0}, 0, 0},
        {"otherwise the most gems", {0, 1, 5, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0}, 0, 2},
        {"seat 1 store landing", {1, 1, 1, 1, 1, 1, 0, 3, 5, 0, 0, 0, 0, 0}, 1, 8},
        {"seat 1 capture landing", {0, 0, 0, 0, 9, 0, 0, 1, 0, 0, 0, 0, 2, 0}, 1, 7},
    };
    for (const Case& c : cases) {
        World world(kalahMode, 1);
        arrangeKalah(world, c.pits, c.seat);
        World expected(kalahMode, 1);
        arrangeKalah(expected, c.pits, c.seat);
        ASSERT_TRUE(world.executeAction(0)) << c.name;
        expected.sowMancalaPit(c.sown, c.seat);
        EXPECT_EQ(world.mancalaPits(), expected.mancalaPits()) << c.name;
    }
}

// With listed pits 1, 3 and 4, action 1 sows pit 1, 2 sows pit 3 and 3 sows pit 4. Action 4 and
// any larger action give the last pit; -1 and the smallest int64 give the first.
TEST(Kalah, ActionsChooseFromTheListedPits)
{
    struct Case {
        std::int64_t actionID;
        std::int64_t sown;
    };
    // Seat 0's listed pits are 1, 3 and 4.
    const Pits pits{0, 2, 0, 1, 1, 0, 0, 4, 4, 4, 4, 4, 4, 0};
    const Case cases[] = {
        {1, 1},
        {2, 3},
        {3, 4},
        {4, 4},
        {std::numeric_limits<std::int64_t>::max(), 4},
        {-1, 1},
        {std::numeric_limits<std::int64_t>::min(), 1},
    };
    for (const Case& c : cases) {
        World world(kalahMode, 1);
        arrangeKalah(world, pits);
        World expected(kalahMode, 1);
        arrangeKalah(expected, pits);
        ASSERT_TRUE(world.executeAction(c.actionID)) << c.actionID;
        expected.sowMancalaPit(c.sown, 0);
        EXPECT_EQ(world.mancalaPits(), expected.mancalaPits()) << c.actionID;
    }
}

// Kalah actions do not check the phase, so one is accepted even while awaiting a roll. With seat
// 0's side empty, actions are refused and change neither pits nor cues.
TEST(Kalah, PhaseIsNotConsultedButAnEmptySideRefuses)
{
    World world(kalahMode, 1);
    Access::phase(world) = TurnPhase::awaitingRollOrPit;
    EXPECT_TRUE(world.executeAction(0));

    World empty(kalahMode, 1);
    arrangeKalah(empty, {0, 0, 0, 0, 0, 0, 10, 4, 4, 4, 4, 4, 4, 14});
    const Pits before = empty.mancalaPits();
    const std::int64_t cues = empty.soundCueCounter();
    EXPECT_FALSE(empty.executeAction(0));
    EXPECT_FALSE(empty.executeAction(2));
    EXPECT_EQ(empty.mancalaPits(), before);
    EXPECT_EQ(empty.soundCueCounter(), cues);
    // Sowing an empty pit does nothing at all.
    empty.sowMancalaPit(0, 0);
    EXPECT_EQ(empty.mancalaPits(), before);
    EXPECT_EQ(empty.soundCueCounter(), cues);
}
