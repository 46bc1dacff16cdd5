#include "engine/session/shareplay/VollarySharePlayCoordinator.h"

#include "platform/core/Json.h"

#include "TableLinkTestSupport.h"

#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace tablelinktest;
using platform::MainActor;
using platform::session::GroupSessionState;
using platform::session::HostConfiguration;
using platform::session::JoinConfiguration;
using platform::session::TableLink;

namespace {

using Packets = std::vector<VollarySharePlayPacket>;

constexpr std::uint64_t largestSeed = std::numeric_limits<std::uint64_t>::max();

// One table: its link, its coordinator and what reached the coordinator's handler.
struct Table {
    explicit Table(MainActor& actor)
        : link(std::make_unique<TableLink>(actor))
        , coordinator(VollarySharePlayCoordinator::make(*link))
    {
        coordinator->onPacketReceived = [this](const VollarySharePlayPacket& packet) {
            received.push_back(packet);
        };
    }
    ~Table()
    {
        // The link outlives the coordinator.
        coordinator.reset();
        link.reset();
    }

    std::unique_ptr<TableLink> link;
    std::shared_ptr<VollarySharePlayCoordinator> coordinator;
    Packets received;
};

class VollarySharePlayCoordinatorTests : public ::testing::Test {
protected:
    bool pumpUntil(const std::function<bool()>& condition)
    {
        return tablelinktest::pumpUntil(actor, condition);
    }
    void pump(std::chrono::milliseconds duration) { tablelinktest::pump(actor, duration); }

    void startSharePlay(Table& table, std::string title, std::uint64_t seed, std::int64_t mode)
    {
        ASSERT_TRUE(
            runToEnd(actor, table.coordinator->startSharePlay(std::move(title), seed, mode)));
    }

    void configureJoin(Table& table, const platform::session::TableLinkHosting& hosting)
    {
        table.link->configure(JoinConfiguration{
            .address = "127.0.0.1", .port = hosting.port, .pairingCode = hosting.pairingCode});
    }

    // The host offers the activity, the joiner pairs, and both have configured the session.
    void hostAndJoin(Table& hostTable, Table& joinTable, std::uint64_t seed, std::int64_t mode)
    {
        hostTable.link->configure(HostConfiguration{});
        startSharePlay(hostTable, "Backgammon", seed, mode);
        ASSERT_EQ(hostTable.coordinator->statusBanner.get(), "SharePlay Table Live!");
        ASSERT_TRUE(hostTable.link->hosting().has_value());
        configureJoin(joinTable, *hostTable.link->hosting());
        startSharePlay(joinTable, "Kalah", 5, 0);
        ASSERT_EQ(joinTable.coordinator->statusBanner.get(), "SharePlay Table Live!");
        ASSERT_TRUE(pumpUntil([&] {
            return hostTable.coordinator->isSharePlayActive &&
                   joinTable.coordinator->isSharePlayActive;
        }));
    }

    MainActor actor;
    std::unique_ptr<Table> host = std::make_unique<Table>(actor);
    std::unique_ptr<Table> joiner = std::make_unique<Table>(actor);
};

} // namespace

TEST_F(VollarySharePlayCoordinatorTests, StartSharePlayReportsEachOutcomeInTheBanner)
{
    EXPECT_EQ(host->coordinator->statusBanner.get(), std::nullopt);
    startSharePlay(*host, "Backgammon", 1, 0);
    EXPECT_EQ(host->coordinator->statusBanner.get(),
              "Start a FaceTime call to play via SharePlay, or play Pass & Play here!");

    // Nobody listens on the port of a link that has gone.
    std::uint16_t deadPort = 0;
    {
        TableLink gone(actor);
        gone.configure(HostConfiguration{});
        ASSERT_EQ(runToEnd(actor, gone.activate(VollarySharePlayActivity{}.descriptor())), true);
        deadPort = gone.hosting()->port;
    }
    joiner->link->configure(
        JoinConfiguration{.address = "127.0.0.1", .port = deadPort, .pairingCode = "ABCDEFGH"});
    startSharePlay(*joiner, "Backgammon", 1, 0);
    EXPECT_EQ(joiner->coordinator->statusBanner.get(),
              "Start a FaceTime call first to invite Player 2.");

    host->link->configure(HostConfiguration{});
    startSharePlay(*host, "Backgammon", 1, 0);
    EXPECT_EQ(host->coordinator->statusBanner.get(), "SharePlay Table Live!");

    // Starting does not make a session: that needs the other table.
    pump(20ms);
    EXPECT_FALSE(host->coordinator->isSharePlayActive);
    EXPECT_FALSE(joiner->coordinator->isSharePlayActive);
    EXPECT_TRUE(host->received.empty());
}

TEST_F(VollarySharePlayCoordinatorTests, AStartWhileAnotherIsUnderWayChangesNothing)
{
    asio::ip::tcp::acceptor silent(actor.context(),
                                   asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    joiner->link->configure(JoinConfiguration{
        .address = "127.0.0.1", .port = silent.local_endpoint().port(), .pairingCode = "ABCDEFGH"});
    auto firstDone = std::make_shared<bool>(false);
    actor.spawn(markDone(joiner->coordinator->startSharePlay("Backgammon", 1, 0), firstDone));
    pump(20ms);
    ASSERT_FALSE(*firstDone);
    startSharePlay(*joiner, "Backgammon", 2, 0);
    EXPECT_EQ(joiner->coordinator->statusBanner.get(), std::nullopt);
}

TEST_F(VollarySharePlayCoordinatorTests, BothTablesStartTheHostsMatchAndPacketsFlowBothWays)
{
    unsigned hostChanges = 0;
    platform::Subscription watch =
        host->coordinator->objectWillChange.connect([&] { ++hostChanges; });
    hostAndJoin(*host, *joiner, largestSeed, 2);
    EXPECT_GE(hostChanges, 2u) << "the banner and the active flag announce themselves";

    // Each table resets itself locally, realm 0, to the host's seed and mode: the joiner's own
    // start arguments are not played.
    const Packets reset = {VollarySharePlayPacket::matchReset(largestSeed, 2, 0)};
    EXPECT_EQ(host->received, reset);
    EXPECT_EQ(joiner->received, reset);
    ASSERT_TRUE(host->coordinator->groupSession());
    ASSERT_TRUE(joiner->coordinator->messenger());
    EXPECT_EQ(host->coordinator->groupSession()->state(), GroupSessionState::joined);
    EXPECT_EQ(joiner->coordinator->groupSession()->state(), GroupSessionState::joined);

    const auto fromHost = VollarySharePlayPacket::gameAction(1, 0, 3, largestSeed - 1);
    const auto fromJoiner = VollarySharePlayPacket::gameAction(2, 1, 0, 42);
    const auto modeChange = VollarySharePlayPacket::matchReset(9, 1, 3);
    host->coordinator->sendPacket(fromHost);
    host->coordinator->sendPacket(modeChange);
    joiner->coordinator->sendPacket(fromJoiner);
    ASSERT_TRUE(
        pumpUntil([&] { return joiner->received.size() == 3 && host->received.size() == 2; }));
    EXPECT_EQ(joiner->received, (Packets{reset[0], fromHost, modeChange}));
    EXPECT_EQ(host->received, (Packets{reset[0], fromJoiner}));
}

TEST_F(VollarySharePlayCoordinatorTests, InvalidationTurnsSharePlayOffAndSendPacketThenDoesNothing)
{
    hostAndJoin(*host, *joiner, 77, 1);
    joiner.reset();
    ASSERT_TRUE(pumpUntil([&] { return !host->coordinator->isSharePlayActive; }));
    EXPECT_EQ(host->coordinator->groupSession(), nullptr);
    EXPECT_EQ(host->coordinator->messenger(), nullptr);
    host->coordinator->sendPacket(VollarySharePlayPacket::gameAction(1, 0, 0, 1));

    // The host waits on; the next table to pair gets a fresh session, and nothing sent while
    // no session was active.
    joiner = std::make_unique<Table>(actor);
    configureJoin(*joiner, *host->link->hosting());
    startSharePlay(*joiner, "Kalah", 5, 0);
    ASSERT_TRUE(pumpUntil([&] {
        return host->coordinator->isSharePlayActive && joiner->coordinator->isSharePlayActive;
    }));
    const auto after = VollarySharePlayPacket::gameAction(2, 0, 1, 2);
    host->coordinator->sendPacket(after);
    ASSERT_TRUE(pumpUntil([&] { return joiner->received.size() == 2; }));
    EXPECT_EQ(joiner->received, (Packets{VollarySharePlayPacket::matchReset(77, 1, 0), after}));
}

TEST_F(VollarySharePlayCoordinatorTests, TheHostGoingAwayTurnsTheJoinerOff)
{
    hostAndJoin(*host, *joiner, 3, 0);
    host.reset();
    ASSERT_TRUE(pumpUntil([&] { return !joiner->coordinator->isSharePlayActive; }));
    EXPECT_EQ(joiner->coordinator->messenger(), nullptr);
    joiner->coordinator->sendPacket(VollarySharePlayPacket::gameAction(1, 1, 0, 1));
    pump(10ms);
}

TEST_F(VollarySharePlayCoordinatorTests, ASecondSessionReplacesTheFirst)
{
    hostAndJoin(*host, *joiner, 11, 0);
    const auto firstSession = joiner->coordinator->groupSession();
    const auto firstMessenger = joiner->coordinator->messenger();

    startSharePlay(*host, "Backgammon", 22, 3);
    ASSERT_TRUE(
        pumpUntil([&] { return joiner->received.size() == 2 && host->received.size() == 2; }));
    const auto secondReset = VollarySharePlayPacket::matchReset(22, 3, 0);
    EXPECT_EQ(joiner->received.back(), secondReset);
    EXPECT_EQ(host->received.back(), secondReset);
    EXPECT_EQ(firstSession->state(), GroupSessionState::invalidated);
    EXPECT_NE(joiner->coordinator->groupSession(), firstSession);
    EXPECT_NE(joiner->coordinator->messenger(), firstMessenger);
    EXPECT_TRUE(joiner->coordinator->isSharePlayActive);
    EXPECT_TRUE(host->coordinator->isSharePlayActive);

    // Each packet arrives once, through the new session's loop only.
    const auto action = VollarySharePlayPacket::gameAction(1, 0, 2, 5);
    host->coordinator->sendPacket(action);
    ASSERT_TRUE(pumpUntil([&] { return joiner->received.size() == 3; }));
    pump(20ms);
    EXPECT_EQ(joiner->received.size(), 3u);
    EXPECT_EQ(joiner->received.back(), action);
}

TEST_F(VollarySharePlayCoordinatorTests, OnlyPacketsThatDecodeReachTheHandler)
{
    host->link->configure(HostConfiguration{});
    startSharePlay(*host, "Backgammon", 8, 1);
    const auto hosting = *host->link->hosting();
    RawClient partner(hosting.port);
    partner.write(rawFrame(1, hosting.pairingCode));
    ASSERT_TRUE(pumpUntil([&] { return partner.available() >= 5; }));
    const auto [kind, payload] = partner.readFrame();
    ASSERT_EQ(kind, static_cast<std::uint8_t>(platform::session::FrameKind::session));
    const auto number =
        platform::json::require<std::uint32_t>(platform::json::decode(payload), "session");
    const auto activity = VollarySharePlayActivity::fromJSON(
        platform::json::requireObject(platform::json::decode(payload), "activity"));
    EXPECT_EQ(activity, (VollarySharePlayActivity{
                            .gameTitle = "Backgammon", .initialSeed = 8, .modeIndex = 1}));
    ASSERT_TRUE(pumpUntil([&] { return host->coordinator->isSharePlayActive.get(); }));

    const std::vector<std::string> garbage = {
        "not json at all",
        "{}",
        R"({"matchReset":{"seed":1,"modeIndex":0,"realmIndex":0},)"
        R"("gameAction":{"turnNumber":1,"seatIndex":0,"actionID":0,"rngStateBefore":1}})",
        R"({"gameAction":{"turnNumber":1,"seatIndex":0,"actionID":0}})",
        R"({"gameAction":{"turnNumber":1.5,"seatIndex":0,"actionID":0,"rngStateBefore":1}})",
        R"({"matchReset":{"seed":-1,"modeIndex":0,"realmIndex":0}})",
        R"([1,2,3])",
        std::string(3000, '['),
    };
    for (const std::string& message : garbage)
        partner.write(rawMessage(number, message));
    partner.write(littleEndian(platform::session::maxFrameLength + 7) +
                  std::string(platform::session::maxFrameLength + 7, '{'));
    const auto valid = VollarySharePlayPacket::gameAction(4, 1, 2, largestSeed);
    // Other members beside the one case are no reason to drop it.
    partner.write(rawMessage(number, R"({"gameAction":{"turnNumber":4,"seatIndex":1,"actionID":2,)"
                                     R"("rngStateBefore":18446744073709551615},"extra":true})"));
    ASSERT_TRUE(pumpUntil([&] { return host->received.size() == 2; }));
    pump(20ms);
    EXPECT_EQ(host->received, (Packets{VollarySharePlayPacket::matchReset(8, 1, 0), valid}));
    EXPECT_TRUE(host->coordinator->isSharePlayActive);
}

TEST_F(VollarySharePlayCoordinatorTests, WithoutAHandlerPacketsAreDroppedNotKept)
{
    joiner->coordinator->onPacketReceived = nullptr;
    hostAndJoin(*host, *joiner, 4, 0);
    host->coordinator->sendPacket(VollarySharePlayPacket::gameAction(1, 0, 0, 1));
    pump(30ms);
    Packets late;
    joiner->coordinator->onPacketReceived = [&](const VollarySharePlayPacket& packet) {
        late.push_back(packet);
    };
    const auto second = VollarySharePlayPacket::gameAction(2, 0, 0, 2);
    host->coordinator->sendPacket(second);
    ASSERT_TRUE(pumpUntil([&] { return !late.empty(); }));
    pump(20ms);
    EXPECT_EQ(late, Packets{second});
    EXPECT_TRUE(joiner->received.empty());
}

TEST_F(VollarySharePlayCoordinatorTests, ASessionWhoseActivityCannotBeReadIsNotConfigured)
{
    // A host by hand, offering an activity without its mode first, then a proper one.
    asio::ip::tcp::acceptor acceptor(
        actor.context(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    joiner->link->configure(JoinConfiguration{.address = "127.0.0.1",
                                              .port = acceptor.local_endpoint().port(),
                                              .pairingCode = "ABCDEFGH"});
    asio::ip::tcp::socket hand(actor.context());
    bool accepted = false;
    acceptor.async_accept(hand, [&](const std::error_code&) { accepted = true; });
    auto started = std::make_shared<bool>(false);
    actor.spawn(markDone(joiner->coordinator->startSharePlay("Kalah", 1, 0), started));
    ASSERT_TRUE(pumpUntil([&] { return accepted; }));
    const auto sessionFrame = [](int number, const std::string& activity) {
        return rawFrame(2, R"({"session":)" + std::to_string(number) +
                               R"(,"activityIdentifier":"com.tallowick.vollary.tabletop",)"
                               R"("metadata":{"activityType":"playTogether"},"activity":)" +
                               activity + "}");
    };
    asio::write(hand, asio::buffer(sessionFrame(1, R"({"gameTitle":"Kalah","initialSeed":6})")));
    ASSERT_TRUE(pumpUntil([&] { return *started; }));
    pump(20ms);
    EXPECT_FALSE(joiner->coordinator->isSharePlayActive);
    EXPECT_TRUE(joiner->received.empty());

    asio::write(hand, asio::buffer(sessionFrame(
                          2, R"({"gameTitle":"Kalah","initialSeed":6,"modeIndex":2})")));
    ASSERT_TRUE(pumpUntil([&] { return joiner->coordinator->isSharePlayActive.get(); }));
    EXPECT_EQ(joiner->received, Packets{VollarySharePlayPacket::matchReset(6, 2, 0)});
}

TEST_F(VollarySharePlayCoordinatorTests, AGoneCoordinatorLeavesTheLinkToTheNextOne)
{
    hostAndJoin(*host, *joiner, 12, 0);
    // Gone while its session is live: packets that still arrive go nowhere.
    joiner->coordinator.reset();
    host->coordinator->sendPacket(VollarySharePlayPacket::gameAction(1, 0, 0, 1));
    pump(30ms);

    // A new coordinator on the same link takes the next session.
    joiner->coordinator = VollarySharePlayCoordinator::make(*joiner->link);
    Packets received;
    joiner->coordinator->onPacketReceived = [&](const VollarySharePlayPacket& packet) {
        received.push_back(packet);
    };
    startSharePlay(*host, "Backgammon", 13, 1);
    ASSERT_TRUE(pumpUntil([&] { return joiner->coordinator->isSharePlayActive.get(); }));
    EXPECT_EQ(received, Packets{VollarySharePlayPacket::matchReset(13, 1, 0)});
}
