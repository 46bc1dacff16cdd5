#include "SessionHostFixture.h"

#include "engine/session/shareplay/VollarySharePlayCoordinator.h"

#include "TableLinkTestSupport.h"

#include "TallowickCreatorStudio/Haptics/TeskWeaponCoreHapticsV1250.h"

#include <chrono>
#include <variant>
#include <limits>

namespace {

std::int64_t secondsNow()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

class SessionHostOperation : public SessionHostFixture {
protected:
    void SetUp() override
    {
        SessionHostFixture::SetUp();
        if (host == nullptr)
            return;
        hudSubscription =
            host->hudState.subscribe([this](const VollaryHUDViewState&) { ++hudPublications; });
    }

    platform::Subscription hudSubscription;
    int hudPublications = 0;
};

TEST_F(SessionHostOperation, ARefusedActionChangesNothingAnAcceptedOneCountsSoundsAndRefreshes)
{
    const std::int64_t tapsBefore = TeskWeaponCoreHapticsV1250::shared().triggeredCount();
    host->userExecuteAction(VollaryTestWorld::disabledAction);
    EXPECT_EQ(host->turnPacketCounter(), 0);
    EXPECT_EQ(hudPublications, 0);
    EXPECT_FALSE(host->synthesizer().synthReady());
    EXPECT_EQ(TeskWeaponCoreHapticsV1250::shared().triggeredCount(), tapsBefore);

    host->userExecuteAction(VollaryTestWorld::stepOneAction);
    EXPECT_EQ(host->turnPacketCounter(), 1);
    EXPECT_EQ(hudPublications, 1);
    EXPECT_TRUE(host->synthesizer().synthReady());
    EXPECT_EQ(TeskWeaponCoreHapticsV1250::shared().triggeredCount(), tapsBefore + 1);
    EXPECT_EQ(host->hudState->activePlayerIndex, 1) << "the refresh shows the handed-over turn";
}

TEST_F(SessionHostOperation, ModeSelectionSeedFollowsTheFormulaAndNeverWraps)
{
    struct Case {
        std::int64_t modeIndex;
        std::int64_t seconds;
        std::uint64_t seed;
    };
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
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
    world->extraSoundEvents = 4;
    const std::int64_t before = secondsNow();
    host->selectMode(VollaryTestWorld::passAndPlayMode);
    const std::int64_t after = secondsNow();
    EXPECT_EQ(world->activeModeIndex(), VollaryTestWorld::passAndPlayMode);
    bool matched = false;
    for (std::int64_t second = before; second <= after; ++second) {
        matched = matched || world->rngState() == VollaryUniversalSessionHost::modeSelectionSeed(
                                                      VollaryTestWorld::passAndPlayMode, second);
    }
    EXPECT_TRUE(matched) << "rngState " << world->rngState();
    EXPECT_EQ(host->observedSoundCount(), world->soundCueCounter());
    EXPECT_EQ(hudPublications, 1);
    EXPECT_EQ(host->turnPacketCounter(), 0);
}

TEST_F(SessionHostOperation, RealmCycleWrapsAndCountsFewerThanTwoRealmsAsOne)
{
    host->cycleRealm();
    EXPECT_EQ(world->activeRealmIndex(), 1);
    host->cycleRealm();
    EXPECT_EQ(world->activeRealmIndex(), 0);
    for (const auto& names : {std::vector<std::string>{}, std::vector<std::string>{"Only Realm"}}) {
        world->inner.setRealmNames(names);
        world->inner.setActiveRealmIndex(0);
        host->cycleRealm();
        EXPECT_EQ(world->activeRealmIndex(), 0) << names.size() << " realm names";
    }
    EXPECT_EQ(hudPublications, 4);
}

TEST_F(SessionHostOperation, LensCycleStepsThroughTheFixedOverrides)
{
    using Lens = std::optional<float>;
    const std::pair<Lens, Lens> steps[] = {
        {std::nullopt, 24.0f}, {24.0f, 35.0f},        {35.0f, 50.0f},
        {50.0f, 85.0f},        {85.0f, std::nullopt}, {28.0f, 24.0f},
    };
    for (const auto& [from, to] : steps) {
        world->vcam().manualLensOverrideMm = from;
        host->cycleLens();
        EXPECT_EQ(world->vcam().manualLensOverrideMm, to) << from.value_or(-1);
    }
}

TEST_F(SessionHostOperation, SimulcamOffZeroesTheDeviceAnglesOnLeavesThem)
{
    world->vcam().devicePitchRad = 0.3f;
    world->vcam().deviceRollRad = 0.2f;
    world->vcam().deviceYawRad = 0.1f;
    world->vcam().headParallaxX = 0.5f;
    host->toggleSimulcam();
    EXPECT_TRUE(host->simulcam.get());
    EXPECT_TRUE(world->vcam().isSimulcamActive);
    EXPECT_FLOAT_EQ(world->vcam().devicePitchRad, 0.3f);
    host->toggleSimulcam();
    EXPECT_FALSE(world->vcam().isSimulcamActive);
    EXPECT_EQ(world->vcam().devicePitchRad, 0.0f);
    EXPECT_EQ(world->vcam().deviceRollRad, 0.0f);
    EXPECT_EQ(world->vcam().deviceYawRad, 0.0f);
    EXPECT_FLOAT_EQ(world->vcam().headParallaxX, 0.5f);
    EXPECT_TRUE(host->hudState->simulcam == false);
}

TEST_F(SessionHostOperation, AnAppliedPacketSoundsAndRefreshesARefusedOneDoesNothing)
{
    const auto& receive = host->sharePlay().onPacketReceived;
    ASSERT_TRUE(static_cast<bool>(receive));
    const std::int64_t observedBefore = host->observedSoundCount();
    receive(VollarySharePlayPacket::matchReset(99, VollaryTestWorld::passAndPlayMode, 1));
    EXPECT_EQ(world->activeModeIndex(), VollaryTestWorld::passAndPlayMode);
    EXPECT_EQ(hudPublications, 1);
    EXPECT_TRUE(host->synthesizer().synthReady());
    EXPECT_EQ(host->observedSoundCount(), observedBefore) << "left to the frame step";

    // Not the seat to move: the world refuses it.
    receive(VollarySharePlayPacket::gameAction(1, 1, 0, 5));
    EXPECT_EQ(hudPublications, 1);
}

namespace {

// The partner's table: a link of its own on the same main actor, and what reached it.
struct PartnerTable {
    PartnerTable()
        : link(std::make_unique<platform::session::TableLink>(platform::MainActor::shared()))
        , coordinator(VollarySharePlayCoordinator::make(*link))
    {
        coordinator->onPacketReceived = [this](const VollarySharePlayPacket& packet) {
            received.push_back(packet);
        };
    }
    ~PartnerTable()
    {
        coordinator.reset();
        link.reset();
    }

    std::unique_ptr<platform::session::TableLink> link;
    std::shared_ptr<VollarySharePlayCoordinator> coordinator;
    std::vector<VollarySharePlayPacket> received;
};

} // namespace

TEST_F(SessionHostOperation, OnlyAcceptedActionsAndModeChangesReachThePartner)
{
    platform::MainActor& actor = platform::MainActor::shared();
    platform::session::TableLink::shared().configure(platform::session::HostConfiguration{});
    ASSERT_TRUE(tablelinktest::runToEnd(actor, host->sharePlay().startSharePlay("Test", 7, 1)));
    const auto hosting = platform::session::TableLink::shared().hosting();
    ASSERT_TRUE(hosting.has_value());
    PartnerTable partner;
    partner.link->configure(platform::session::JoinConfiguration{
        .address = "127.0.0.1", .port = hosting->port, .pairingCode = hosting->pairingCode});
    ASSERT_TRUE(tablelinktest::runToEnd(actor, partner.coordinator->startSharePlay("P", 5, 0)));
    ASSERT_TRUE(tablelinktest::pumpUntil(actor, [&] {
        return host->sharePlay().isSharePlayActive && partner.coordinator->isSharePlayActive;
    }));
    EXPECT_EQ(world->activeModeIndex(), 1) << "the session's own reset reached the host's world";
    partner.received.clear();

    const std::uint64_t rngBefore = world->rngState();
    host->userExecuteAction(VollaryTestWorld::disabledAction);
    host->userExecuteAction(0);
    // A world whose mode set-up moves to another realm: the reset must carry the new one.
    world->probe = [inner = &world->inner](const std::string& call) {
        if (call == "configureMode")
            inner->setActiveRealmIndex(1);
    };
    host->selectMode(0);
    world->probe = nullptr;
    const std::int64_t realmAfterSetUp = world->activeRealmIndex();
    ASSERT_EQ(realmAfterSetUp, 1);
    ASSERT_TRUE(tablelinktest::pumpUntil(actor, [&] { return partner.received.size() >= 2; }));
    tablelinktest::pump(actor, std::chrono::milliseconds(100));
    ASSERT_EQ(partner.received.size(), 2u) << "the refused action sent nothing";
    EXPECT_EQ(partner.received[0], VollarySharePlayPacket::gameAction(1, 0, 0, rngBefore));
    const auto* reset =
        std::get_if<VollarySharePlayPacket::MatchReset>(&partner.received[1].payload);
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->modeIndex, 0);
    EXPECT_EQ(reset->realmIndex, realmAfterSetUp);
    EXPECT_EQ(reset->seed, world->rngState());
    EXPECT_TRUE(host->hudState->leftSubline.ends_with(" · SharePlay Live"));
}
