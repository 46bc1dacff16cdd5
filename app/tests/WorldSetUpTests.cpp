/*
 * Checks how a world starts and restarts: the opening position of each of the three rule sets, how
 * a mode index picks one of four presets, how a seed is taken, the generator's exact arithmetic,
 * what a new match resets and keeps, and how a turn passes to the other seat. Each test builds
 * worlds from a mode index and seed and drives them through public calls, with private state
 * reached through Access only for the turn hand-over.
 */
#include "WorldTestSupport.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Shared seed for most worlds here; a world built with seed 0 starts from this same state, as the
// seed test checks.
constexpr std::uint64_t appSeed = 0xB5120262600;
// The xorshift64* output multiplier: each draw returns the new state times this, modulo 2^64.
constexpr std::uint64_t multiplier = 0x2545F4914F6CDD1DULL;

// Counts a seat's checkers on the bar, borne off and on points 1..24. Point counts are signed,
// positive for seat 0 and negative for seat 1, so each seat takes only its own sign; in the
// opening, point 6 holding 5 gives seat 0 five, and point 1 holding -2 gives seat 1 two.
std::int64_t checkersOfSeat(const World& world, std::int64_t seat)
{
    std::int64_t count = world.bgBar()[seat] + world.bgBorneOff()[seat];
    for (std::int64_t point = 1; point <= 24; ++point) {
        const std::int64_t onPoint = world.bgPoints()[point];
        count +=
            seat == 0 ? std::max<std::int64_t>(onPoint, 0) : std::max<std::int64_t>(-onPoint, 0);
    }
    return count;
}

} // namespace

TEST(WorldSetUp, FreshWorldIsTheOpeningBackgammonMatch)
{
    World world(0, appSeed);
    EXPECT_EQ(world.ruleset(), BrimmochGameRuleset::backgammon);
    EXPECT_EQ(world.rngState(), appSeed);
    EXPECT_EQ(world.activeModeIndex(), 0);
    EXPECT_EQ(world.activeRealmIndex(), 0);
    EXPECT_EQ(world.phase(), TurnPhase::awaitingRollOrPit);
    EXPECT_EQ(world.activePlayerIndex(), 0);
    EXPECT_EQ(world.turnNumber(), 1);
    EXPECT_FALSE(world.winnerSeatIndex());
    EXPECT_EQ(world.isSeatHuman(), (std::array{true, true}));
    EXPECT_EQ(world.bannerHeadline(), "Player 1 · Ivory — Roll Precision Backgammon Dice!");
    EXPECT_EQ(world.bannerSubline(),
              "Pip Count 167 vs 167 · Doubles Play 4x · Bear Off All 15 Checkers");
    EXPECT_EQ(world.soundCueCounter(), 0);
    EXPECT_EQ(world.lastDieFaceDisplay(), 6);
    EXPECT_EQ(world.bgDoublingCube(), 1);
    EXPECT_TRUE(world.bgRemainingDice().empty());
    for (const std::int64_t seat : {0, 1}) {
        // Seat 0's pips from the opening array: 6·5 + 8·3 + 13·5 + 24·2 = 30 + 24 + 65 + 48 = 167;
        // seat 1's checkers also give 167 when point p counts as 25 - p.
        EXPECT_EQ(world.backgammonPipCount(seat), 167);
        EXPECT_EQ(checkersOfSeat(world, seat), 15);
    }
    // Index 0 is unused, so the array index equals the point number; each seat has 15 checkers
    // here.
    const std::array<std::int64_t, 25> opening{0, -2, 0, 0, 0,  0, 5,  0, 3, 0, 0, 0, -5,
                                               5, 0,  0, 0, -3, 0, -5, 0, 0, 0, 0, 2};
    EXPECT_EQ(world.bgPoints(), opening);

    ASSERT_EQ(world.dice().size(), 2u);
    EXPECT_EQ(world.dice()[0].position, glm::vec3(-2.4f, 0.95f, 0.0f));
    EXPECT_EQ(world.dice()[1].position, glm::vec3(-1.1f, 0.95f, 0.4f));
    for (const VollaryDieBody& die : world.dice()) {
        EXPECT_FALSE(die.isTetrahedralUrDie);
        EXPECT_TRUE(die.isSettled);
        EXPECT_EQ(die.tintRGB, glm::vec3(0.96f, 0.92f, 0.82f));
    }

    // The first frame already shows the settled orbit shot, framed for the backgammon board:
    // aimed 1 beyond the table's centre and stood back by a tenth.
    const VollaryCameraPose camera = world.activeCamera();
    EXPECT_EQ(camera.shotLabel, "35mm Candlelit Salon");
    EXPECT_NEAR(camera.eye.x, 0.0f, 1e-4f);
    EXPECT_NEAR(camera.eye.y, 0.45f + (20.5f * std::sin(0.86f) - 0.45f) * 1.1f + 0.72f * 0.04f,
                1e-3f);
    EXPECT_NEAR(camera.eye.z, -1.0f + 20.5f * std::cos(0.86f) * 1.1f, 1e-3f);
    EXPECT_NEAR(camera.target.z, -1.0f, 1e-4f);
    EXPECT_NEAR(camera.focalLengthMm, 35.0f, 1e-4f);
    EXPECT_EQ(world.elapsedSeconds(), 0.0f);
}

TEST(WorldSetUp, ModeIndexIsLimitedToThePresets)
{
    struct Case {
        std::int64_t index;
        std::int64_t mode;
        BrimmochGameRuleset ruleset;
        std::int64_t realm;
        bool seatOneHuman;
        TurnPhase phase;
        std::size_t diceCount;
    };
    // Indices above 3 clamp to 3 and indices below 0 clamp to 0, right down to the int64 extremes,
    // so 7 gives the versus-computer preset and -2 gives backgammon.
    const Case cases[] = {
        {0, 0, BrimmochGameRuleset::backgammon, 0, true, TurnPhase::awaitingRollOrPit, 2},
        {1, 1, BrimmochGameRuleset::royalUr, 1, true, TurnPhase::awaitingRollOrPit, 4},
        {2, 2, BrimmochGameRuleset::mancala, 2, true, TurnPhase::choosingMove, 0},
        {3, 3, BrimmochGameRuleset::backgammon, 3, false, TurnPhase::awaitingRollOrPit, 2},
        {7, 3, BrimmochGameRuleset::backgammon, 3, false, TurnPhase::awaitingRollOrPit, 2},
        {-2, 0, BrimmochGameRuleset::backgammon, 0, true, TurnPhase::awaitingRollOrPit, 2},
        {std::numeric_limits<std::int64_t>::max(), 3, BrimmochGameRuleset::backgammon, 3, false,
         TurnPhase::awaitingRollOrPit, 2},
        {std::numeric_limits<std::int64_t>::min(), 0, BrimmochGameRuleset::backgammon, 0, true,
         TurnPhase::awaitingRollOrPit, 2},
    };
    for (const Case& c : cases) {
        World world(1, appSeed);
        // Realm 9 is set first to show that configureMode overwrites the realm with the preset's
        // own, which here equals the mode index.
        world.setActiveRealmIndex(9);
        world.configureMode(c.index, std::nullopt);
        EXPECT_EQ(world.activeModeIndex(), c.mode) << c.index;
        EXPECT_EQ(world.ruleset(), c.ruleset) << c.index;
        EXPECT_EQ(world.activeRealmIndex(), c.realm) << c.index;
        EXPECT_TRUE(world.isSeatHuman()[0]) << c.index;
        // Only preset 3 makes seat 1 a computer, and the badge must agree with the seat flag.
        EXPECT_EQ(world.isSeatHuman()[1], c.seatOneHuman) << c.index;
        EXPECT_EQ(world.playerBadges()[1].isHuman, c.seatOneHuman) << c.index;
        EXPECT_EQ(world.phase(), c.phase) << c.index;
        // Kalah uses no dice and starts straight in choosingMove; Ur throws four dice and
        // backgammon two.
        EXPECT_EQ(world.dice().size(), c.diceCount) << c.index;
    }
}

TEST(WorldSetUp, RoyalUrAndKalahOpenings)
{
    World world(1, appSeed);
    // -1 marks an Ur piece not yet entered, so every piece of both seats starts off the board.
    for (const auto& pieces : world.urPieces()) {
        for (const std::int64_t step : pieces) {
            EXPECT_EQ(step, -1);
        }
    }
    EXPECT_FALSE(world.urPendingRoll());
    const float xs[] = {-3, -1, 1, 3};
    for (std::size_t index = 0; index < 4; ++index) {
        const VollaryDieBody& die = world.dice()[index];
        EXPECT_TRUE(die.isTetrahedralUrDie);
        EXPECT_EQ(die.position, glm::vec3(xs[index], 0.52f, 6.6f));
        EXPECT_EQ(die.tintRGB, glm::vec3(0.32f, 0.36f, 0.48f));
        EXPECT_EQ(die.settledValue, 1);
    }
    EXPECT_EQ(world.bannerHeadline(), "Player 1 · Gold — Cast the 4 Babylonian Pyramid Dice!");
    EXPECT_EQ(world.bannerSubline(),
              "Royal Game of Ur (2600 BC) · Rosettes Grant Bonus Roll & Sanctuary");

    world.configureMode(2, std::nullopt);
    // Six pits of 4 per seat, with empty stores at indices 6 and 13.
    EXPECT_EQ(world.mancalaPits(),
              (std::array<std::int64_t, 14>{4, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0}));
    EXPECT_TRUE(world.canExecutePrimaryAction());
    EXPECT_EQ(world.bannerHeadline(), "Player 1 · River Jade — Choose a Pit to Sow!");
    EXPECT_EQ(world.bannerSubline(),
              "Land Last Gem in Your Store for a Bonus Turn · Empty Pit Captures Opposite");
}

TEST(WorldSetUp, SeedReplacesTheRandomStateUnlessItIsZero)
{
    struct Case {
        std::optional<std::uint64_t> seed;
        std::uint64_t expected;
    };
    // A missing seed and an explicit 0 both leave the constructor's state alone; any other value,
    // all ones included, replaces it.
    const Case cases[] = {{std::nullopt, 77}, {0, 77}, {5, 5}, {~0ULL, ~0ULL}};
    for (const Case& c : cases) {
        World world(0, 77);
        world.configureMode(1, c.seed);
        EXPECT_EQ(world.rngState(), c.expected);
    }
    // At construction a seed of 0 is replaced by appSeed; a zero state would stay zero forever
    // under this generator, as the next test shows.
    EXPECT_EQ(World(0, 0).rngState(), appSeed);
}

TEST(WorldSetUp, GeneratorIsXorshift64Star)
{
    World world(0, appSeed);
    world.setRngState(1);
    // From state 1: x ^= x >> 12 leaves 1, x ^= x << 25 gives 2^25 + 1, and x ^= x >> 27 leaves
    // that unchanged, because 2^25 + 1 < 2^27.
    const std::uint64_t stepped = (1ULL << 25) + 1;
    EXPECT_EQ(world.nextRandom(), stepped * multiplier);
    EXPECT_EQ(world.rngState(), stepped);

    // Zero is a fixed point: every shift of 0 is 0, and 0 times the multiplier is 0.
    world.setRngState(0);
    for (int draw = 0; draw < 3; ++draw) {
        EXPECT_EQ(world.nextRandom(), 0u);
    }
    EXPECT_EQ(world.rngState(), 0u);

    // nextFloat01 is one step too: its value is the low 24 bits of that step's output.
    World first(0, appSeed);
    World second(0, appSeed);
    for (int draw = 0; draw < 1000; ++draw) {
        const std::uint64_t output = first.nextRandom();
        const float value = second.nextFloat01();
        ASSERT_EQ(first.rngState(), second.rngState());
        // Dividing the low 24 bits by 2^24 keeps the value in [0, 1); the largest possible value
        // is 16777215 / 16777216.
        ASSERT_EQ(value, float(output & 0xFFFFFF) / 16777216.0f);
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
    }
}

TEST(WorldSetUp, NewMatchReinitialisesOnlyTheRulesetInForce)
{
    // Mode 2 is Kalah; the two primary actions sow pits, so the board then differs from its
    // opening.
    World world(2, appSeed);
    ASSERT_TRUE(world.executeAction(0));
    ASSERT_TRUE(world.executeAction(0));
    world.cycleCameraPreset();
    world.step(0.02f);
    const std::int64_t cues = world.soundCueCounter();
    const auto sownPits = world.mancalaPits();
    ASSERT_GT(cues, 0);

    world.configureMode(0, std::nullopt);
    // The Kalah pits stay as they were while backgammon is in force; clock and camera carry over.
    EXPECT_EQ(world.mancalaPits(), sownPits);
    EXPECT_EQ(world.cameraPresetIndex(), 1);
    EXPECT_FLOAT_EQ(world.elapsedSeconds(), 0.02f);
    // Backgammon's board, by contrast, is reset to its opening.
    EXPECT_EQ(world.backgammonPipCount(0), 167);
    // Roll, let the dice settle at 60 steps per second, then play a move, so seat 0's pip count
    // drops below 167.
    ASSERT_TRUE(world.executeAction(0));
    stepUntilSettled(world, 1.0f / 60.0f);
    ASSERT_TRUE(world.executeAction(0));
    EXPECT_NE(world.backgammonPipCount(0), 167);

    const std::int64_t cuesBeforeReset = world.soundCueCounter();
    world.configureMode(2, std::nullopt);
    EXPECT_EQ(world.mancalaPits(),
              (std::array<std::int64_t, 14>{4, 4, 4, 4, 4, 4, 0, 4, 4, 4, 4, 4, 4, 0}));
    // Returning to Kalah restores its opening pits, and no dice remain since Kalah uses none.
    EXPECT_TRUE(world.dice().empty());
    // No sound for a mode change, and the counter keeps counting across matches.
    EXPECT_EQ(world.soundCueCounter(), cuesBeforeReset);
    EXPECT_GT(cuesBeforeReset, cues);
    // The moved backgammon position and the cube are reset again on the way back.
    world.configureMode(0, std::nullopt);
    EXPECT_EQ(world.backgammonPipCount(0), 167);
    EXPECT_EQ(world.backgammonPipCount(1), 167);
    EXPECT_EQ(world.bgDoublingCube(), 1);
}

TEST(WorldSetUp, TurnHandOver)
{
    struct Case {
        std::int64_t mode;
        std::int64_t seat;
        std::int64_t nextSeat;
        std::int64_t turnAfter;
        TurnPhase phase;
        const char* subline;
    };
    // The turn number rises only when seat 1 hands over to seat 0, so one turn is a round of both
    // seats. Dice games return to awaiting a throw, while Kalah returns to choosing a pit.
    const Case cases[] = {
        {0, 0, 1, 1, TurnPhase::awaitingRollOrPit, "Player 2's Turn · Turn 1"},
        {0, 1, 0, 2, TurnPhase::awaitingRollOrPit, "Player 1's Turn · Turn 2"},
        {1, 1, 0, 2, TurnPhase::awaitingRollOrPit, "Player 1's Turn · Turn 2"},
        {2, 0, 1, 1, TurnPhase::choosingMove, "Player 2's Turn · Turn 1"},
        {2, 1, 0, 2, TurnPhase::choosingMove, "Player 1's Turn · Turn 2"},
    };
    for (const Case& c : cases) {
        World world(c.mode, appSeed);
        Access::activePlayerIndex(world) = c.seat;
        // rollingDice is set first, so the test shows the phase is rewritten rather than left as
        // it was.
        Access::phase(world) = TurnPhase::rollingDice;
        const std::string headline = world.bannerHeadline();
        world.endCurrentSeatTurn();
        EXPECT_EQ(world.activePlayerIndex(), c.nextSeat);
        EXPECT_EQ(world.turnNumber(), c.turnAfter);
        EXPECT_EQ(world.phase(), c.phase);
        EXPECT_EQ(world.bannerSubline(), c.subline);
        // Handing over rewrites the subline but leaves the headline as it was.
        EXPECT_EQ(world.bannerHeadline(), headline);
    }
}

TEST(WorldSetUp, RulesetRawValues)
{
    EXPECT_EQ(brimmochGameRulesetFromRawValue(0), BrimmochGameRuleset::backgammon);
    EXPECT_EQ(brimmochGameRulesetFromRawValue(1), BrimmochGameRuleset::royalUr);
    EXPECT_EQ(brimmochGameRulesetFromRawValue(2), BrimmochGameRuleset::mancala);
    // Raw values outside 0..2 give an empty optional rather than a ruleset.
    EXPECT_FALSE(brimmochGameRulesetFromRawValue(3));
    EXPECT_FALSE(brimmochGameRulesetFromRawValue(-1));
    EXPECT_EQ(rawValue(BrimmochGameRuleset::mancala), 2);
}
