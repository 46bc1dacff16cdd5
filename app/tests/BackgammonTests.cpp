/*
 * Tests World's backgammon rules by arranging a position through the test-only Access handles,
 * then either asking for the ranked step list or playing steps. arrangeBackgammon must run before
 * any query, because it clears the board and dice first. Tests that need checkers on the bar write
 * Access::bgBar after arranging. Steps are compared field by field, score included, so an expected
 * list pins the moves, their scores and their order. Steps are played through applyBackgammonStep
 * for one named step, or through executeAction for the step an action picks. Afterwards the tests
 * check board, bar, dice, sound cues, banners, phase and seat.
 */
#include "WorldTestSupport.h"

#include <limits>
#include <map>

namespace {

using Step = BackgammonStepOption;

// Checker counts by point; positive for seat 0, negative for seat 1.
using Position = std::map<std::int64_t, std::int64_t>;

// Points absent from position keep whatever clearBackgammonBoard left there. Counts are signed, so
// {24, -1} is one seat-1 blot on point 24.
void arrangeBackgammon(World& world, const Position& position, std::vector<std::int64_t> dice,
                       std::int64_t seat = 0)
{
    // Clearing comes first so that the counts written below are not overwritten. The dice vector
    // is handed over by move.
    clearBackgammonBoard(world, std::move(dice));
    for (const auto& [point, count] : position) {
        Access::bgPoints(world)[point] = count;
    }
    Access::activePlayerIndex(world) = seat;
}

// Builds a step with designated fields, so the expected lists read as from, to, die, hit, score.
Step step(std::int64_t from, std::int64_t to, std::int64_t die, bool hits, std::int64_t score)
{
    return {.fromPoint = from, .toPoint = to, .dieUsed = die, .hitsBlot = hits, .score = score};
}

} // namespace

// From the opening position a 6-5 gives five steps scored 12, 12, 10, 10, 10, best first. Equal
// scores come in a fixed order, which this list pins.
TEST(Backgammon, OpeningStepsForSixFive)
{
    World world(backgammonMode, 1);
    Access::bgRemainingDice(world) = {6, 5};
    const std::vector<Step> expected{
        step(8, 2, 6, false, 12),  step(13, 7, 6, false, 12),  step(8, 3, 5, false, 10),
        step(13, 8, 5, false, 10), step(24, 18, 6, false, 10),
    };
    EXPECT_EQ(world.legalBackgammonSteps(0), expected);
    // With no dice left there is nothing to step with, so the list is empty.
    Access::bgRemainingDice(world) = {};
    EXPECT_TRUE(world.legalBackgammonSteps(0).empty());
}

// Seat 0 enters from point 25 and bears off to 0; seat 1 enters from 0 and bears off to 25. In the
// first case a barred seat 0 with 3-1 enters on 25-1=24, hitting the blot for 65, and on 25-3=22
// for 40. No step from point 13 is listed while a checker waits on the bar. A larger die bears off
// only from the farthest checker, so a 6 takes point 4, not point 2.
TEST(Backgammon, StepsAndScores)
{
    struct Case {
        const char* name;
        Position position;
        std::int64_t barred;
        std::vector<std::int64_t> dice;
        std::int64_t seat;
        std::vector<Step> expected;
    };
    const Case cases[] = {
        {"entries only from the bar, a hit first",
         {{24, -1}, {13, 5}},
         1,
         {3, 1},
         0,
         {step(25, 24, 1, true, 65), step(25, 22, 3, false, 40)}},
        {"no entry onto a made point",
         {{24, -1}, {22, -2}},
         1,
         {3, 1},
         0,
         {step(25, 24, 1, true, 65)}},
        {"seat 1 enters on the die's point",
         {{2, 1}},
         1,
         {5, 2},
         1,
         {step(0, 2, 2, true, 65), step(0, 5, 5, false, 40)}},
        {"bar fully blocked", {{22, -2}, {24, -3}}, 1, {3, 1}, 0, {}},
        {"hit a blot", {{10, 1}, {7, -1}}, 0, {3}, 0, {step(10, 7, 3, true, 34)}},
        {"make a point, breaking one, leaving the far quarter",
         {{24, 2}, {20, 1}},
         0,
         {4},
         0,
         {step(24, 20, 4, false, 24), step(20, 16, 4, false, 14)}},
        {"seat 1 moves up, leaving its far quarter",
         {{3, -1}, {1, 3}},
         0,
         {2},
         1,
         {step(3, 5, 2, false, 10)}},
        {"bear off with a larger die from the farthest checker",
         {{2, 1}, {4, 1}},
         0,
         {6},
         0,
         {step(4, 0, 6, false, 61)}},
        {"bear off exactly only", {{2, 1}, {4, 1}}, 0, {4}, 0, {step(4, 0, 4, false, 59)}},
        {"seat 1 bears off past point 24",
         {{20, -1}, {23, -1}},
         0,
         {6},
         1,
         {step(20, 25, 6, false, 61)}},
        {"seat 1 exact bear-off beside a board step",
         {{20, -1}, {23, -1}},
         0,
         {2},
         1,
         {step(23, 25, 2, false, 57), step(20, 22, 2, false, 4)}},
        {"no bear-off before all are home",
         {{7, 1}, {2, 1}},
         0,
         {6},
         0,
         {step(7, 1, 6, false, 12)}},
        {"no bear-off with a checker on the bar", {{2, 1}, {24, -2}, {19, -2}}, 1, {6}, 0, {}},
        {"doubles list each source once, ties in generation order",
         {{13, 2}, {6, 2}},
         0,
         {4, 4, 4, 4},
         0,
         {step(6, 2, 4, false, 0), step(13, 9, 4, false, 0)}},
    };
    for (const Case& c : cases) {
        World world(backgammonMode, 1);
        arrangeBackgammon(world, c.position, c.dice, c.seat);
        // The barred checkers go into the moving seat's own bar slot, indexed by seat.
        Access::bgBar(world)[c.seat] = c.barred;
        EXPECT_EQ(world.legalBackgammonSteps(c.seat), c.expected) << c.name;
    }
}

// Seat 0 has two checkers on point 6 and one on point 1, so 12+1=13 pips. Seat 1 counts from the
// far end: point 24 is 1 pip and two checkers on 19 are 2x6=12, also 13. Both sides are fully
// home, so both may bear off.
TEST(Backgammon, PipCountAndBearOffRight)
{
    World world(backgammonMode, 1);
    arrangeBackgammon(world, {{6, 2}, {1, 1}, {24, -1}, {19, -2}}, {});
    EXPECT_EQ(world.backgammonPipCount(0), 13);
    EXPECT_EQ(world.backgammonPipCount(1), 1 + 12);
    EXPECT_TRUE(world.canBearOffBackgammon(0));
    EXPECT_TRUE(world.canBearOffBackgammon(1));
    // One seat-0 checker on the bar adds 25 pips and forbids bearing off.
    Access::bgBar(world) = {1, 0};
    EXPECT_EQ(world.backgammonPipCount(0), 13 + 25);
    EXPECT_FALSE(world.canBearOffBackgammon(0));
    // A seat-1 checker on point 18 is outside its home of 19 to 24, so seat 1 may no longer bear
    // off.
    Access::bgPoints(world)[18] = -1;
    EXPECT_FALSE(world.canBearOffBackgammon(1));
}

// The hit puts the seat-0 checker on point 7 and the seat-1 blot on seat 1's bar. It also adds
// 0.25 camera trauma and sends two cues, the last of kind 3. The turn stays with seat 0 because a
// die is left.
TEST(Backgammon, HitSendsTheBlotToTheBar)
{
    World world(backgammonMode, 1);
    arrangeBackgammon(world, {{10, 1}, {7, -1}, {13, 3}}, {3, 5});
    const std::int64_t cues = world.soundCueCounter();
    world.applyBackgammonStep(step(10, 7, 3, true, 34), 0);
    EXPECT_EQ(world.bgPoints()[7], 1);
    EXPECT_EQ(world.bgPoints()[10], 0);
    EXPECT_EQ(world.bgBar(), (std::array<std::int64_t, 2>{0, 1}));
    EXPECT_FLOAT_EQ(world.cameraTrauma(), 0.25f);
    EXPECT_EQ(world.soundCueCounter(), cues + 2);
    EXPECT_EQ(world.lastSoundCueKind(), 3);
    // The 5 is still to play by the same seat.
    EXPECT_EQ(world.bgRemainingDice(), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(world.phase(), TurnPhase::choosingMove);
    EXPECT_EQ(world.activePlayerIndex(), 0);
    EXPECT_EQ(world.bannerHeadline(), "Player 1: 1 Die Move Left [5]");
}

// A double gives four moves. One step is played directly, leaving three 4s. Then each action 0
// plays the top-ranked step with the seat unchanged. The last of these empties the dice and passes
// the turn to seat 1, awaiting its roll.
TEST(Backgammon, DoublesPlayFourTimes)
{
    World world(backgammonMode, 1);
    arrangeBackgammon(world, {{13, 2}, {6, 2}, {1, -15}}, {4, 4, 4, 4});
    world.applyBackgammonStep(step(13, 9, 4, false, 0), 0);
    EXPECT_EQ(world.bgRemainingDice(), (std::vector<std::int64_t>{4, 4, 4}));
    // A plain step cues kind 1, against kind 3 for a hit and kind 2 for a bear-off.
    EXPECT_EQ(world.lastSoundCueKind(), 1);
    EXPECT_EQ(world.bannerHeadline(), "Player 1: 3 Die Move Left [4, 4, 4]");
    for (int move = 0; move < 3; ++move) {
        EXPECT_EQ(world.activePlayerIndex(), 0);
        ASSERT_TRUE(world.executeAction(0));
    }
    EXPECT_TRUE(world.bgRemainingDice().empty());
    EXPECT_EQ(world.activePlayerIndex(), 1);
    EXPECT_EQ(world.phase(), TurnPhase::awaitingRollOrPit);
}

TEST(Backgammon, TurnPassesWhenNoStepIsLeft)
{
    // After 13 -> 7 with the 6 the 5 is blocked everywhere: points 8 and 2 are made by seat 1.
    World world(backgammonMode, 1);
    arrangeBackgammon(world, {{13, 1}, {8, -2}, {2, -2}}, {6, 5});
    // Only 13 -> 7 is offered, because 13 -> 8 with the 5 lands on seat 1's made point 8.
    ASSERT_EQ(world.legalBackgammonSteps(0).size(), 1u);
    ASSERT_TRUE(world.executeAction(0));
    EXPECT_EQ(world.bgPoints()[7], 1);
    // The blocked 5 is dropped from the dice rather than left waiting, and the turn passes.
    EXPECT_TRUE(world.bgRemainingDice().empty());
    EXPECT_EQ(world.activePlayerIndex(), 1);
    EXPECT_EQ(world.phase(), TurnPhase::awaitingRollOrPit);
    EXPECT_EQ(world.bannerSubline(), "Player 2's Turn · Turn 1");
}

TEST(Backgammon, BearOffAndTheFifteenthCheckerWins)
{
    World world(backgammonMode, 1);
    // Seat 0 has 14 checkers off, one on point 1, dice 1 and 6, and the cube at 4. Action 0 plays
    // the top step, bearing off with the 6. That ends the match, with the cube value in the
    // headline and a kind-2 cue.
    arrangeBackgammon(world, {{1, 1}, {24, -1}}, {1, 6});
    Access::bgBorneOff(world) = {14, 0};
    Access::bgDoublingCube(world) = 4;
    const std::int64_t cues = world.soundCueCounter();
    ASSERT_TRUE(world.executeAction(0));
    EXPECT_EQ(world.bgBorneOff()[0], 15);
    EXPECT_EQ(world.winnerSeatIndex(), 0);
    EXPECT_EQ(world.phase(), TurnPhase::finished);
    EXPECT_EQ(world.bannerHeadline(), "Player 1 Wins Royal Backgammon (4x Cube)!");
    EXPECT_EQ(world.soundCueCounter(), cues + 2);
    EXPECT_EQ(world.lastSoundCueKind(), 2);
    EXPECT_EQ(world.winnerHeadlineName(), "Player 1 · Ivory Claims Victory!");
    // The larger die bore the checker off; the 1 is left, but the match is over.
    EXPECT_EQ(world.bgRemainingDice(), (std::vector<std::int64_t>{1}));
    // Once the match is finished every action is refused and the random state does not move, so no
    // dice are thrown.
    const std::uint64_t state = world.rngState();
    for (const std::int64_t action : {0, 1, 4}) {
        EXPECT_FALSE(world.executeAction(action));
    }
    EXPECT_EQ(world.rngState(), state);
    EXPECT_FALSE(world.canExecutePrimaryAction());
}

// In the versus-computer mode seat 1 is the computer, named in its win headline. Its last checker
// on 23 bears off to 25 with the 2.
TEST(Backgammon, ComputerSeatWinHeadline)
{
    World world(versusComputerMode, 1);
    clearBackgammonBoard(world, {2});
    Access::bgPoints(world)[23] = -1;
    Access::bgPoints(world)[1] = 1;
    Access::bgBorneOff(world) = {0, 14};
    Access::activePlayerIndex(world) = 1;
    ASSERT_TRUE(world.executeAction(0));
    EXPECT_EQ(world.winnerSeatIndex(), 1);
    EXPECT_EQ(world.winnerHeadlineName(), "Master AI · Brimmoch Claims Victory!");
}

// A bear-off cues kind 2, the same kind as a win. One of the two checkers on point 3 leaves.
TEST(Backgammon, BearOffSoundsAsSpecial)
{
    World world(backgammonMode, 1);
    arrangeBackgammon(world, {{3, 2}, {24, -1}}, {3, 1});
    world.applyBackgammonStep(step(3, 0, 3, false, 58), 0);
    EXPECT_EQ(world.bgBorneOff()[0], 1);
    EXPECT_EQ(world.bgPoints()[3], 1);
    EXPECT_EQ(world.lastSoundCueKind(), 2);
}

// Each cube action doubles the cube to 2, 4, then 8 without rolling. Phase, seat and random state
// stay the same, and one kind-2 cue sounds.
TEST(Backgammon, DoublingCube)
{
    World world(backgammonMode, 1);
    const std::uint64_t state = world.rngState();
    for (const std::int64_t value : {2, 4, 8}) {
        const std::int64_t cues = world.soundCueCounter();
        ASSERT_TRUE(world.executeAction(World::doublingCubeActionID));
        EXPECT_EQ(world.bgDoublingCube(), value);
        EXPECT_EQ(world.bannerHeadline(),
                  "Doubling Cube Raised to " + std::to_string(value) + "x!");
        EXPECT_EQ(world.soundCueCounter(), cues + 1);
        EXPECT_EQ(world.lastSoundCueKind(), 2);
        EXPECT_EQ(world.phase(), TurnPhase::awaitingRollOrPit);
        EXPECT_EQ(world.activePlayerIndex(), 0);
        EXPECT_EQ(world.rngState(), state);
    }
    EXPECT_EQ(world.leftStatusHeadline(), "Royal Backgammon · Cube 8x");
    // At 8 the cube action throws instead.
    ASSERT_TRUE(world.executeAction(World::doublingCubeActionID));
    EXPECT_EQ(world.bgDoublingCube(), 8);
    EXPECT_EQ(world.phase(), TurnPhase::rollingDice);
    EXPECT_EQ(world.lastSoundCueKind(), 0);
    // The changed random state shows that dice were drawn.
    EXPECT_NE(world.rngState(), state);
}

// Actions map onto the five ranked steps of the opening 6-5. Actions 0, 1 and every negative pick
// the first, 4 the fourth, 5 the fifth, and 6 or anything larger the last. Each played world is
// compared with a twin that applied the expected step directly.
TEST(Backgammon, ActionsPickTheRankedSteps)
{
    struct Case {
        std::int64_t actionID;
        Step played;
    };
    // The opening 6-5 lists five steps, best first.
    const Case cases[] = {
        {0, step(8, 2, 6, false, 12)},
        {1, step(8, 2, 6, false, 12)},
        {-7, step(8, 2, 6, false, 12)},
        {std::numeric_limits<std::int64_t>::min(), step(8, 2, 6, false, 12)},
        {4, step(13, 8, 5, false, 10)},
        {5, step(24, 18, 6, false, 10)},
        {6, step(24, 18, 6, false, 10)},
        {std::numeric_limits<std::int64_t>::max(), step(24, 18, 6, false, 10)},
    };
    for (const Case& c : cases) {
        World world(backgammonMode, 1);
        landDice(world, {6, 5});
        // landDice must leave the world choosing a move; this assertion guards that before the
        // comparison.
        ASSERT_EQ(world.phase(), TurnPhase::choosingMove);
        World expected(backgammonMode, 1);
        landDice(expected, {6, 5});
        expected.applyBackgammonStep(c.played, 0);
        ASSERT_TRUE(world.executeAction(c.actionID)) << c.actionID;
        EXPECT_EQ(world.bgPoints(), expected.bgPoints()) << c.actionID;
        EXPECT_EQ(world.bgRemainingDice(), expected.bgRemainingDice()) << c.actionID;
    }
}
