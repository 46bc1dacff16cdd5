/*
 * Holds TestWorld to the contract of both world protocols: compile-time checks on abstractness and
 * copying, readings free of side effects, the rules for accepted and refused actions and wins,
 * mode and realm handling, scene population, camera stepping, and the replay of actions between
 * peers through share-play packets. observe gathers every protocol reading into one struct with
 * defaulted equality, so whole states can be compared before and after a refused action, or
 * between a sender and a receiver. actLocally mirrors the session host by recording the seat and
 * rngState before acting and building a packet only when the action is accepted.
 */
#include "TestWorld.h"

#include <gtest/gtest.h>
#include <memory>
#include <type_traits>

// The vault is only ever passed by reference; the test world never looks at it.
class VollaryMeshVault {};

namespace {

// Compilation fails if either protocol loses all its pure members or the playable one stops
// deriving from the drawable one, which the pointer conversions in IsHeldThroughEitherProtocol
// need.
static_assert(std::is_abstract_v<VollaryWorldProtocol>);
static_assert(std::is_abstract_v<VollaryPlayableGameWorld>);
static_assert(std::is_base_of_v<VollaryWorldProtocol, VollaryPlayableGameWorld>);
// Worlds are shared reference objects, never copied from outside.
static_assert(!std::is_copy_constructible_v<TestWorld>);
static_assert(!std::is_copy_assignable_v<TestWorld>);

// One empty vault, shared by every populateScene call in this file.
const VollaryMeshVault vault;

// Everything a reader of the two protocols can see, for comparing world states.
struct ObservableState {
    float elapsedSeconds;
    VollaryVCamState vcam;
    VollaryCameraPose activeCamera;
    VollaryEnvironmentPalette activeEnvironment;
    float cameraTrauma;
    glm::vec4 rippleOriginAndRadius;
    float rippleAlpha;
    bool showWaterPlane;
    std::map<VollaryLanguage, std::string> gameDisplayTitle;
    std::vector<VollaryLocalizedASCMetadata> ascMetadataCatalog;
    std::vector<TrailerActCaption> trailerActCaptions;
    std::uint64_t rngState;
    std::vector<VollaryModePreset> modePresets;
    std::int64_t activeModeIndex;
    std::vector<std::string> realmNames;
    std::int64_t activeRealmIndex;
    float orbitYaw;
    float orbitPitch;
    float orbitDistance;
    std::vector<VollaryPlayerBadge> playerBadges;
    std::int64_t activePlayerIndex;
    std::optional<std::string> winnerHeadlineName;
    std::string bannerHeadline;
    std::string bannerSubline;
    std::string leftStatusHeadline;
    std::string leftStatusSubline;
    std::string primaryActionTitle;
    std::string primaryActionSubtitle;
    bool canExecutePrimaryAction;
    std::int64_t lastDieFaceDisplay;
    std::vector<VollaryTacticalButton> tacticalButtons;
    std::int64_t soundCueCounter;
    std::int64_t lastSoundCueKind;

    // The defaulted equality compares each member in turn, so every reading type needs operator==,
    // and a reading left out of this struct and observe is silently ignored by every whole-state
    // comparison.
    friend bool operator==(const ObservableState&, const ObservableState&) = default;
};

ObservableState observe(const VollaryPlayableGameWorld& world)
{
    // Aggregate initialisation, so the calls must stay in the same order as the members above.
    return {world.elapsedSeconds(),
            world.vcam(),
            world.activeCamera(),
            world.activeEnvironment(),
            world.cameraTrauma(),
            world.rippleOriginAndRadius(),
            world.rippleAlpha(),
            world.showWaterPlane(),
            world.gameDisplayTitle(),
            world.ascMetadataCatalog(),
            world.trailerActCaptions(),
            world.rngState(),
            world.modePresets(),
            world.activeModeIndex(),
            world.realmNames(),
            world.activeRealmIndex(),
            world.orbitYaw(),
            world.orbitPitch(),
            world.orbitDistance(),
            world.playerBadges(),
            world.activePlayerIndex(),
            world.winnerHeadlineName(),
            world.bannerHeadline(),
            world.bannerSubline(),
            world.leftStatusHeadline(),
            world.leftStatusSubline(),
            world.primaryActionTitle(),
            world.primaryActionSubtitle(),
            world.canExecutePrimaryAction(),
            world.lastDieFaceDisplay(),
            world.tacticalButtons(),
            world.soundCueCounter(),
            world.lastSoundCueKind()};
}

// Runs a local action the way the session host does and returns the packet it would send.
std::optional<VollarySharePlayPacket> actLocally(VollaryPlayableGameWorld& world,
                                                 std::int64_t actionID, std::int64_t turnNumber)
{
    // Both values are taken first because an accepted action hands the turn to the other seat and
    // may draw from rngState; a receiver needs the values from before the action to replay it.
    const std::int64_t seat = world.activePlayerIndex();
    const std::uint64_t rngStateBefore = world.rngState();
    // A refused action produces no packet, since nothing changed that a peer would need to follow.
    if (!world.executeAction(actionID)) {
        return std::nullopt;
    }
    return VollarySharePlayPacket::gameAction(turnNumber, seat, actionID, rngStateBefore);
}

void playUntilWon(TestWorld& world)
{
    // An ASSERT failure here returns from this helper only; the loop ends once six accepted
    // actions have produced a winner.
    while (!world.winnerHeadlineName()) {
        ASSERT_TRUE(world.executeAction(0));
    }
}

TEST(TestWorld, IsHeldThroughEitherProtocol)
{
    // The same object is reached through both bases; a step taken through the drawable protocol
    // must show up in the playable one's reading.
    const auto world = std::make_shared<TestWorld>();
    const std::shared_ptr<VollaryPlayableGameWorld> playable = world;
    const std::shared_ptr<VollaryWorldProtocol> drawable = playable;
    drawable->step(0.016f);
    EXPECT_FLOAT_EQ(playable->elapsedSeconds(), 0.016f);
}

TEST(TestWorld, ReadingIsFreeOfSideEffects)
{
    TestWorld world;
    world.executeAction(0);
    world.step(0.02f);
    const ObservableState first = observe(world);
    // Reading twice must give equal states; any reading that advanced rngState, a counter or the
    // banner would break this.
    EXPECT_EQ(observe(world), first);
    EXPECT_EQ(world.bannerHeadline(), world.bannerHeadline());
}

TEST(TestWorld, AcceptedActionsDrawFromTheRandomStateAndSound)
{
    // Seed 1 keeps the first draw small enough to work by hand: shifting 1 right by 12 leaves 1,
    // shifting left by 25 adds 2^25, and that shifted right by 27 is 0.
    TestWorld world(TestWorld::passAndPlayMode, 1);
    EXPECT_TRUE(world.executeAction(0));
    // One xorshift64* step from state 1 stores 2^25 + 1.
    EXPECT_EQ(world.rngState(), (1ULL << 25) + 1);
    // The die face is the stored state times the xorshift64* multiplier, wrapping in 64 bits,
    // reduced modulo 6 and moved to the range 1 to 6.
    const std::int64_t face =
        static_cast<std::int64_t>(1 + ((1ULL << 25) + 1) * 0x2545F4914F6CDD1DULL % 6);
    EXPECT_EQ(world.lastDieFaceDisplay(), face);
    EXPECT_EQ(world.seatScores()[0], face);
    EXPECT_EQ(world.soundCueCounter(), 1);
    EXPECT_EQ(world.lastSoundCueKind(), 0);
    // In pass-and-play, every accepted action hands the turn over, so seat 1 now moves.
    EXPECT_EQ(world.activePlayerIndex(), 1);

    const std::uint64_t rngBeforeStep = world.rngState();
    EXPECT_TRUE(world.executeAction(TestWorld::stepOneAction));
    // Step-one adds exactly 1 without a draw, so rngState must not move.
    EXPECT_EQ(world.rngState(), rngBeforeStep);
    EXPECT_EQ(world.seatScores()[1], 1);
    EXPECT_EQ(world.soundCueCounter(), 2);
    // Each kind of action has its own sound cue kind: 0 after the roll, 1 after step-one, 3 after
    // the leap.
    EXPECT_EQ(world.lastSoundCueKind(), 1);

    EXPECT_TRUE(world.executeAction(TestWorld::leapAction));
    EXPECT_NE(world.rngState(), rngBeforeStep);
    EXPECT_EQ(world.lastSoundCueKind(), 3);
    // Only the leap is checked for camera trauma, which must be above zero right after it.
    EXPECT_GT(world.cameraTrauma(), 0);
}

TEST(TestWorld, RefusedActionsChangeNothing)
{
    TestWorld running(TestWorld::passAndPlayMode);
    running.executeAction(0);
    TestWorld won(TestWorld::passAndPlayMode);
    playUntilWon(won);

    // The members are references, so each case acts on the shared running or won world rather than
    // on a copy.
    const struct {
        TestWorld& world;
        std::int64_t actionID;
    } cases[]{
        {running, TestWorld::disabledAction},
        {running, 4},
        {running, -1},
        {running, std::numeric_limits<std::int64_t>::min()},
        {won, 0},
        {won, TestWorld::stepOneAction},
        {won, TestWorld::leapAction},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actionID);
        // The whole observable state is compared, so a refusal that still drew from rngState or
        // counted a sound fails here.
        const ObservableState before = observe(c.world);
        EXPECT_FALSE(c.world.executeAction(c.actionID));
        EXPECT_EQ(observe(c.world), before);
    }
}

TEST(TestWorld, DisabledButtonIsListedButInert)
{
    // The world is const, so the buttons must be readable without a mutable world.
    const TestWorld world;
    const std::vector<VollaryTacticalButton> buttons = world.tacticalButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_TRUE(buttons[0].isEnabled);
    EXPECT_TRUE(buttons[1].isHighlighted);
    EXPECT_EQ(buttons[2].id, TestWorld::disabledAction);
    EXPECT_FALSE(buttons[2].isEnabled);
}

TEST(TestWorld, AWinEndsTheMatch)
{
    TestWorld world;
    playUntilWon(world);
    // The sixth accepted action ends the match; the counter exceeds the action count by one, and
    // the last kind is 2, so the win adds a cue of its own after that action's cue.
    EXPECT_EQ(world.acceptedActionCount(), TestWorld::actionsPerMatch);
    EXPECT_EQ(world.soundCueCounter(), TestWorld::actionsPerMatch + 1);
    EXPECT_EQ(world.lastSoundCueKind(), 2);
    EXPECT_FALSE(world.canExecutePrimaryAction());
    // A finished match offers no tactical buttons at all.
    EXPECT_TRUE(world.tacticalButtons().empty());

    // Forcing the primary action to look available does not let an action through.
    world.forcePrimaryActionAvailability(true);
    EXPECT_TRUE(world.canExecutePrimaryAction());
    EXPECT_TRUE(world.winnerHeadlineName().has_value());
    // executeAction checks for a winner itself instead of relying on canExecutePrimaryAction.
    EXPECT_FALSE(world.executeAction(0));

    // A new match clears the winner; the sound counter keeps counting.
    world.forcePrimaryActionAvailability(std::nullopt);
    // Starting a new match through configureMode is what clears the winner.
    world.configureMode(TestWorld::passAndPlayMode, std::nullopt);
    EXPECT_FALSE(world.winnerHeadlineName().has_value());
    EXPECT_TRUE(world.canExecutePrimaryAction());
    EXPECT_EQ(world.soundCueCounter(), TestWorld::actionsPerMatch + 1);
}

TEST(TestWorld, ModesDecideTheComputerSeat)
{
    const TestWorld versus(TestWorld::versusComputerMode);
    ASSERT_EQ(versus.playerBadges().size(), 2u);
    EXPECT_TRUE(versus.playerBadges()[0].isHuman);
    // In the versus-computer mode seat 1 is the computer's; pass-and-play makes both seats human.
    EXPECT_FALSE(versus.playerBadges()[1].isHuman);

    const TestWorld passAndPlay(TestWorld::passAndPlayMode);
    EXPECT_TRUE(passAndPlay.playerBadges()[1].isHuman);
}

TEST(TestWorld, ConfigureModeClampsTheIndexAndKeepsAZeroSeedOut)
{
    TestWorld world;
    const std::uint64_t state = world.rngState();
    // An index past the end is clamped to the last mode, 1, and a negative one to 0.
    world.configureMode(7, std::nullopt);
    EXPECT_EQ(world.activeModeIndex(), 1);
    world.configureMode(-2, 0);
    EXPECT_EQ(world.activeModeIndex(), 0);
    // A custom seed of 0 is ignored, because a xorshift state of 0 would only ever yield 0.
    EXPECT_EQ(world.rngState(), state);
    world.configureMode(1, 5);
    EXPECT_EQ(world.rngState(), 5u);
}

TEST(TestWorld, AnyRealmIndexAndRealmListStillDraws)
{
    TestWorld world;
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{}, std::vector<std::string>{"Only Realm"},
          std::vector<std::string>{"A", "B"}}) {
        world.setRealmNames(names);
        for (const std::int64_t index :
             {std::int64_t{0}, std::int64_t{1}, std::int64_t{-3},
              std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
            // The index is stored as given, with no clamping, so every reading below must cope
            // with an out-of-range value.
            world.setActiveRealmIndex(index);
            EXPECT_EQ(world.activeRealmIndex(), index);
            (void)world.activeEnvironment();
            const std::string status = world.leftStatusSubline();
            if (names.empty()) {
                // With no realm names the status subline is empty; otherwise it is always one of
                // the listed names, whatever the index.
                EXPECT_TRUE(status.empty());
            } else {
                EXPECT_NE(std::find(names.begin(), names.end(), status), names.end());
            }
        }
    }
    world.setRealmNames({"Day", "Night"});
    world.setActiveRealmIndex(1);
    // Realm 1 of two names shows the water plane and reports its own name.
    EXPECT_TRUE(world.showWaterPlane());
    EXPECT_EQ(world.leftStatusSubline(), "Night");
}

TEST(TestWorld, PopulatesTheSameSceneUntilStepped)
{
    TestWorld world;
    world.executeAction(0);
    VollarySceneBuilder first;
    VollarySceneBuilder second;
    world.populateScene(first, vault);
    world.populateScene(second, vault);
    // Without a step in between, two calls must add identical batches and lights.
    EXPECT_EQ(first.batchesByStem, second.batchesByStem);
    EXPECT_EQ(first.pointLights, second.pointLights);
    EXPECT_EQ(first.batchesByStem.at("TestCube").size(), 3u);
    EXPECT_EQ(first.batchesByStem.at("TestBoard").size(), 1u);
    // The single light is the one over the board, since morePointLights starts empty.
    EXPECT_EQ(first.pointLights.size(), 1u);

    // It only appends to what the builder already holds.
    world.populateScene(second, vault);
    // A second call on the same builder doubles every count, so populateScene never clears what it
    // is given.
    EXPECT_EQ(second.batchesByStem.at("TestCube").size(), 6u);
    EXPECT_EQ(second.pointLights.size(), 2u);
}

TEST(TestWorld, StepFliesASlowFrameWholeAndMovesTheCamera)
{
    TestWorld world;
    world.step(1);
    EXPECT_NEAR(world.elapsedSeconds(), 1.0f, 1e-5f);
    world.step(0);
    // Even a zero step advances the clock, by a tenth of a millisecond according to the expected
    // 1.0001.
    EXPECT_NEAR(world.elapsedSeconds(), 1.0001f, 1e-5f);

    const VollaryCameraPose before = world.activeCamera();
    world.cycleCameraPreset();
    world.step(1.0f / 60);
    // One 60 Hz step only moves the eye toward the new preset; convergeCameraImmediately then puts
    // it exactly on the side shot at (14, 6, 0).
    EXPECT_NE(world.activeCamera().eye, before.eye);
    world.convergeCameraImmediately();
    EXPECT_EQ(world.activeCamera().shotLabel, "Test Side");
    EXPECT_EQ(world.activeCamera().eye, glm::vec3(14, 6, 0));
}

TEST(TestWorld, VirtualCameraIsChangedInPlace)
{
    TestWorld world;
    // The non-const vcam returns a reference, so these edits reach the world and set the lens and
    // shot of the next converged camera.
    world.vcam().manualLensOverrideMm = 85;
    world.vcam().isSimulcamActive = true;
    world.convergeCameraImmediately();
    EXPECT_EQ(world.activeCamera().focalLengthMm, 85);
    EXPECT_EQ(world.activeCamera().shotLabel, "Live 6-DoF Simulcam");
}

TEST(TestWorld, PeersReplayActionsFromTheSenderRandomState)
{
    // Both worlds start from the same mode and seed, so only the replay of packets can keep them
    // level.
    TestWorld sender(TestWorld::passAndPlayMode, 0xABCDEF);
    TestWorld receiver(TestWorld::passAndPlayMode, 0xABCDEF);
    // The receiver's generator has drifted; the packet's state brings it back.
    receiver.setRngState(12345);

    std::int64_t turn = 0;
    for (const std::int64_t actionID :
         {std::int64_t{0}, TestWorld::leapAction, TestWorld::stepOneAction, std::int64_t{0},
          TestWorld::leapAction}) {
        const std::optional<VollarySharePlayPacket> packet = actLocally(sender, actionID, ++turn);
        ASSERT_TRUE(packet.has_value());
        // The packet goes through its JSON text, so encoding and decoding are part of the replay
        // being checked.
        EXPECT_TRUE(receiver.applySharePlayPacket(
            VollarySharePlayPacket::decodeJSON(packet->encodedJSON())));
        // Equality after every packet covers rngState, scores, banner, sound and turn, not just
        // the final scores.
        EXPECT_EQ(observe(receiver), observe(sender));
    }
    EXPECT_EQ(receiver.seatScores(), sender.seatScores());
}

TEST(TestWorld, DropsAnActionForTheSeatNotToMove)
{
    TestWorld world(TestWorld::passAndPlayMode);
    const ObservableState before = observe(world);
    // The packet claims seat 1 while seat 0 is to move; it is refused, and rngState does not take
    // the packet's 77.
    EXPECT_FALSE(world.applySharePlayPacket(VollarySharePlayPacket::gameAction(1, 1, 0, 77)));
    EXPECT_EQ(observe(world), before);
}

TEST(TestWorld, MatchResetRestartsWithTheSharedSeedModeAndRealm)
{
    TestWorld world;
    world.executeAction(0);
    // The reset takes seed 42, mode 1 and realm 1 from the packet, clears the accepted count and
    // gives the turn to seat 0.
    EXPECT_TRUE(world.applySharePlayPacket(VollarySharePlayPacket::matchReset(42, 1, 1)));
    EXPECT_EQ(world.rngState(), 42u);
    EXPECT_EQ(world.activeModeIndex(), 1);
    EXPECT_EQ(world.activeRealmIndex(), 1);
    EXPECT_EQ(world.acceptedActionCount(), 0);
    EXPECT_EQ(world.activePlayerIndex(), 0);

    // A zero seed keeps the random state running.
    EXPECT_TRUE(world.applySharePlayPacket(VollarySharePlayPacket::matchReset(0, 0, 0)));
    EXPECT_EQ(world.rngState(), 42u);
    EXPECT_EQ(world.activeModeIndex(), 0);
}

TEST(TestWorld, PromoScenariosAreReproducible)
{
    TestWorld first;
    // The worlds start from different modes and seeds, so equal results show that the promo slot
    // fixes the scores and random state itself.
    TestWorld second(TestWorld::passAndPlayMode, 99);
    first.configureForPromoScenario(3);
    second.configureForPromoScenario(3);
    EXPECT_EQ(first.seatScores(), second.seatScores());
    EXPECT_EQ(first.rngState(), second.rngState());
    EXPECT_EQ(first.acceptedActionCount(), 3);
}

} // namespace
