/*
 * Drives a built session host through its operations and checks what reaches the world, the HUD,
 * the cues and the partner table. Covered here are actions, mode selection and its seed, realm,
 * lens and simulcam cycling, received packets, and mute. Shared-table tests pair the host with a
 * PartnerTable over loopback; both sides run on the shared main actor, which the tablelinktest
 * helpers pump until a condition holds. The fixture's HUD subscription counts each publication, so
 * a refresh that shows nothing new counts for nothing.
 */
#include "SessionHostFixture.h"

#include "engine/session/shareplay/SharedMatchReferee.h"
#include "engine/session/shareplay/VollarySharePlayCoordinator.h"

#include "TableLinkTestSupport.h"

#include "TallowickCreatorStudio/Haptics/TeskWeaponCoreHapticsV1250.h"
#include "TallowickCreatorStudio/Music/TeskSoundTesk4AdaptiveMusicEngineV950.h"

#include "platform/audio/AudioPlayerNode.h"

#include <chrono>
#include <variant>
#include <limits>

namespace {

// Whole seconds since the epoch on the system clock, truncated. Used to bracket the clock second
// that selectMode read.
std::int64_t secondsNow()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

class SessionHostOperation : public SessionHostFixture {
protected:
    // If the fixture built no host, the subscription is skipped, because subscribing would
    // dereference a null host.
    void SetUp() override
    {
        SessionHostFixture::SetUp();
        if (m_host == nullptr) {
            return;
        }
        // The subscription object is kept in a member so that counting lasts for the whole test.
        m_hudSubscription =
            m_host->hudState.subscribe([this](const VollaryHUDViewState&) { ++m_hudPublications; });
    }

    platform::Subscription m_hudSubscription;
    int m_hudPublications = 0;
};

TEST_F(SessionHostOperation, ARefusedActionChangesNothingAnAcceptedOneCountsSoundsAndRefreshes)
{
    const std::int64_t tapsBefore = TeskWeaponCoreHapticsV1250::shared().triggeredCount();
    // A refused action leaves every count as it was: no turn packet, no refresh, no cue and no
    // haptic tap.
    m_host->userExecuteAction(TestWorld::disabledAction);
    EXPECT_EQ(m_host->turnPacketCounter(), 0);
    EXPECT_EQ(m_hudPublications, 0);
    EXPECT_FALSE(m_host->synthesizer().synthReady());
    EXPECT_EQ(TeskWeaponCoreHapticsV1250::shared().triggeredCount(), tapsBefore);

    m_host->userExecuteAction(TestWorld::stepOneAction);
    EXPECT_EQ(m_host->turnPacketCounter(), 1);
    EXPECT_EQ(m_hudPublications, 1);
    EXPECT_TRUE(m_host->synthesizer().synthReady());
    EXPECT_EQ(TeskWeaponCoreHapticsV1250::shared().triggeredCount(), tapsBefore + 1);
    EXPECT_EQ(m_host->hudState->activePlayerIndex, 1) << "the refresh shows the handed-over turn";
}

TEST_F(SessionHostOperation, ModeSelectionSeedFollowsTheFormulaAndNeverWraps)
{
    struct Case {
        std::int64_t modeIndex;
        std::int64_t seconds;
        std::uint64_t seed;
    };
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // The seed is modeIndex*9973+20903, with a negative sum counted as 0 and an overflowing sum
    // held at the int64 maximum, XORed with the seconds, where negative seconds count as 0. For
    // example, mode -3 gives -29919+20903=-9016, which counts as 0, and 0^7 is 7. Mode
    // largest/9973 pushes the sum past the maximum, so the result is max^1.
    const Case cases[] = {
        {0, 0, 20903},
        {3, 0, 3 * 9973 + 20903},
        {2, 1'760'000'000, std::uint64_t{2 * 9973 + 20903} ^ 1'760'000'000u},
        {1, -5, 9973 + 20903},                             // a clock before 1970 counts as 0
        {-1, 0, 20903 - 9973},                             // still positive
        {-3, 7, 0 ^ 7u},                                   // negative term counts as 0
        {largest, 0, static_cast<std::uint64_t>(largest)}, // saturates
        {largest / 9973, 1, static_cast<std::uint64_t>(largest) ^ 1u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VollaryUniversalSessionHost::modeSelectionSeed(c.modeIndex, c.seconds), c.seed)
            << "mode " << c.modeIndex << ", seconds " << c.seconds;
    }
}

TEST_F(SessionHostOperation, SelectModeSeedsTheWorldFromTheClockAndSkipsTheSetUpSounds)
{
    m_world->extraSoundEvents = 4;
    const std::int64_t before = secondsNow();
    m_host->selectMode(TestWorld::passAndPlayMode);
    const std::int64_t after = secondsNow();
    EXPECT_EQ(m_world->activeModeIndex(), TestWorld::passAndPlayMode);
    bool matched = false;
    // The clock may tick during selectMode, so every second from before to after is tried, with
    // both ends included.
    for (std::int64_t second = before; second <= after; ++second) {
        matched = matched || m_world->rngState() == VollaryUniversalSessionHost::modeSelectionSeed(
                                                        TestWorld::passAndPlayMode, second);
    }
    EXPECT_TRUE(matched) << "rngState " << m_world->rngState();
    // The sounds raised by the mode's set-up are adopted into the observed count, so the next
    // frame does not play them.
    EXPECT_EQ(m_host->observedSoundCount(), m_world->soundCueCounter());
    EXPECT_EQ(m_hudPublications, 1);
    EXPECT_EQ(m_host->turnPacketCounter(), 0);
}

TEST_F(SessionHostOperation, RealmCycleWrapsAndCountsFewerThanTwoRealmsAsOne)
{
    m_host->cycleRealm();
    EXPECT_EQ(m_world->activeRealmIndex(), 1);
    m_host->cycleRealm();
    EXPECT_EQ(m_world->activeRealmIndex(), 0);
    for (const auto& names : {std::vector<std::string>{}, std::vector<std::string>{"Only Realm"}}) {
        m_world->inner.setRealmNames(names);
        m_world->inner.setActiveRealmIndex(0);
        m_host->cycleRealm();
        EXPECT_EQ(m_world->activeRealmIndex(), 0) << names.size() << " realm names";
    }
    // Four publications, one per cycleRealm call, including the two calls that leave the index at
    // 0.
    EXPECT_EQ(m_hudPublications, 4);
}

TEST_F(SessionHostOperation, RealmCycleFromAnyIndexTheWorldHoldsLandsInsideTheList)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
    const auto realmCount = static_cast<std::int64_t>(m_world->realmNames().size());
    ASSERT_GE(realmCount, 2);
    // The expected index is (from+1) wrapped into [0, count). With three realms, for example, the
    // int64 maximum mod 3 is 1, so the result is 2. The minimum mod 3 in C++ is -2, so the chain
    // gives (-1+3)%3=2.
    const std::pair<std::int64_t, std::int64_t> steps[] = {
        {largest, (largest % realmCount + 1) % realmCount},
        {smallest, ((smallest % realmCount + 1) % realmCount + realmCount) % realmCount},
        {-1, 0},
        {realmCount - 1, 0},
    };
    for (const auto& [from, to] : steps) {
        m_world->inner.setActiveRealmIndex(from);
        m_host->cycleRealm();
        EXPECT_EQ(m_world->activeRealmIndex(), to) << "from " << from;
    }
}

TEST_F(SessionHostOperation, LensCycleStepsThroughTheFixedOverrides)
{
    using Lens = std::optional<float>;
    // The lens override steps through none, 24, 35, 50 and 85 mm, then back to none. A value off
    // that list, such as 28, goes to 24.
    const std::pair<Lens, Lens> steps[] = {
        {std::nullopt, 24.0f}, {24.0f, 35.0f},        {35.0f, 50.0f},
        {50.0f, 85.0f},        {85.0f, std::nullopt}, {28.0f, 24.0f},
    };
    for (const auto& [from, to] : steps) {
        m_world->vcam().manualLensOverrideMm = from;
        m_host->cycleLens();
        EXPECT_EQ(m_world->vcam().manualLensOverrideMm, to) << from.value_or(-1);
    }
}

TEST_F(SessionHostOperation, SimulcamOffZeroesTheDeviceAnglesOnLeavesThem)
{
    m_world->vcam().devicePitchRad = 0.3f;
    m_world->vcam().deviceRollRad = 0.2f;
    m_world->vcam().deviceYawRad = 0.1f;
    m_world->vcam().headParallaxX = 0.5f;
    // Turning simulcam on leaves the device angles as they were; turning it off zeroes pitch, roll
    // and yaw but keeps head parallax.
    m_host->toggleSimulcam();
    EXPECT_TRUE(m_host->simulcam.get());
    EXPECT_TRUE(m_world->vcam().isSimulcamActive);
    EXPECT_FLOAT_EQ(m_world->vcam().devicePitchRad, 0.3f);
    m_host->toggleSimulcam();
    EXPECT_FALSE(m_world->vcam().isSimulcamActive);
    EXPECT_EQ(m_world->vcam().devicePitchRad, 0.0f);
    EXPECT_EQ(m_world->vcam().deviceRollRad, 0.0f);
    EXPECT_EQ(m_world->vcam().deviceYawRad, 0.0f);
    EXPECT_FLOAT_EQ(m_world->vcam().headParallaxX, 0.5f);
    EXPECT_TRUE(m_host->hudState->simulcam == false);
}

TEST_F(SessionHostOperation, AnAppliedPacketSoundsAndRefreshesARefusedOneDoesNothing)
{
    const auto& receive = m_host->sharePlay().onPacketReceived;
    ASSERT_TRUE(static_cast<bool>(receive));
    const std::int64_t observedBefore = m_host->observedSoundCount();
    // The reset carries seed 99, a mode and realm 1. Applying it refreshes the HUD and plays a
    // cue, but the observed count stays for the frame step to adopt.
    receive(VollarySharePlayPacket::matchReset(99, TestWorld::passAndPlayMode, 1));
    EXPECT_EQ(m_world->activeModeIndex(), TestWorld::passAndPlayMode);
    EXPECT_EQ(m_hudPublications, 1);
    EXPECT_TRUE(m_host->synthesizer().synthReady());
    EXPECT_EQ(m_host->observedSoundCount(), observedBefore) << "left to the frame step";

    // Not the seat to move: the world refuses it.
    receive(VollarySharePlayPacket::gameAction(1, 1, 0, 5));
    // Still one publication: the refused packet caused no refresh.
    EXPECT_EQ(m_hudPublications, 1);
}

namespace {

// The partner's table: a link of its own on the same main actor, a world and a referee of its
// own, and what reached it.
struct PartnerTable {
    // Members are built in declaration order: link, coordinator, world, then referee. The
    // referee's send callback reads withholdShares and coordinator only when it runs, after
    // construction has finished.
    PartnerTable()
        : link(std::make_unique<platform::session::TableLink>(platform::MainActor::shared()))
        , coordinator(VollarySharePlayCoordinator::make(*link))
        , referee(
              world, SharedMatchReferee::Side::joiner,
              [this](const VollarySharePlayPacket& packet) {
                  // While withholding, DiceReveal packets are kept in heldBack instead of sent.
                  // Every other packet goes out through the coordinator.
                  if (withholdShares &&
                      std::holds_alternative<VollarySharePlayPacket::DiceReveal>(packet.payload)) {
                      heldBack.push_back(packet);
                  } else {
                      coordinator->sendPacket(packet);
                  }
              })
    {
        // A joining table waits for the host's first match.
        coordinator->onSessionMatchReset = [](const VollarySharePlayPacket&) {
        };
        // Every packet is recorded. A MatchReset starts a match in the referee, and any other
        // packet is handed to the referee.
        coordinator->onPacketReceived = [this](const VollarySharePlayPacket& packet) {
            received.push_back(packet);
            if (const auto* reset =
                    std::get_if<VollarySharePlayPacket::MatchReset>(&packet.payload)) {
                referee.startMatch(*reset, false);
            } else {
                referee.receive(packet);
            }
        };
    }
    ~PartnerTable()
    {
        // The coordinator and then the link are dropped first. By default the referee and world
        // would be destroyed before them, while the packet handler still refers to the referee.
        coordinator.reset();
        link.reset();
    }

    // What reached it of the match itself: resets and actions, without the dice shares.
    std::vector<VollarySharePlayPacket> resetsAndActions() const
    {
        std::vector<VollarySharePlayPacket> kept;
        for (const VollarySharePlayPacket& packet : received) {
            if (std::holds_alternative<VollarySharePlayPacket::MatchReset>(packet.payload) ||
                std::holds_alternative<VollarySharePlayPacket::GameAction>(packet.payload)) {
                kept.push_back(packet);
            }
        }
        return kept;
    }

    // Owned here so the destructor can reset it after the coordinator built on *link.
    std::unique_ptr<platform::session::TableLink> link;
    std::shared_ptr<VollarySharePlayCoordinator> coordinator;
    // Constructed before referee, which takes it by reference.
    TestWorld world{TestWorld::passAndPlayMode};
    SharedMatchReferee referee;
    std::vector<VollarySharePlayPacket> received;
    // A modified table that keeps its dice shares back.
    bool withholdShares = false;
    std::vector<VollarySharePlayPacket> heldBack;
};

// Shifting binds tighter than |, so this is (1<<32)|1 = 4294967297, with one in each 32-bit half.
constexpr std::int64_t firstTurnOfFirstMatch = std::int64_t{1} << 32 | 1;

// The host offers a table in `mode` and the partner joins it over loopback.
void pairWithHost(VollaryUniversalSessionHost& host, PartnerTable& partner, std::int64_t mode)
{
    platform::MainActor& actor = platform::MainActor::shared();
    platform::session::TableLink::shared().configure(platform::session::HostConfiguration{});
    ASSERT_TRUE(tablelinktest::runToEnd(actor, host.sharePlay().startSharePlay("Test", 7, mode)));
    const auto hosting = platform::session::TableLink::shared().hosting();
    ASSERT_TRUE(hosting.has_value());
    partner.link->configure(platform::session::JoinConfiguration{
        .address = "127.0.0.1", .port = hosting->port, .pairingCode = hosting->pairingCode});
    ASSERT_TRUE(tablelinktest::runToEnd(actor, partner.coordinator->startSharePlay("P", 5, 0)));
    ASSERT_TRUE(tablelinktest::pumpUntil(actor, [&] {
        return host.sharePlay().isSharePlayActive && partner.coordinator->isSharePlayActive;
    }));
    // The joining table plays the match the host sends it.
    ASSERT_TRUE(tablelinktest::pumpUntil(actor, [&] { return partner.referee.matchNumber() > 0; }));
}

// Paired with a partner that holds its dice shares back, the host throws: the partner plays the
// throw, and the host's waits for a share that does not come.
void throwWithTheShareHeldBack(VollaryUniversalSessionHost& host, PartnerTable& partner)
{
    // Set before pairing, so that no share sent from the start escapes.
    partner.withholdShares = true;
    pairWithHost(host, partner, TestWorld::passAndPlayMode);
    // A failed ASSERT in pairWithHost returns only from that helper, so the caller must check for
    // a fatal failure itself.
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    host.userExecuteAction(0);
    ASSERT_TRUE(tablelinktest::pumpUntil(platform::MainActor::shared(),
                                         [&] { return !partner.heldBack.empty(); }));
    // The host's throw now waits in its referee for the share the partner kept back.
    ASSERT_TRUE(host.sharedMatchReferee()->pendingLocalAction().has_value());
}

} // namespace

TEST_F(SessionHostOperation, OnlyAcceptedActionsAndModeChangesReachThePartner)
{
    platform::MainActor& actor = platform::MainActor::shared();
    PartnerTable partner;
    // Paired in mode 1, whose session reset reaches the host's world as well.
    pairWithHost(*m_host, partner, 1);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(m_world->activeModeIndex(), 1) << "the session's own reset reached the host's world";
    partner.received.clear();

    m_host->userExecuteAction(TestWorld::disabledAction);
    // The refused action must send nothing; the accepted one becomes the first packet.
    m_host->userExecuteAction(0);
    // The roll waits, at most for the joiner's share of it.
    ASSERT_TRUE(tablelinktest::pumpUntil(actor, [&] { return m_world->activePlayerIndex() == 1; }));
    // A world whose mode set-up moves to another realm: the reset must carry the new one.
    const auto setUpMovesToRealm1 = [inner = &m_world->inner](const std::string& call) {
        if (call == "configureMode") {
            inner->setActiveRealmIndex(1);
        }
    };
    m_world->probe = setUpMovesToRealm1;
    m_host->selectMode(0);
    m_world->probe = nullptr;
    const std::int64_t realmAfterSetUp = m_world->activeRealmIndex();
    ASSERT_EQ(realmAfterSetUp, 1);
    ASSERT_TRUE(
        tablelinktest::pumpUntil(actor, [&] { return partner.resetsAndActions().size() >= 2; }));
    // An extra 100 ms of pumping lets any stray packet arrive before the count is taken.
    tablelinktest::pump(actor, std::chrono::milliseconds(100));
    const std::vector<VollarySharePlayPacket> sent = partner.resetsAndActions();
    ASSERT_EQ(sent.size(), 2u) << "the refused action sent nothing";
    const auto* action = std::get_if<VollarySharePlayPacket::GameAction>(&sent[0].payload);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->turnNumber, firstTurnOfFirstMatch);
    EXPECT_EQ(action->seatIndex, 0);
    EXPECT_EQ(action->actionID, 0);
    EXPECT_EQ(partner.referee.refusedPackets(), 0) << "the partner drew the same roll";
    const auto* reset = std::get_if<VollarySharePlayPacket::MatchReset>(&sent[1].payload);
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->modeIndex, 0);
    EXPECT_EQ(reset->realmIndex, realmAfterSetUp);
    EXPECT_EQ(reset->seed, m_world->rngState());
    EXPECT_TRUE(m_host->hudState->leftSubline.ends_with(" · Table Link Live"));

    // A match kept in the realm shown keeps it against the set-up's choice, on both tables.
    m_world->setActiveRealmIndex(0);
    m_world->probe = setUpMovesToRealm1;
    // With keepCurrent the realm shown stays, even though set-up moves to realm 1; the reset sent
    // carries realm 0.
    m_host->selectMode(0, VollaryUniversalSessionHost::MatchRealm::keepCurrent);
    m_world->probe = nullptr;
    EXPECT_EQ(m_world->activeRealmIndex(), 0);
    ASSERT_TRUE(
        tablelinktest::pumpUntil(actor, [&] { return partner.resetsAndActions().size() >= 3; }));
    const std::vector<VollarySharePlayPacket> sentLater = partner.resetsAndActions();
    const auto* keptReset = std::get_if<VollarySharePlayPacket::MatchReset>(&sentLater[2].payload);
    ASSERT_NE(keptReset, nullptr);
    EXPECT_EQ(keptReset->realmIndex, 0);
}

TEST_F(SessionHostOperation, MuteSilencesCuesAndTheScoreAndUnmuteBringsTheScoreBackAsItWas)
{
    const auto& music = TeskSoundTesk4AdaptiveMusicEngineV950::shared();
    const auto player = music.playerNode();
    // Skipped when the score has no audio output, since volume and playback cannot be checked.
    if (player == nullptr || !player->isPlaying()) {
        GTEST_SKIP() << "The score found no audio output";
    }
    const float volume = player->volume();
    ASSERT_GT(volume, 0.0f);

    // Both seats human, so that every action below is the player's.
    m_host->selectMode(TestWorld::passAndPlayMode);
    m_host->toggleMute();
    EXPECT_TRUE(m_host->hudState->muted);
    EXPECT_EQ(player->volume(), 0.0f) << "the score is silent";
    EXPECT_TRUE(player->isPlaying()) << "and stands where it was";
    m_host->userExecuteAction(0);
    EXPECT_FALSE(m_host->synthesizer().synthReady()) << "no cue is played";

    m_host->toggleMute();
    EXPECT_FALSE(m_host->hudState->muted);
    EXPECT_EQ(music.playerNode(), player);
    EXPECT_EQ(player->volume(), volume);
    EXPECT_TRUE(player->isPlaying());
    m_host->userExecuteAction(0);
    EXPECT_TRUE(m_host->synthesizer().synthReady()) << "the cues play again";
}

TEST_F(SessionHostOperation, TheComputersTurnTakesNoLocalActionAndShowsNoTurnOfThePlayer)
{
    ASSERT_EQ(m_world->activeModeIndex(), TestWorld::versusComputerMode);
    m_host->userExecuteAction(0);
    ASSERT_EQ(m_world->activePlayerIndex(), 1) << "the computer's seat is to move";
    const std::uint64_t rngBefore = m_world->rngState();
    const std::size_t journalBefore = m_world->journal.size();
    // With the computer's seat to move, no index reaches the world and the random state is not
    // advanced.
    for (const std::int64_t action : {0, 1, 2, 3, 4}) {
        m_host->userExecuteAction(action);
    }
    EXPECT_EQ(m_world->journal.size(), journalBefore) << "nothing reached the world";
    EXPECT_EQ(m_world->rngState(), rngBefore);
    EXPECT_FALSE(m_host->hudState->activeSeatPlaysHere);
    EXPECT_FALSE(m_host->hudState->canPrimary);
    for (const VollaryTacticalButton& button : m_host->hudState->tacticalButtons) {
        EXPECT_FALSE(button.isEnabled) << button.id;
    }
}

TEST_F(SessionHostOperation, ASharedTableActsOnlyForItsOwnSeatAndTheHostOrdersResets)
{
    platform::MainActor& actor = platform::MainActor::shared();
    PartnerTable partner;
    pairWithHost(*m_host, partner, TestWorld::passAndPlayMode);
    if (HasFatalFailure()) {
        return;
    }
    // The hosting table holds seat 0 and the joiner holds seat 1.
    EXPECT_EQ(m_host->sharePlay().ownSeatIndex(), 0);
    EXPECT_EQ(partner.coordinator->ownSeatIndex(), 1);
    partner.received.clear();

    // The joining table's packet for the host's seat is refused and counted.
    const std::size_t journalAtStart = m_world->journal.size();
    // The partner sends an action for seat 0, the host's own seat; the host refuses it and counts
    // it.
    partner.coordinator->sendPacket(
        VollarySharePlayPacket::gameAction(firstTurnOfFirstMatch, 0, 0, 963));
    ASSERT_TRUE(
        tablelinktest::pumpUntil(actor, [&] { return m_host->refusedPartnerPackets() == 1; }));
    EXPECT_EQ(m_world->activePlayerIndex(), 0);
    EXPECT_EQ(m_world->journal.size(), journalAtStart) << "no action reached the world";

    // The hosting table plays the first seat, and only it.
    m_host->syncHUD();
    EXPECT_TRUE(m_host->hudState->activeSeatPlaysHere);
    m_host->userExecuteAction(0);
    ASSERT_TRUE(tablelinktest::pumpUntil(actor, [&] { return m_world->activePlayerIndex() == 1; }));
    const std::size_t journalBefore = m_world->journal.size();
    // Seat 1 now moves, and it belongs to the partner, so this action is ignored.
    m_host->userExecuteAction(0);
    EXPECT_EQ(m_world->journal.size(), journalBefore) << "the partner's seat is not played here";
    EXPECT_FALSE(m_host->hudState->activeSeatPlaysHere);
    EXPECT_FALSE(m_host->hudState->canPrimary);
    ASSERT_TRUE(
        tablelinktest::pumpUntil(actor, [&] { return !partner.resetsAndActions().empty(); }));
    tablelinktest::pump(actor, std::chrono::milliseconds(100));
    EXPECT_EQ(partner.resetsAndActions().size(), 1u) << "only the accepted action was sent";
    // Equal scores show the partner applied the same action with the same roll.
    EXPECT_EQ(partner.world.seatScores(), m_world->inner.seatScores());

    // A reset the partner asks for is played by the host and answered with the same reset, so
    // that one the host asked for at the same moment comes first on both tables.
    const VollarySharePlayPacket asked = VollarySharePlayPacket::matchReset(
        4242, TestWorld::passAndPlayMode, m_world->activeRealmIndex());
    partner.received.clear();
    partner.coordinator->sendPacket(asked);
    ASSERT_TRUE(
        tablelinktest::pumpUntil(actor, [&] { return !partner.resetsAndActions().empty(); }));
    EXPECT_EQ(partner.resetsAndActions().front(), asked);
    EXPECT_EQ(m_world->rngState(), 4242u);
    EXPECT_EQ(m_world->activePlayerIndex(), 0);
}

TEST_F(SessionHostOperation, PairingOverAMatchInProgressSaysTheMatchMadeWay)
{
    m_host->selectMode(TestWorld::passAndPlayMode);
    m_host->userExecuteAction(0);
    PartnerTable partner;
    pairWithHost(*m_host, partner, TestWorld::passAndPlayMode);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(m_host->sharePlay().linkStatus.get(), TableLinkStatus::liveNewMatch);
    EXPECT_EQ(m_host->sharePlay().statusBanner.get(),
              std::string(VollarySharePlayCoordinator::liveNewMatchBanner));
    EXPECT_EQ(partner.coordinator->linkStatus.get(), TableLinkStatus::live)
        << "the joining table had no shared match to lose";
}

TEST_F(SessionHostOperation, AWithheldShareEndsTheSharedMatchAndTheTableSaysSo)
{
    platform::MainActor& actor = platform::MainActor::shared();
    PartnerTable partner;
    // Timing starts before the throw, so the elapsed time covers the whole wait for the share.
    const auto waitStarted = std::chrono::steady_clock::now();
    throwWithTheShareHeldBack(*m_host, partner);
    if (HasFatalFailure()) {
        return;
    }
    // Frames go on while the throw waits; once the partner is overdue the session ends.
    ASSERT_TRUE(tablelinktest::pumpUntil(actor, [&] {
        // Frames keep ticking while pumping, since the overdue partner is noticed in frame steps.
        tickFrame(0.05f);
        return !m_host->sharePlay().isSharePlayActive.get();
    }));
    EXPECT_GE(std::chrono::steady_clock::now() - waitStarted,
              SharedMatchReferee::partnerAnswerTime);
    EXPECT_EQ(m_host->sharePlay().linkStatus.get(), TableLinkStatus::partnerUnresponsive);
    // Ending the session drops the shared referee, so sharedMatchReferee returns null.
    EXPECT_EQ(m_host->sharedMatchReferee(), nullptr);
    EXPECT_EQ(m_host->hudState->tableLinkNotice,
              std::string(VollarySharePlayCoordinator::partnerUnresponsiveBanner));
    // The silent partner is hung up on, so it cannot keep the next table out.
    EXPECT_TRUE(tablelinktest::pumpUntil(actor, [&] {
        return partner.coordinator->linkStatus.get() == TableLinkStatus::partnerLeft;
    }));
}

TEST_F(SessionHostOperation, APartnerThatDropsAndComesBackGetsTheHostsMatch)
{
    platform::MainActor& actor = platform::MainActor::shared();
    // Held by unique_ptr so that the partner can drop mid-test and be replaced.
    auto partner = std::make_unique<PartnerTable>();
    pairWithHost(*m_host, *partner, TestWorld::passAndPlayMode);
    if (HasFatalFailure()) {
        return;
    }
    m_host->userExecuteAction(0);
    ASSERT_TRUE(tablelinktest::pumpUntil(actor, [&] { return m_world->activePlayerIndex() == 1; }));
    ASSERT_TRUE(tablelinktest::pumpUntil(actor, [&] {
        return partner->world.matchStateEncoding() == m_world->matchStateEncoding();
    }));
    const std::string hostsMatch = m_world->matchStateEncoding();

    // The partner drops; the host keeps its match while it waits for the next one.
    partner.reset();
    ASSERT_TRUE(tablelinktest::pumpUntil(actor, [&] {
        return m_host->sharePlay().linkStatus.get() == TableLinkStatus::partnerLeft;
    }));
    // One frame passes while no partner is linked, and the host's match survives it.
    tickFrame(0.016f);
    partner = std::make_unique<PartnerTable>();
    pairWithHost(*m_host, *partner, TestWorld::passAndPlayMode);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(m_host->sharePlay().linkStatus.get(), TableLinkStatus::live) << "no match made way";
    EXPECT_EQ(m_world->matchStateEncoding(), hostsMatch);
    ASSERT_TRUE(tablelinktest::pumpUntil(actor, [&] {
        return partner->world.matchStateEncoding() == m_world->matchStateEncoding();
    }));
    // A returning partner first receives the whole match in progress as a MatchHistory, not a new
    // reset.
    EXPECT_TRUE(std::holds_alternative<VollarySharePlayPacket::MatchHistory>(
        partner->received.front().payload))
        << "the host's match came whole, not a new one";
    EXPECT_EQ(partner->referee.refusedPackets(), 0);

    // The match goes on from there: the partner's turn is played at its own table.
    EXPECT_EQ(m_world->activePlayerIndex(), 1);
    // The partner's local action waits at its own table until the host applies it, and seat 0 is
    // then to move.
    ASSERT_EQ(partner->referee.playLocalAction(0), SharedMatchReferee::Outcome::waiting);
    ASSERT_TRUE(tablelinktest::pumpUntil(actor, [&] { return m_world->activePlayerIndex() == 0; }));
    EXPECT_EQ(m_host->refusedPartnerPackets(), 0);
}

TEST_F(SessionHostOperation, ANewMatchThePartnerAsksForMidTurnStartsWhenTheTurnEnds)
{
    platform::MainActor& actor = platform::MainActor::shared();
    PartnerTable partner;
    throwWithTheShareHeldBack(*m_host, partner);
    if (HasFatalFailure()) {
        return;
    }
    // The throw is waiting on the withheld share, so the turn is still under way.
    const std::uint64_t rngMidTurn = m_world->rngState();
    partner.coordinator->sendPacket(VollarySharePlayPacket::matchReset(
        4242, TestWorld::passAndPlayMode, m_world->activeRealmIndex()));
    tablelinktest::pump(actor, std::chrono::milliseconds(100));
    // Neither the pumped packet nor this frame may start the asked-for match while the turn is
    // open.
    tickFrame(0.016f);
    EXPECT_EQ(m_world->rngState(), rngMidTurn) << "the turn under way is not cut off";
    EXPECT_EQ(m_host->sharedMatchReferee()->matchNumber(), 1);

    // The share comes, the throw lands and the turn passes: the asked-for match starts.
    for (const VollarySharePlayPacket& share : partner.heldBack) {
        partner.coordinator->sendPacket(share);
    }
    ASSERT_TRUE(tablelinktest::pumpUntil(actor, [&] { return m_world->activePlayerIndex() == 1; }));
    // The asked-for reset is applied on the next frame after the turn ended, making it match 2
    // with seed 4242.
    tickFrame(0.016f);
    EXPECT_EQ(m_host->sharedMatchReferee()->matchNumber(), 2);
    EXPECT_EQ(m_world->rngState(), 4242u);
    ASSERT_TRUE(
        tablelinktest::pumpUntil(actor, [&] { return partner.referee.matchNumber() == 2; }));
    EXPECT_EQ(m_host->refusedPartnerPackets(), 0);
}
