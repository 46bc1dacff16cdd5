/*
 * Tests that configureForPromoScenario turns a slot number into a match ready for a listing
 * screenshot. Each slot picks a mode, realm, seat kinds, camera preset and orbit, and its board
 * must be exactly the board that the same mode and seed reach after eight
 * stepSimulatedPlaytestTurn calls. pictureOf gathers everything visible of a world into a
 * PromoPicture, and worlds are compared with its defaulted equality. eightTurnsFrom builds the
 * expected picture by hand. priorStates lists set-ups a world may already be in, and the slot's
 * result must not depend on any of them.
 */
#include "WorldTestSupport.h"

#include <functional>
#include <numeric>
#include <string>

namespace {

// The seed of slot s is promoSeedBase + 113 * s, so slot 3 plays from promoSeedBase + 339.
constexpr std::uint64_t promoSeedBase = 0xB516000;

// Everything a listing screenshot shows of a world, for comparing two worlds.
struct PromoPicture {
    BrimmochGameRuleset ruleset;
    std::int64_t activeModeIndex;
    std::int64_t activeRealmIndex;
    std::uint64_t rngState;
    TurnPhase phase;
    std::int64_t activePlayerIndex;
    std::int64_t turnNumber;
    std::optional<std::int64_t> winnerSeatIndex;
    std::array<bool, 2> isSeatHuman;
    std::array<std::int64_t, 25> bgPoints;
    std::array<std::int64_t, 2> bgBar;
    std::array<std::int64_t, 2> bgBorneOff;
    std::vector<std::int64_t> bgRemainingDice;
    std::int64_t bgDoublingCube;
    std::optional<std::int64_t> urPendingRoll;
    // One entry per die: its settled face, or -1 while it still moves, so a resting die never
    // matches a flying one.
    std::vector<std::int64_t> settledDiceValues;
    std::int64_t cameraPresetIndex;
    float orbitYaw;
    float orbitPitch;
    float orbitDistance;
    std::string bannerHeadline;
    std::string bannerSubline;
    std::string leftStatusSubline;
    std::string primaryActionTitle;
    std::vector<VollaryPlayerBadge> badges;
    std::vector<VollaryTacticalButton> buttons;
    // Every piece, pit and die where it is drawn.
    decltype(VollarySceneBuilder::batchesByStem) scene;

    // The defaulted equality compares every field, floats and the scene batches included, with
    // exact equality.
    friend bool operator==(const PromoPicture&, const PromoPicture&) = default;
};

// Reads the world through its getters, so a mismatch points at a visible difference rather than at
// hidden state.
PromoPicture pictureOf(World& world)
{
    std::vector<std::int64_t> settled;
    for (const VollaryDieBody& die : world.dice()) {
        settled.push_back(die.isSettled ? die.settledValue : -1);
    }
    // The fields of the rule sets not in force keep whatever an earlier match left in them;
    // nothing reads or shows them.
    const bool backgammon = world.ruleset() == BrimmochGameRuleset::backgammon;
    const bool royalUr = world.ruleset() == BrimmochGameRuleset::royalUr;
    // Aggregate initialisation, so the values must follow the field order of PromoPicture exactly.
    return {world.ruleset(),
            world.activeModeIndex(),
            world.activeRealmIndex(),
            world.rngState(),
            world.phase(),
            world.activePlayerIndex(),
            world.turnNumber(),
            world.winnerSeatIndex(),
            world.isSeatHuman(),
            backgammon ? world.bgPoints() : std::array<std::int64_t, 25>{},
            backgammon ? world.bgBar() : std::array<std::int64_t, 2>{},
            backgammon ? world.bgBorneOff() : std::array<std::int64_t, 2>{},
            backgammon ? world.bgRemainingDice() : std::vector<std::int64_t>{},
            backgammon ? world.bgDoublingCube() : 0,
            royalUr ? world.urPendingRoll() : std::nullopt,
            settled,
            world.cameraPresetIndex(),
            world.orbitYaw(),
            world.orbitPitch(),
            world.orbitDistance(),
            world.bannerHeadline(),
            world.bannerSubline(),
            world.leftStatusSubline(),
            world.primaryActionTitle(),
            world.playerBadges(),
            world.tacticalButtons(),
            populatedScene(world).batchesByStem};
}

// The slot's match played by hand: the same mode and seed, then eight automatic turns.
PromoPicture eightTurnsFrom(std::int64_t mode, std::uint64_t seed)
{
    // Uses the same constructor arguments the slot is expected to use internally, with camera and
    // orbit left at the constructor's values.
    World world(mode, seed);
    for (int turn = 0; turn < 8; ++turn) {
        world.stepSimulatedPlaytestTurn();
    }
    return pictureOf(world);
}

// Worlds in states a promotional set-up may start from.
std::vector<std::pair<std::string, std::function<void(World&)>>> priorStates()
{
    // Each entry pairs a label for the failure message with a set-up run on a freshly built world.
    return {
        {"fresh",
         [](World&) {
         }},
        {"dice in the air, other realm, camera and orbit",
         [](World& world) {
             // A Royal Ur throw stepped for 17 frames of 0.013 s, about 0.22 s, with the realm
             // index pushed out of range, the camera preset cycled twice, the orbit moved and
             // camera shake forced up.
             world.configureMode(royalUrMode, 991);
             ASSERT_TRUE(world.executeAction(0));
             for (int frame = 0; frame < 17; ++frame) {
                 world.step(0.013f);
             }
             world.setActiveRealmIndex(-3);
             world.cycleCameraPreset();
             world.cycleCameraPreset();
             world.setOrbitYaw(2.5f);
             world.setOrbitDistance(33);
             Access::cameraTrauma(world) = 0.9f;
         }},
        {"a finished Kalah match",
         [](World& world) {
             world.configureMode(kalahMode, 5);
             // Plays action 0 until someone wins, and every action must be accepted along the way.
             while (!world.winnerSeatIndex()) {
                 ASSERT_TRUE(world.executeAction(0));
             }
         }},
        {"another slot",
         [](World& world) {
             // Leaves another slot's scenario in place, which the slot under test must fully
             // overwrite.
             world.configureForPromoScenario(1);
         }},
        {"backgammon well under way",
         [](World& world) {
             world.configureMode(versusComputerMode, 12345);
             for (int turn = 0; turn < 11; ++turn) {
                 world.stepSimulatedPlaytestTurn();
             }
             // Raises the doubling cube past its value in play, so a slot that forgets to reset it
             // is caught.
             Access::bgDoublingCube(world) = 8;
         }},
    };
}

} // namespace

// Every listed slot is configured on a world that starts as backgammon with seed 1, so the mode
// change itself is exercised.
TEST(PromoScenario, SlotsChooseModeSeedCameraAndOrbit)
{
    struct Case {
        std::int64_t slot;
        std::int64_t mode;
        BrimmochGameRuleset ruleset;
        std::int64_t realm;
        bool seatOneHuman;
        std::int64_t cameraPreset;
        float yaw;
    };
    const std::vector<Case> cases{
        {0, backgammonMode, BrimmochGameRuleset::backgammon, 0, true, 0, 0.16f},
        {3, royalUrMode, BrimmochGameRuleset::royalUr, 1, true, 0, -0.22f},
        {4, royalUrMode, BrimmochGameRuleset::royalUr, 1, true, 1, 0.16f},
        {5, kalahMode, BrimmochGameRuleset::mancala, 2, true, 1, -0.22f},
        {7, versusComputerMode, BrimmochGameRuleset::backgammon, 3, false, 0, -0.22f},
        {8, backgammonMode, BrimmochGameRuleset::backgammon, 0, true, 0, 0.16f},
        {13, kalahMode, BrimmochGameRuleset::mancala, 2, true, 0, -0.22f},
    };
    for (const Case& c : cases) {
        World world(backgammonMode, 1);
        world.configureForPromoScenario(c.slot);
        EXPECT_EQ(world.activeModeIndex(), c.mode) << c.slot;
        EXPECT_EQ(world.ruleset(), c.ruleset) << c.slot;
        EXPECT_EQ(world.activeRealmIndex(), c.realm) << c.slot;
        // Seat 1 is human in every case except slot 7, whose mode is played against the computer.
        EXPECT_EQ(world.isSeatHuman()[1], c.seatOneHuman) << c.slot;
        EXPECT_EQ(world.cameraPresetIndex(), c.cameraPreset) << c.slot;
        EXPECT_EQ(world.orbitYaw(), c.yaw) << c.slot;
        // Pitch and distance are the same for every slot; only yaw and the camera preset vary.
        EXPECT_EQ(world.orbitPitch(), 0.84f) << c.slot;
        EXPECT_EQ(world.orbitDistance(), 19.5f) << c.slot;
        EXPECT_FALSE(world.winnerSeatIndex()) << c.slot;

        // The board is the slot's seed played for eight automatic turns.
        PromoPicture expected = eightTurnsFrom(c.mode, promoSeedBase + 113 * std::uint64_t(c.slot));
        // The hand-played world keeps its own camera, orbit and any winner, so those fields are
        // replaced by what the slot must show: no winner even where eight turns would end the
        // match.
        expected.winnerSeatIndex.reset();
        expected.cameraPresetIndex = c.cameraPreset;
        expected.orbitYaw = c.yaw;
        expected.orbitPitch = 0.84f;
        expected.orbitDistance = 19.5f;
        EXPECT_TRUE(pictureOf(world) == expected) << "slot " << c.slot;
    }
}

// Checks that the eight turns actually moved things, in each of the three games.
TEST(PromoScenario, EightTurnsSpreadThePieces)
{
    World world(backgammonMode, 1);
    world.configureForPromoScenario(0);
    EXPECT_GT(world.turnNumber(), 1);
    // 167 is the pip count of the standard backgammon starting position, so a different count
    // means both seats have moved.
    EXPECT_NE(world.backgammonPipCount(0), 167);
    EXPECT_NE(world.backgammonPipCount(1), 167);

    world.configureForPromoScenario(3);
    const auto& pieces = world.urPieces();
    // Counts pieces whose step is 0 or more, that is, entered at least once (borne-off pieces at
    // 14 included), over both seats.
    const auto onBoard = std::count_if(pieces[0].begin(), pieces[0].end(),
                                       [](std::int64_t step) { return step >= 0; }) +
                         std::count_if(pieces[1].begin(), pieces[1].end(),
                                       [](std::int64_t step) { return step >= 0; });
    EXPECT_GT(onBoard, 0);

    // Kalah never throws: each automatic turn sows until the seat loses its turn.
    world.configureForPromoScenario(5);
    const auto& pits = world.mancalaPits();
    // The 48 seeds are conserved across the pits and stores, and pits 6 and 13 are the stores, so
    // at least one seed was banked.
    EXPECT_EQ(std::accumulate(pits.begin(), pits.end(), std::int64_t(0)), 48);
    EXPECT_GT(pits[6] + pits[13], 0);
    EXPECT_EQ(world.phase(), TurnPhase::choosingMove);
}

TEST(PromoScenario, SameSlotGivesTheSameBoardFromAnyPriorState)
{
    // Slot 1, whose dice hang mid-air, is included so a throw in progress in the prior state
    // cannot leak into it.
    for (const std::int64_t slot : {0, 1, 3, 5, 7}) {
        World reference(backgammonMode, 1);
        reference.configureForPromoScenario(slot);
        const PromoPicture expected = pictureOf(reference);
        for (const auto& [name, prepare] : priorStates()) {
            // A different constructor seed from the reference, so nothing of the constructor's
            // random state may survive configuration.
            World world(backgammonMode, 0xB5120262600);
            prepare(world);
            world.configureForPromoScenario(slot);
            EXPECT_TRUE(pictureOf(world) == expected) << "slot " << slot << " after " << name;
        }
        // Twice in a row on the same world.
        reference.configureForPromoScenario(slot);
        EXPECT_TRUE(pictureOf(reference) == expected) << "slot " << slot << " repeated";
    }
}

// Slot 1 is a backgammon throw frozen at fixed die positions for a close-up shot.
TEST(PromoScenario, SlotOneHangsTheDiceMidAirForTheCloseUp)
{
    World world(kalahMode, 1);
    world.configureForPromoScenario(1);
    EXPECT_EQ(world.ruleset(), BrimmochGameRuleset::backgammon);
    EXPECT_EQ(world.phase(), TurnPhase::rollingDice);
    EXPECT_EQ(world.cameraPresetIndex(), 0);
    EXPECT_EQ(world.orbitYaw(), -0.22f);
    ASSERT_EQ(world.dice().size(), 2u);
    EXPECT_EQ(world.dice()[0].position, glm::vec3(-2.4f, 1.35f, 0.1f));
    EXPECT_EQ(world.dice()[1].position, glm::vec3(-1.0f, 1.62f, 0.4f));

    // The dice had come to rest, so they stay where they hang and actions are refused.
    const std::uint64_t rngState = world.rngState();
    // Half a second of 1/60 s frames leaves the phase and the first die's position unchanged.
    for (int frame = 0; frame < 30; ++frame) {
        world.step(1.0f / 60.0f);
    }
    EXPECT_EQ(world.phase(), TurnPhase::rollingDice);
    EXPECT_EQ(world.dice()[0].position, glm::vec3(-2.4f, 1.35f, 0.1f));
    // The refused action must not draw from the random state either.
    EXPECT_FALSE(world.executeAction(0));
    EXPECT_EQ(world.rngState(), rngState);
    world.convergeCameraImmediately();
    EXPECT_EQ(world.activeCamera().shotLabel, "50mm Dice Macro");
}

TEST(PromoScenario, AutomaticTurn)
{
    // Backgammon: a throw, the dice flown to rest, then the best moves until the turn passes.
    World world(backgammonMode, 0xABCDEF);
    // One automatic turn passes play to seat 1 and leaves the new seat waiting to roll, with more
    // than one sound cue raised along the way.
    world.stepSimulatedPlaytestTurn();
    EXPECT_EQ(world.activePlayerIndex(), 1);
    EXPECT_EQ(world.phase(), TurnPhase::awaitingRollOrPit);
    EXPECT_NE(world.backgammonPipCount(0), 167);
    EXPECT_GT(world.soundCueCounter(), 1);

    // Kalah: pit 2 lands in the store (a bonus turn), so the seat sows again before passing.
    World kalah(kalahMode, 1);
    kalah.stepSimulatedPlaytestTurn();
    EXPECT_EQ(kalah.activePlayerIndex(), 1);
    EXPECT_GE(kalah.soundCueCounter(), 2);

    // A won match is left alone.
    Access::winnerSeatIndex(kalah) = 0;
    const std::array<std::int64_t, 14> pits = kalah.mancalaPits();
    const std::int64_t cues = kalah.soundCueCounter();
    kalah.stepSimulatedPlaytestTurn();
    EXPECT_EQ(kalah.mancalaPits(), pits);
    EXPECT_EQ(kalah.soundCueCounter(), cues);
}

TEST(PromoScenario, StrayNegativeSlotStaysInsideTheModeTable)
{
    World world(backgammonMode, 1);
    // A negative slot still yields a valid mode, here index 2 with yaw -0.22.
    world.configureForPromoScenario(-3);
    EXPECT_EQ(world.activeModeIndex(), 2);
    EXPECT_EQ(world.orbitYaw(), -0.22f);
}
