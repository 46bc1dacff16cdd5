/*
 * Tests the turn flow of World across the backgammon, Royal Game of Ur and Kalah modes: which
 * actions are accepted or refused, how a throw draws its launch values, how step clamps frame
 * time, and how share-play packets reset or replay a match. Tests build tables from a mode and a
 * seed, set private state through Access, then drive executeAction, step and applySharePlayPacket.
 * Reference replays the table's random generator to predict throw values. expectSameMatch compares
 * two tables field by field, Snapshot holds what a refused call must leave unchanged, and jamDice
 * stacks the dice so a throw cannot settle by itself. Many tests run two tables at different frame
 * times, or as sender and receiver, and require identical results.
 */
#include "WorldTestSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Baseline frame time: at this step each frame is one physics sub-step, which the jammed-throw
// test relies on to count frames as sub-steps.
constexpr float sixtieth = 1.0f / 60.0f;

// The world's generator, kept apart to predict the throws.
struct Reference {
    std::uint64_t state;

    // Three xor-shifts advance the state, then a multiply keeps the low 24 bits and divides by
    // 2^24, so results lie in [0, 1) with the largest being 16777215/16777216.
    float nextFloat01()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return float((state * 0x2545F4914F6CDD1DULL) & 0xFFFFFF) / 16777216.0f;
    }
};

// Everything a table shows of a match besides the camera and the clock.
void expectSameMatch(const World& a, const World& b, const std::string& where)
{
    // Each check is an ASSERT, which returns from this helper at the first difference, so a
    // random-state split is reported before the differences that follow from it.
    ASSERT_EQ(a.rngState(), b.rngState()) << where;
    ASSERT_EQ(a.phase(), b.phase()) << where;
    ASSERT_EQ(a.activePlayerIndex(), b.activePlayerIndex()) << where;
    ASSERT_EQ(a.turnNumber(), b.turnNumber()) << where;
    ASSERT_EQ(a.winnerSeatIndex(), b.winnerSeatIndex()) << where;
    ASSERT_EQ(a.bgPoints(), b.bgPoints()) << where;
    ASSERT_EQ(a.bgBar(), b.bgBar()) << where;
    ASSERT_EQ(a.bgBorneOff(), b.bgBorneOff()) << where;
    ASSERT_EQ(a.bgRemainingDice(), b.bgRemainingDice()) << where;
    ASSERT_EQ(a.urPieces(), b.urPieces()) << where;
    ASSERT_EQ(a.urPendingRoll(), b.urPendingRoll()) << where;
    ASSERT_EQ(a.mancalaPits(), b.mancalaPits()) << where;
    ASSERT_EQ(a.soundCueCounter(), b.soundCueCounter()) << where;
    ASSERT_EQ(a.bannerHeadline(), b.bannerHeadline()) << where;
    ASSERT_EQ(a.diceBounceCount(), b.diceBounceCount()) << where;
    // Sizes are asserted before the loop, so indexing b's dice by a's count never reads past the
    // end.
    ASSERT_EQ(a.dice().size(), b.dice().size()) << where;
    for (std::size_t index = 0; index < a.dice().size(); ++index) {
        const VollaryDieBody& x = a.dice()[index];
        const VollaryDieBody& y = b.dice()[index];
        ASSERT_EQ(x.settledValue, y.settledValue) << where << " die " << index;
        ASSERT_EQ(x.isSettled, y.isSettled) << where << " die " << index;
        // Position and orientation are compared exactly with no tolerance, so tables stepped at
        // different frame times must match bit for bit.
        ASSERT_EQ(x.position, y.position) << where << " die " << index;
        ASSERT_EQ(x.orientation, y.orientation) << where << " die " << index;
    }
}

// Every observable value an action must leave alone when it is refused.
struct Snapshot {
    std::uint64_t rngState;
    std::int64_t soundCueCounter;
    std::int64_t lastSoundCueKind;
    std::string headline;
    std::string subline;
    TurnPhase phase;
    std::int64_t seat;

    // Values are copied at construction, so later changes to the world do not alter the snapshot.
    explicit Snapshot(const World& world)
        : rngState(world.rngState())
        , soundCueCounter(world.soundCueCounter())
        , lastSoundCueKind(world.lastSoundCueKind())
        , headline(world.bannerHeadline())
        , subline(world.bannerSubline())
        , phase(world.phase())
        , seat(world.activePlayerIndex())
    {
    }

    // The defaulted comparison covers every member, so a field added to Snapshot is checked by
    // every refusal test with no further edits.
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// Stacks the second die exactly on top of the first, so that it keeps hopping on it.
void jamDice(World& world)
{
    // Same x and z with the second die 0.94 higher, and all motion zeroed below, so any movement
    // comes from the physics acting on the stack.
    auto& dice = world.dice();
    dice[0].position = {-2, 0.96f, 0};
    dice[1].position = {-2, 1.9f, 0};
    for (VollaryDieBody& die : dice) {
        die.velocity = {0, 0, 0};
        die.angularVelocity = {0, 0, 0};
    }
}

} // namespace

// Only awaitingRollOrPit and choosingMove accept the primary action; rollingDice and finished
// refuse it, in each of the three modes tried.
TEST(TurnFlow, PrimaryActionFollowsThePhase)
{
    struct Case {
        std::int64_t mode;
        TurnPhase phase;
        bool primary;
    };
    const Case cases[] = {
        {0, TurnPhase::awaitingRollOrPit, true}, {0, TurnPhase::rollingDice, false},
        {0, TurnPhase::choosingMove, true},      {0, TurnPhase::finished, false},
        {1, TurnPhase::rollingDice, false},      {2, TurnPhase::choosingMove, true},
    };
    for (const Case& c : cases) {
        World world(c.mode, 1);
        // Access writes the phase directly and skips the usual transitions, so each case starts
        // from a table that is fresh except for its phase.
        Access::phase(world) = c.phase;
        EXPECT_EQ(world.canExecutePrimaryAction(), c.primary);
    }
}

// On a fresh backgammon table every listed id, negatives and the smallest int64 included, starts a
// throw and leaves the doubling cube at 1; 4 is left out of the list because it is the cube
// action.
TEST(TurnFlow, BackgammonThrowsOnAnyActionButTheCube)
{
    for (const std::int64_t action : std::initializer_list<std::int64_t>{
             0, 1, 3, 5, -1, std::numeric_limits<std::int64_t>::min()}) {
        World world(backgammonMode, 1);
        ASSERT_TRUE(world.executeAction(action)) << action;
        EXPECT_EQ(world.phase(), TurnPhase::rollingDice) << action;
        EXPECT_EQ(world.bgDoublingCube(), 1) << action;
    }
    // The Royal Game of Ur has no cube, so 4 and 9 throw as well.
    for (const std::int64_t action : {0, 4, 9}) {
        World world(royalUrMode, 1);
        ASSERT_TRUE(world.executeAction(action)) << action;
        EXPECT_EQ(world.phase(), TurnPhase::rollingDice) << action;
    }
}

// Each refusal must return false and leave the snapshot and the first die's velocity as they were;
// the cube action (4) is refused while the dice fly.
TEST(TurnFlow, RefusedActionsChangeNothing)
{
    struct Case {
        const char* name;
        std::int64_t mode;
        TurnPhase phase;
        std::int64_t actionID;
    };
    const Case cases[] = {
        {"backgammon dice in the air", 0, TurnPhase::rollingDice, 0},
        {"backgammon cube with dice in the air", 0, TurnPhase::rollingDice, 4},
        {"backgammon finished", 0, TurnPhase::finished, 0},
        {"Royal Game of Ur dice in the air", 1, TurnPhase::rollingDice, 2},
        {"Royal Game of Ur finished", 1, TurnPhase::finished, 0},
    };
    for (const Case& c : cases) {
        World world(c.mode, 1);
        Access::phase(world) = c.phase;
        const Snapshot before(world);
        // The dice are copied before the call, so the velocity check compares against values from
        // before the call.
        const auto dice = world.dice();
        EXPECT_FALSE(world.executeAction(c.actionID)) << c.name;
        EXPECT_TRUE(Snapshot(world) == before) << c.name;
        EXPECT_EQ(world.dice()[0].velocity, dice[0].velocity) << c.name;
    }
}

TEST(TurnFlow, ThrowLaunchesEachDieFromSevenOrderedDraws)
{
    struct Case {
        std::int64_t mode;
        std::vector<glm::vec3> starts;
    };
    // Launch points sit 1.4 apart in x and rise 0.35 per die, with the Royal Game of Ur dice in a
    // row at z = 6.6.
    const Case cases[] = {
        {backgammonMode, {{-2.7f, 4, 0}, {-1.3f, 4.35f, 0}}},
        {royalUrMode,
         {{-2.1f, 4, 6.6f}, {-0.7f, 4.35f, 6.6f}, {0.7f, 4.7f, 6.6f}, {2.1f, 5.05f, 6.6f}}},
    };
    for (const Case& c : cases) {
        World world(c.mode, 0x1234'5678'9ABC'DEF1);
        for (VollaryDieBody& die : world.dice()) {
            // A rotation other than the identity makes keeping the orientation distinguishable
            // from resetting it.
            die.orientation = platform::Quaternion::fromAxisAngle({0, 1, 0}, 0.3f);
        }
        const std::int64_t cues = world.soundCueCounter();
        // The copy starts from the world's state before the throw, so its draws match the world's
        // draw for draw.
        Reference reference{world.rngState()};
        ASSERT_TRUE(world.executeAction(0));
        ASSERT_EQ(world.dice().size(), c.starts.size());
        for (std::size_t index = 0; index < c.starts.size(); ++index) {
            const VollaryDieBody& die = world.dice()[index];
            EXPECT_NEAR(die.position.x, c.starts[index].x, 1e-5f);
            EXPECT_NEAR(die.position.y, c.starts[index].y, 1e-5f);
            EXPECT_NEAR(die.position.z, c.starts[index].z, 1e-5f);
            EXPECT_FALSE(die.isSettled);
            EXPECT_EQ(die.settleTimer, 0.0f);
            // The orientation carries over from the previous rest.
            EXPECT_EQ(die.orientation, platform::Quaternion::fromAxisAngle({0, 1, 0}, 0.3f));
            float r[7];
            for (float& draw : r) {
                draw = reference.nextFloat01();
            }
            // Exact equality: the world must compute these in the same float order as these
            // expressions.
            EXPECT_EQ(die.velocity, glm::vec3((r[0] - 0.5f) * 3, -4.4f, (r[1] - 0.5f) * 2.4f));
            const float spinX = 14 * r[2] + 7;
            const float spinZ = 14 * r[5] + 7;
            EXPECT_EQ(die.angularVelocity, glm::vec3(r[3] < 0.5f ? -spinX : spinX, 12 * r[4] + 6,
                                                     r[6] < 0.5f ? -spinZ : spinZ));
        }
        // After 14 draws for two dice or 28 for four, the generators must agree, so a throw draws
        // nothing beyond these.
        EXPECT_EQ(world.rngState(), reference.state);
        // A throw raises exactly one sound cue, of kind 0.
        EXPECT_EQ(world.soundCueCounter(), cues + 1);
        EXPECT_EQ(world.lastSoundCueKind(), 0);
        EXPECT_EQ(world.bannerHeadline(), "Player 1 Casts the Dice...");
    }
}

TEST(TurnFlow, StepAdvancesByTheFrameTimeFromTheShortestStepUpToAStallsCap)
{
    struct Case {
        float dt;
        float advanced;
    };
    const Case cases[] = {
        {0.05f, 0.05f},
        {0.02f, 0.02f},
        {0.0f, 0.0001f},
        {-3.0f, 0.0001f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0001f},
        // Slow frames are flown whole, a stall up to thirty steps of 0.05 s.
        {0.33f, 0.33f},
        {0.5f, 0.5f},
        {1.0f, 1.0f},
        {10.0f, 1.5f},
        {INFINITY, 1.5f},
    };
    for (const Case& c : cases) {
        World world(kalahMode, 1);
        // Full trauma makes the decay over the advanced time measurable.
        Access::cameraTrauma(world) = 1.0f;
        world.step(c.dt);
        EXPECT_NEAR(world.elapsedSeconds(), c.advanced, 1e-5f) << c.dt;
        EXPECT_NEAR(world.cameraTrauma(), std::max(1.0f - 1.6f * c.advanced, 0.0f), 1e-5f) << c.dt;
    }
    World world(kalahMode, 1);
    // 0.01 minus 0.08 must end at exactly zero, not below it.
    Access::cameraTrauma(world) = 0.01f;
    world.step(0.05f);
    EXPECT_EQ(world.cameraTrauma(), 0.0f);
}

// The shown face is the higher one (2 and 4 show 4), remaining dice keep the throw's order, and
// doubles give four moves. Blocked: seat 0's checker on the bar faces points 19 to 24 each set to
// -2, so nothing is left to play, and the turn passes to seat 1 awaiting a roll.
TEST(TurnFlow, BackgammonThrowResolution)
{
    struct Case {
        const char* name;
        std::vector<std::int64_t> faces;
        bool blocked;
        std::vector<std::int64_t> remaining;
        std::int64_t display;
        const char* headline;
    };
    const Case cases[] = {
        {"plain roll", {6, 5}, false, {6, 5}, 6, "Rolled [6, 5] — Choose Checker Move!"},
        {"smaller die first", {2, 4}, false, {2, 4}, 4, "Rolled [2, 4] — Choose Checker Move!"},
        {"doubles", {3, 3}, false, {3, 3, 3, 3}, 3, "DOUBLES [3-3]! 4 Moves for Player 1!"},
        {"blocked", {6, 6}, true, {}, 6, "Rolled [6, 6] — Blocked by Rival Prime!"},
    };
    for (const Case& c : cases) {
        World world(backgammonMode, 1);
        if (c.blocked) {
            // Seat 0 on the bar against a closed board.
            clearBackgammonBoard(world, {});
            Access::bgBar(world)[0] = 1;
            for (std::int64_t point = 19; point <= 24; ++point) {
                Access::bgPoints(world)[point] = -2;
            }
        }
        landDice(world, c.faces);
        EXPECT_EQ(world.bgRemainingDice(), c.remaining) << c.name;
        EXPECT_EQ(world.lastDieFaceDisplay(), c.display) << c.name;
        EXPECT_EQ(world.bannerHeadline(), c.headline) << c.name;
        EXPECT_EQ(world.phase(), c.blocked ? TurnPhase::awaitingRollOrPit : TurnPhase::choosingMove)
            << c.name;
        EXPECT_EQ(world.activePlayerIndex(), c.blocked ? 1 : 0) << c.name;
    }
}

// Both tables share a seed; one flies each throw at sixtieths, the other at the listed frame time,
// including times covering many sub-steps per frame. Forcing awaitingRollOrPit lets five throws
// chain on one random state, so a split in any throw shows in all later ones.
TEST(TurnFlow, DiceAreSteppedInFixedSubSteps)
{
    // Frame times that are not whole sixtieths land the same faces as sixtieths do, and the
    // throw is resolved within the frame that completes the resting sub-step.
    for (const std::int64_t mode : {backgammonMode, royalUrMode}) {
        for (const float dt : {1.0f / 30.0f, 1.0f / 144.0f, 0.0123f, 0.05f, 0.33f, 0.5f}) {
            World reference(mode, 0xC0FFEE);
            World world(mode, 0xC0FFEE);
            for (int throwIndex = 0; throwIndex < 5; ++throwIndex) {
                Access::phase(reference) = TurnPhase::awaitingRollOrPit;
                Access::phase(world) = TurnPhase::awaitingRollOrPit;
                ASSERT_TRUE(reference.executeAction(0));
                ASSERT_TRUE(world.executeAction(0));
                stepUntilSettled(reference, sixtieth);
                stepUntilSettled(world, dt);
                expectSameMatch(reference, world,
                                "mode " + std::to_string(mode) + " dt " + std::to_string(dt));
            }
        }
    }
}

// The 2000-frame cap only guards against a loop that never ends; the expected count is the
// forced-settle limit, since at one sub-step per frame frames equal sub-steps.
TEST(TurnFlow, JammedThrowIsSettledAfterEightSeconds)
{
    World world(backgammonMode, 1);
    ASSERT_TRUE(world.executeAction(0));
    jamDice(world);
    int frames = 0;
    while (world.phase() == TurnPhase::rollingDice && frames < 2000) {
        world.step(sixtieth);
        ++frames;
    }
    EXPECT_EQ(frames, DiceFixedStep::settleLimitSubSteps);
    EXPECT_EQ(world.phase(), TurnPhase::choosingMove);
    for (const VollaryDieBody& die : world.dice()) {
        EXPECT_TRUE(die.isSettled);
        EXPECT_GE(die.settledValue, 1);
        EXPECT_LE(die.settledValue, 6);
    }
    // The shown face is the higher of the two forced faces.
    EXPECT_EQ(world.lastDieFaceDisplay(),
              std::max(world.dice()[0].settledValue, world.dice()[1].settledValue));

    // The same jam on another table with other frame times settles on the same faces.
    World other(backgammonMode, 1);
    ASSERT_TRUE(other.executeAction(0));
    jamDice(other);
    stepUntilSettled(other, 1.0f / 144.0f);
    expectSameMatch(world, other, "jammed throw");
}

TEST(TurnFlow, MatchResetPacket)
{
    World world(backgammonMode, 99);
    ASSERT_TRUE(world.executeAction(0));
    const std::uint64_t state = world.rngState();
    // The reset changes the ruleset and realm and returns to awaitingRollOrPit, while the random
    // state stays as it was after the throw.
    EXPECT_TRUE(world.applySharePlayPacket(VollarySharePlayPacket::matchReset(0, 1, 2)));
    EXPECT_EQ(world.ruleset(), BrimmochGameRuleset::royalUr);
    EXPECT_EQ(world.rngState(), state);
    EXPECT_EQ(world.activeRealmIndex(), 2);
    EXPECT_EQ(world.phase(), TurnPhase::awaitingRollOrPit);

    // Here the packet's state is adopted as the table's random state.
    EXPECT_TRUE(world.applySharePlayPacket(VollarySharePlayPacket::matchReset(~0ULL, 9, 3)));
    EXPECT_EQ(world.activeModeIndex(), 3);
    EXPECT_EQ(world.rngState(), ~0ULL);
    EXPECT_EQ(world.activeRealmIndex(), 3);

    // A realm the table does not have drops the whole packet.
    ASSERT_TRUE(world.executeAction(0));
    // Throwing first makes the snapshot hold a changed random state and phase, so a partly applied
    // reset would show.
    const Snapshot before(world);
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // Out-of-range realms at both ends, the int64 limits included, must each drop the whole
    // packet, leaving realm 3 in place.
    for (const std::int64_t realm : {std::int64_t{-5}, std::int64_t{-1}, std::int64_t{4}, largest,
                                     std::numeric_limits<std::int64_t>::min()}) {
        EXPECT_FALSE(world.applySharePlayPacket(VollarySharePlayPacket::matchReset(7, 1, realm)))
            << "realm " << realm;
        EXPECT_TRUE(Snapshot(world) == before) << "realm " << realm;
        EXPECT_EQ(world.activeRealmIndex(), 3) << "realm " << realm;
    }

    // A foreign realm index set locally still lights and names a realm.
    world.setActiveRealmIndex(-5);
    // The lambda builds a fresh table only to read the environment of realm zero.
    EXPECT_EQ(world.activeEnvironment(), [] {
        World realmZero(backgammonMode, 1);
        return realmZero.activeEnvironment();
    }());
    EXPECT_FALSE(world.leftStatusSubline().empty());
}

// Each packet carries the sender's random state from before its action, so the receiver, started
// at 42, adopts it and replays the action. The receiver steps at 1/144 s against the sender's
// sixtieths, for up to 40 actions or until someone wins.
TEST(TurnFlow, GameActionPacketReplaysTheSendersAction)
{
    World sender(royalUrMode, 0xABCDEF);
    World receiver(royalUrMode, 0xABCDEF);
    receiver.setRngState(42); // The tables' random states need not agree before the packet.
    for (int action = 0; action < 40 && !sender.winnerSeatIndex(); ++action) {
        const std::int64_t seat = sender.activePlayerIndex();
        const std::uint64_t before = sender.rngState();
        ASSERT_TRUE(sender.executeAction(0));
        ASSERT_TRUE(receiver.applySharePlayPacket(
            VollarySharePlayPacket::gameAction(action, seat, 0, before)));
        stepUntilSettled(sender, sixtieth);
        stepUntilSettled(receiver, 1.0f / 144.0f);
        expectSameMatch(sender, receiver, "action " + std::to_string(action));
    }
}

// Seats 1 and -1 are not the seat active at the start, so both packets are dropped and their
// carried state 777 is never adopted.
TEST(TurnFlow, GameActionPacketForTheOtherSeatIsDropped)
{
    World world(backgammonMode, 5);
    const Snapshot before(world);
    EXPECT_FALSE(world.applySharePlayPacket(VollarySharePlayPacket::gameAction(1, 1, 0, 777)));
    EXPECT_TRUE(Snapshot(world) == before);
    EXPECT_FALSE(world.applySharePlayPacket(VollarySharePlayPacket::gameAction(1, -1, 0, 777)));
    EXPECT_TRUE(Snapshot(world) == before);
}

// The refused packet must not adopt its carried state either; the snapshot's random state guards
// this.
TEST(TurnFlow, RefusedGameActionKeepsTheRandomState)
{
    World world(royalUrMode, 5);
    Access::phase(world) = TurnPhase::choosingMove;
    const Snapshot before(world);
    EXPECT_FALSE(world.applySharePlayPacket(VollarySharePlayPacket::gameAction(1, 0, 0, 777)));
    EXPECT_TRUE(Snapshot(world) == before);
}

// The throw packet leaves the receiver with dice in the air; the move packet must land them and
// apply the move, so the tables match without the receiver ever stepping.
TEST(TurnFlow, GameActionLandsDiceStillInTheAir)
{
    // The partner's table has already landed its throw and played a move; ours has not flown
    // a single frame yet.
    World sender(backgammonMode, 0x5EED);
    World receiver(backgammonMode, 0x5EED);
    const std::uint64_t throwState = sender.rngState();
    ASSERT_TRUE(sender.executeAction(0));
    stepUntilSettled(sender, sixtieth);
    ASSERT_EQ(sender.phase(), TurnPhase::choosingMove);
    const std::uint64_t moveState = sender.rngState();
    ASSERT_TRUE(sender.executeAction(0));

    ASSERT_TRUE(
        receiver.applySharePlayPacket(VollarySharePlayPacket::gameAction(1, 0, 0, throwState)));
    ASSERT_EQ(receiver.phase(), TurnPhase::rollingDice);
    ASSERT_TRUE(
        receiver.applySharePlayPacket(VollarySharePlayPacket::gameAction(1, 0, 0, moveState)));
    expectSameMatch(sender, receiver, "move after a throw in the air");
}

// In each seat pattern, seats marked true pick a random legal option and the others send action 0.
// action = 1 + next % options lies in 1 to options. The fast table steps at 1/144 s, the slow one
// at 1/30 s; options are counted on the fast table, and the two must match after each action.
TEST(TurnFlow, TablesWithDifferentFrameTimesStayIdentical)
{
    const std::array<bool, 2> randomSeats[] = {{false, true}, {true, false}, {true, true}};
    for (const std::int64_t mode : {backgammonMode, royalUrMode, kalahMode}) {
        for (const auto& randomSeat : randomSeats) {
            World fast(mode, 0xB5120262600 + std::uint64_t(mode));
            World slow(mode, 0xB5120262600 + std::uint64_t(mode));
            ChoiceGenerator choices{std::uint64_t(mode) * 7 + (randomSeat[0] ? 1 : 0)};
            std::int64_t actions = 0;
            // The 3000-action cap keeps the loop finite; the check after the loop requires that
            // someone has won.
            while (!fast.winnerSeatIndex() && actions < 3000) {
                std::int64_t action = 0;
                const std::size_t options = optionCount(fast);
                if (fast.phase() == TurnPhase::choosingMove &&
                    randomSeat[std::size_t(fast.activePlayerIndex())] && options > 0) {
                    action = 1 + std::int64_t(choices.next() % options);
                }
                ASSERT_TRUE(fast.executeAction(action));
                ASSERT_TRUE(slow.executeAction(action));
                ++actions;
                if (fast.phase() == TurnPhase::rollingDice) {
                    stepUntilSettled(fast, 1.0f / 144.0f);
                    stepUntilSettled(slow, 1.0f / 30.0f);
                }
                expectSameMatch(fast, slow,
                                "mode " + std::to_string(mode) + " action " +
                                    std::to_string(actions));
            }
            EXPECT_TRUE(fast.winnerSeatIndex()) << "mode " << mode;
        }
    }
}
