/*
 * Tests the Royal Game of Ur rules in World: which moves a roll allows, how four landed dice
 * resolve into a roll, the rosette bonus, captures, winning and where pieces sit on the board. A
 * piece's step is -1 while waiting, and 14 once borne off. arrangeRoyalUr writes both seats'
 * pieces and the active seat through Access, leaving the phase and any pending roll as they were.
 * move builds the UrPieceMove values that the tests compare against, score included.
 */
#include "WorldTestSupport.h"

namespace {

using Pieces = std::array<std::int64_t, 7>;

// All seven pieces of a seat still waiting to enter.
constexpr Pieces waiting{-1, -1, -1, -1, -1, -1, -1};

// Writes only pieces and seat; the phase and any pending roll stay as the World constructor left
// them.
void arrangeRoyalUr(World& world, const Pieces& seatZero, const Pieces& seatOne,
                    std::int64_t seat = 0)
{
    Access::urPieces(world) = {seatZero, seatOne};
    Access::activePlayerIndex(world) = seat;
}

UrPieceMove move(std::int64_t piece, std::int64_t dest, bool captures, bool rosette,
                 std::int64_t score)
{
    return {.pieceIdx = piece,
            .destStep = dest,
            .captures = captures,
            .rosette = rosette,
            .score = score};
}

} // namespace

TEST(RoyalUr, LegalMoves)
{
    struct Case {
        const char* name;
        Pieces own;
        Pieces rival;
        std::int64_t roll;
        std::vector<UrPieceMove> expected;
    };
    // A waiting piece enters at step roll - 1, so roll 1 gives step 0 and roll 4 gives the rosette
    // at step 3. Several waiting pieces give a single candidate, from the lowest index. A bear-off
    // needs the exact roll: 12 + 2 reaches 14, while 12 + 3 has no move.
    const Case cases[] = {
        {"opening roll 1 enters the first waiting piece",
         waiting,
         waiting,
         1,
         {move(0, 0, false, false, 10)}},
        {"opening roll 4 enters onto the rosette",
         waiting,
         waiting,
         4,
         {move(0, 3, false, true, 51)}},
        {"no move for a roll of 0", waiting, waiting, 0, {}},
        {"one candidate per occupied step, best first",
         {-1, -1, 2, 14, 14, 14, 14},
         waiting,
         2,
         {move(2, 4, false, false, 18), move(0, 1, false, false, 12)}},
        {"the central rosette is a sanctuary",
         {5, 14, 14, 14, 14, 14, 14},
         {7, -1, -1, -1, -1, -1, -1},
         2,
         {}},
        {"capture on the shared lane",
         {4, 14, 14, 14, 14, 14, 14},
         {6, -1, -1, -1, -1, -1, -1},
         2,
         {move(0, 6, true, false, 60)}},
        {"a rival in its own lane is never captured",
         {0, 14, 14, 14, 14, 14, 14},
         {2, 12, 13, -1, -1, -1, -1},
         2,
         {move(0, 2, false, false, 14)}},
        {"a rival on its steps 12 and 13 is never captured",
         {10, 11, 14, 14, 14, 14, 14},
         {12, 13, -1, -1, -1, -1, -1},
         2,
         {move(1, 13, false, true, 71), move(0, 12, false, false, 34)}},
        {"an own piece blocks its step",
         {1, 3, 14, 14, 14, 14, 14},
         waiting,
         2,
         {move(1, 5, false, false, 20)}},
        {"exact bear-off",
         {12, 14, 14, 14, 14, 14, 14},
         waiting,
         2,
         {move(0, 14, false, false, 50)}},
        {"no move past the end", {12, 14, 14, 14, 14, 14, 14}, waiting, 3, {}},
    };
    for (const Case& c : cases) {
        World world(royalUrMode, 1);
        arrangeRoyalUr(world, c.own, c.rival);
        // The cases are all from seat 0's point of view, the seat arrangeRoyalUr makes active.
        EXPECT_EQ(world.legalUrPieceMoves(0, c.roll), c.expected) << c.name;
    }
}

TEST(RoyalUr, RosetteGrantsABonusThrow)
{
    World world(royalUrMode, 1);
    // The four landed dice each show 1, a roll of 4, so the waiting piece enters onto the rosette
    // at step 3. Seat 0 keeps the turn, with sound cue kind 2.
    landDice(world, {1, 1, 1, 1});
    ASSERT_EQ(world.urPendingRoll(), 4);
    EXPECT_EQ(world.lastDieFaceDisplay(), 4);
    EXPECT_EQ(world.bannerHeadline(), "Pyramid Dice Rolled 4 — Advance a Royal Token!");
    ASSERT_TRUE(world.executeAction(0));
    EXPECT_EQ(world.urPieces()[0][0], 3);
    EXPECT_FALSE(world.urPendingRoll());
    EXPECT_EQ(world.phase(), TurnPhase::awaitingRollOrPit);
    EXPECT_EQ(world.activePlayerIndex(), 0);
    EXPECT_EQ(world.lastSoundCueKind(), 2);
    EXPECT_EQ(world.bannerHeadline(), "SACRED ROSETTE! Player 1 Earns an Immediate Bonus Roll!");
    EXPECT_EQ(world.bannerSubline(),
              "Piece Protected on Star of Ishtar · Cast the 4 Pyramid Dice Again");
}

TEST(RoyalUr, PlainMovePassesTheTurn)
{
    World world(royalUrMode, 1);
    // Two of the four dice show 1, a roll of 2, so the first waiting piece enters at step 1 and
    // the turn passes with cue kind 1.
    landDice(world, {0, 1, 0, 1});
    ASSERT_TRUE(world.executeAction(0));
    EXPECT_EQ(world.urPieces()[0][0], 1);
    EXPECT_EQ(world.lastSoundCueKind(), 1);
    EXPECT_EQ(world.activePlayerIndex(), 1);
    EXPECT_EQ(world.phase(), TurnPhase::awaitingRollOrPit);
}

TEST(RoyalUr, CaptureSendsTheRivalBack)
{
    World world(royalUrMode, 1);
    // The rival has two pieces on step 6; the capture sends only the first back to -1, leaves the
    // other where it was, adds one cue of kind 3 and camera trauma of 0.3.
    arrangeRoyalUr(world, {4, 14, 14, 14, 14, 14, 14}, {6, 6, -1, -1, -1, -1, -1});
    const std::int64_t cues = world.soundCueCounter();
    world.applyUrMove(move(0, 6, true, false, 60), 0);
    EXPECT_EQ(world.urPieces()[1], (Pieces{-1, 6, -1, -1, -1, -1, -1}));
    EXPECT_FLOAT_EQ(world.cameraTrauma(), 0.3f);
    EXPECT_EQ(world.soundCueCounter(), cues + 1);
    EXPECT_EQ(world.lastSoundCueKind(), 3);
    EXPECT_EQ(world.activePlayerIndex(), 1);
}

TEST(RoyalUr, SeventhPieceBorneOffWins)
{
    World world(royalUrMode, 1);
    // Seat 1's last piece sits on step 12, and a roll of 2 bears it off exactly for 7 of 7. The
    // win raises two cues, and the finished match refuses further actions.
    arrangeRoyalUr(world, waiting, {14, 14, 14, 14, 14, 14, 12}, 1);
    landDice(world, {1, 0, 1, 0});
    const std::int64_t cues = world.soundCueCounter();
    ASSERT_TRUE(world.executeAction(0));
    EXPECT_EQ(world.winnerSeatIndex(), 1);
    EXPECT_EQ(world.phase(), TurnPhase::finished);
    EXPECT_EQ(world.bannerHeadline(), "Player 2 Wins the 2600 BC Royal Game of Ur (7/7 Tokens)!");
    EXPECT_EQ(world.soundCueCounter(), cues + 2);
    EXPECT_EQ(world.lastSoundCueKind(), 2);
    EXPECT_FALSE(world.executeAction(0));
}

TEST(RoyalUr, ThrowResolution)
{
    // For each case, the face shown, the pending roll, the seat to move and the banner after the
    // dice land.
    struct Case {
        const char* name;
        Pieces own;
        Pieces rival;
        std::vector<std::int64_t> values;
        std::int64_t display;
        std::optional<std::int64_t> pending;
        std::int64_t seatAfter;
        const char* headline;
    };
    const Case cases[] = {
        {"roll 0 passes",
         waiting,
         waiting,
         {0, 0, 0, 0},
         1,
         std::nullopt,
         1,
         "Babylonian Dice Rolled 0 — Turn Passes!"},
        {"no destination passes",
         {1, 3, 5, 14, 14, 14, 14},
         {7, -1, -1, -1, -1, -1, -1},
         {1, 1, 0, 0},
         2,
         std::nullopt,
         1,
         "Rolled 2 — All Destinations Occupied!"},
        {"a playable roll waits for a move",
         waiting,
         waiting,
         {1, 0, 1, 1},
         3,
         3,
         0,
         "Pyramid Dice Rolled 3 — Advance a Royal Token!"},
    };
    for (const Case& c : cases) {
        World world(royalUrMode, 1);
        arrangeRoyalUr(world, c.own, c.rival);
        landDice(world, c.values);
        EXPECT_EQ(world.lastDieFaceDisplay(), c.display) << c.name;
        EXPECT_EQ(world.urPendingRoll(), c.pending) << c.name;
        EXPECT_EQ(world.activePlayerIndex(), c.seatAfter) << c.name;
        EXPECT_EQ(world.bannerHeadline(), c.headline) << c.name;
        // The seat is choosing a move exactly when a roll is pending; otherwise the next seat is
        // waiting to roll.
        EXPECT_EQ(world.phase(), c.pending ? TurnPhase::choosingMove : TurnPhase::awaitingRollOrPit)
            << c.name;
    }
}

TEST(RoyalUr, ChoiceWithoutPendingRollIsRefused)
{
    World world(royalUrMode, 1);
    // A forced choosingMove phase with no pending roll is refused without raising a sound cue.
    Access::phase(world) = TurnPhase::choosingMove;
    const std::int64_t cues = world.soundCueCounter();
    EXPECT_FALSE(world.executeAction(0));
    EXPECT_EQ(world.soundCueCounter(), cues);

    // A pending roll with nothing to play passes the turn.
    Access::urPieces(world)[0] = {12, 14, 14, 14, 14, 14, 14};
    // A roll of 3 from step 12 would reach 15, past the end, so the accepted action only clears
    // the roll and passes the turn.
    Access::urPendingRoll(world) = 3;
    EXPECT_TRUE(world.executeAction(0));
    EXPECT_FALSE(world.urPendingRoll());
    EXPECT_EQ(world.activePlayerIndex(), 1);
}

TEST(RoyalUr, BoardPositions)
{
    struct Case {
        std::int64_t seat;
        std::int64_t step;
        glm::vec2 xz;
    };
    // Steps 4 to 11 form the shared middle row at z 0, while the other steps sit in each seat's
    // own row, at +2.02 for seat 0 and -2.02 for seat 1. Steps -1 and 14 are off-board spots on
    // each seat's side.
    const Case cases[] = {
        {0, 0, {-1.01f, 2.02f}}, {1, 4, {-7.07f, 0}},     {1, 13, {5.05f, -2.02f}},
        {0, 3, {-7.07f, 2.02f}}, {0, 11, {7.07f, 0}},     {0, 12, {7.07f, 2.02f}},
        {0, -1, {-7.8f, 4.8f}},  {1, -1, {-6.6f, -4.8f}}, {1, 14, {8.2f, -4.5f}},
    };
    for (const Case& c : cases) {
        const glm::vec2 xz = World::urWorldXZ(c.seat, c.step);
        EXPECT_NEAR(xz.x, c.xz.x, 1e-5f) << c.seat << " " << c.step;
        EXPECT_NEAR(xz.y, c.xz.y, 1e-5f) << c.seat << " " << c.step;
    }
    // Across steps -1 to 15, only 3, 7 and 13 count as rosettes.
    for (std::int64_t step = -1; step <= 15; ++step) {
        EXPECT_EQ(World::isUrRosetteStep(step), step == 3 || step == 7 || step == 13) << step;
    }
}
