/*
 * Drives pairs of SharePlay coordinators over real loopback table links sharing one MainActor, and
 * checks the status banner, session lifecycle and packet delivery. Each Table owns a link and a
 * coordinator whose handler records every delivered packet. Connections, pairing and packets only
 * advance while the actor is pumped, so every outcome is awaited with pump or pumpUntil.
 * hostAndJoin is the common setup: the host configures hosting and starts, the joiner targets the
 * host's port and pairing code and starts, then both wait to be active. Some tests replace one
 * side with a raw socket to send hand-made or malformed frames.
 */
#include "engine/session/shareplay/VollarySharePlayCoordinator.h"

#include "platform/json/Json.h"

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

// The largest seed, used to show that seeds and RNG states cross the wire without loss.
constexpr std::uint64_t largestSeed = std::numeric_limits<std::uint64_t>::max();

// One table: its link, its coordinator and what reached the coordinator's handler.
struct Table {
    // The coordinator is built on the link made just before it, so the link must exist first. The
    // handler captures this and records into this Table's own list.
    explicit Table(MainActor& actor)
        : link(std::make_unique<TableLink>(actor))
        , coordinator(VollarySharePlayCoordinator::make(*link))
    {
        // Any packet the coordinator decodes and delivers is appended here. Tests compare these
        // lists against expected Packets.
        coordinator->onPacketReceived = [this](const VollarySharePlayPacket& packet) {
            received.push_back(packet);
        };
    }
    // Explicit resets keep this teardown order even if the members are ever reordered.
    ~Table()
    {
        // The link outlives the coordinator.
        coordinator.reset();
        link.reset();
    }

    std::unique_ptr<TableLink> link;
    std::shared_ptr<VollarySharePlayCoordinator> coordinator;
    // Packets handed to the handler, in delivery order.
    Packets received;
};

class VollarySharePlayCoordinatorTests : public ::testing::Test {
protected:
    // Links make progress only while the actor runs. Every wait for a network outcome therefore
    // goes through this or pump. The boolean result is used directly as an assertion.
    bool pumpUntil(const std::function<bool()>& condition)
    {
        return tablelinktest::pumpUntil(m_actor, condition);
    }
    void pump(std::chrono::milliseconds duration) { tablelinktest::pump(m_actor, duration); }

    // Runs startSharePlay to completion on the actor and fails the test if runToEnd reports that
    // it did not complete.
    void startSharePlay(Table& table, std::string title, std::uint64_t seed, std::int64_t mode)
    {
        ASSERT_TRUE(
            runToEnd(m_actor, table.coordinator->startSharePlay(std::move(title), seed, mode)));
    }

    // The joiner dials the host's loopback port with the host's own pairing code.
    void configureJoin(Table& table, const platform::session::TableLinkHosting& hosting)
    {
        table.link->configure(JoinConfiguration{
            .address = "127.0.0.1", .port = hosting.port, .pairingCode = hosting.pairingCode});
    }

    // The host offers the activity, the joiner pairs, and both have configured the session.
    void hostAndJoin(Table& hostTable, Table& joinTable, std::uint64_t seed, std::int64_t mode)
    {
        hostTable.link->configure(HostConfiguration{});
        // Right after starting, the host is listening but unpaired, which its banner shows.
        startSharePlay(hostTable, "Backgammon", seed, mode);
        ASSERT_EQ(hostTable.coordinator->statusBanner.get(),
                  "Waiting for a partner to join this table…");
        ASSERT_TRUE(hostTable.link->hosting().has_value());
        configureJoin(joinTable, *hostTable.link->hosting());
        // The joiner's title, seed and mode differ from the host's on purpose. The matchReset each
        // side later receives must carry the host's values.
        startSharePlay(joinTable, "Kalah", 5, 0);
        // The joiner's banner already says live when its start returns. The host learns of the
        // pairing only later, hence the wait below.
        ASSERT_EQ(joinTable.coordinator->statusBanner.get(), "Table Link Live!");
        ASSERT_TRUE(pumpUntil([&] {
            return hostTable.coordinator->isSharePlayActive &&
                   joinTable.coordinator->isSharePlayActive;
        }));
    }

    // Declared before the tables, so it is constructed first and destroyed after both, whose links
    // run on it.
    MainActor m_actor;
    std::unique_ptr<Table> m_host = std::make_unique<Table>(m_actor);
    std::unique_ptr<Table> m_joiner = std::make_unique<Table>(m_actor);
};

} // namespace

TEST_F(VollarySharePlayCoordinatorTests, StartSharePlayReportsEachOutcomeInTheBanner)
{
    // There is no banner before any start.
    EXPECT_EQ(m_host->coordinator->statusBanner.get(), std::nullopt);
    startSharePlay(*m_host, "Backgammon", 1, 0);
    // With neither hosting nor joining configured, starting shows the advice to choose one rather
    // than an error.
    EXPECT_EQ(m_host->coordinator->statusBanner.get(),
              "Host or join a table over the table link, or play Pass & Play here!");

    // Nobody listens on the port of a link that has gone.
    std::uint16_t deadPort = 0;
    {
        // A throwaway host link is activated and then destroyed at the end of this block. This
        // yields a loopback port that was bound but now has no listener.
        TableLink gone(m_actor);
        gone.configure(HostConfiguration{});
        ASSERT_TRUE(runToEnd(m_actor, gone.activate(VollarySharePlayActivity{}.descriptor()))
                        .value_or(platform::session::TableLinkActivation{}));
        deadPort = gone.hosting()->port;
    }
    m_joiner->link->configure(
        JoinConfiguration{.address = "127.0.0.1", .port = deadPort, .pairingCode = "ABCDEFGH"});
    startSharePlay(*m_joiner, "Backgammon", 1, 0);
    // A join to that closed port reports joinNobodyListening.
    EXPECT_EQ(m_joiner->coordinator->linkStatus.get(), TableLinkStatus::joinNobodyListening);
    EXPECT_EQ(m_joiner->coordinator->statusBanner.get(),
              "Nobody is listening at that address and port: is the other table hosting?");
    // The join address must be a literal IP. A host name such as localhost gets its own banner.
    m_joiner->link->configure(
        JoinConfiguration{.address = "localhost", .port = deadPort, .pairingCode = "ABCDEFGH"});
    startSharePlay(*m_joiner, "Backgammon", 1, 0);
    EXPECT_EQ(m_joiner->coordinator->statusBanner.get(),
              "The host's address is not an IP address.");

    // A failure the link has only the system's words for shows them, until the next outcome.
    m_host->link->configure(HostConfiguration{});
    startSharePlay(*m_host, "Backgammon", 1, 0);
    EXPECT_EQ(m_host->coordinator->statusBanner.get(), "Waiting for a partner to join this table…");
    // Hosting on the port the host already holds makes the bind fail with address_in_use. The
    // banner then appends the system's message in parentheses.
    m_joiner->link->configure(HostConfiguration{.port = m_host->link->hosting()->port});
    startSharePlay(*m_joiner, "Backgammon", 1, 0);
    EXPECT_EQ(m_joiner->coordinator->linkStatus.get(), TableLinkStatus::listenFailed);
    EXPECT_EQ(m_joiner->coordinator->statusBanner.get(),
              "This table could not open its port for a partner. (" +
                  std::make_error_code(std::errc::address_in_use).message() + ")");
    // Installed texts replace the base words at once. The system's message stays appended until a
    // later outcome replaces it.
    m_joiner->coordinator->setStatusTexts(
        [](TableLinkStatus) -> std::optional<std::string> { return "es"; });
    EXPECT_EQ(m_joiner->coordinator->statusBanner.get(),
              "es (" + std::make_error_code(std::errc::address_in_use).message() + ")");
    // A successful host start clears that message, so only the installed text remains.
    m_joiner->link->configure(HostConfiguration{});
    startSharePlay(*m_joiner, "Backgammon", 1, 0);
    EXPECT_EQ(m_joiner->coordinator->statusBanner.get(), "es");

    // Starting does not make a session: that needs the other table.
    pump(20ms);
    EXPECT_FALSE(m_host->coordinator->isSharePlayActive);
    EXPECT_FALSE(m_joiner->coordinator->isSharePlayActive);
    EXPECT_TRUE(m_host->received.empty());
}

TEST_F(VollarySharePlayCoordinatorTests, AStartWhileAnotherIsUnderWayChangesNothing)
{
    // This listener never accepts and never answers, so a join to it cannot finish pairing. The
    // first start therefore stays under way.
    asio::ip::tcp::acceptor silent(m_actor.context(),
                                   asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    m_joiner->link->configure(JoinConfiguration{
        .address = "127.0.0.1", .port = silent.local_endpoint().port(), .pairingCode = "ABCDEFGH"});
    auto firstDone = std::make_shared<bool>(false);
    // Spawned rather than run to its end, because this start must not finish. markDone sets
    // firstDone only if it does.
    m_actor.spawn(markDone(m_joiner->coordinator->startSharePlay("Backgammon", 1, 0), firstDone));
    pump(20ms);
    ASSERT_FALSE(*firstDone);
    EXPECT_EQ(m_joiner->coordinator->linkStatus.get(), TableLinkStatus::joining);
    const std::optional<std::string> underWay = m_joiner->coordinator->statusBanner.get();
    // A second start while the first is pending returns without changing the status or the banner.
    startSharePlay(*m_joiner, "Backgammon", 2, 0);
    EXPECT_EQ(m_joiner->coordinator->linkStatus.get(), TableLinkStatus::joining);
    EXPECT_EQ(m_joiner->coordinator->statusBanner.get(), underWay);
}

TEST_F(VollarySharePlayCoordinatorTests, BothTablesStartTheHostsMatchAndPacketsFlowBothWays)
{
    unsigned hostChanges = 0;
    // Counts objectWillChange signals for as long as watch stays alive.
    platform::Subscription watch =
        m_host->coordinator->objectWillChange.connect([&] { ++hostChanges; });
    hostAndJoin(*m_host, *m_joiner, largestSeed, 2);
    EXPECT_GE(hostChanges, 2u) << "the banner and the active flag announce themselves";

    // Each table resets itself locally, realm 0, to the host's seed and mode: the joiner's own
    // start arguments are not played.
    const Packets reset = {VollarySharePlayPacket::matchReset(largestSeed, 2, 0)};
    EXPECT_EQ(m_host->received, reset);
    EXPECT_EQ(m_joiner->received, reset);
    // Both sides hold a joined group session and a messenger once active.
    ASSERT_TRUE(m_host->coordinator->groupSession());
    ASSERT_TRUE(m_joiner->coordinator->messenger());
    EXPECT_EQ(m_host->coordinator->groupSession()->state(), GroupSessionState::joined);
    EXPECT_EQ(m_joiner->coordinator->groupSession()->state(), GroupSessionState::joined);

    const auto fromHost = VollarySharePlayPacket::gameAction(1, 0, 3, largestSeed - 1);
    const auto fromJoiner = VollarySharePlayPacket::gameAction(2, 1, 0, 42);
    const auto modeChange = VollarySharePlayPacket::matchReset(9, 1, 3);
    // Both directions are sent at once. The host's two packets must arrive in send order, and a
    // matchReset sent mid-session is delivered like any other packet.
    m_host->coordinator->sendPacket(fromHost);
    m_host->coordinator->sendPacket(modeChange);
    m_joiner->coordinator->sendPacket(fromJoiner);
    // The joiner expects the reset plus the host's two packets. The host expects the reset plus
    // the joiner's one.
    ASSERT_TRUE(
        pumpUntil([&] { return m_joiner->received.size() == 3 && m_host->received.size() == 2; }));
    EXPECT_EQ(m_joiner->received, (Packets{reset[0], fromHost, modeChange}));
    EXPECT_EQ(m_host->received, (Packets{reset[0], fromJoiner}));
}

TEST_F(VollarySharePlayCoordinatorTests, InvalidationTurnsSharePlayOffAndSendPacketThenDoesNothing)
{
    hostAndJoin(*m_host, *m_joiner, 77, 1);
    // Destroying the joiner's whole table takes its link away, which the host sees as the session
    // ending.
    m_joiner.reset();
    ASSERT_TRUE(pumpUntil([&] { return !m_host->coordinator->isSharePlayActive; }));
    // Once inactive, the host keeps neither a group session nor a messenger.
    EXPECT_EQ(m_host->coordinator->groupSession(), nullptr);
    EXPECT_EQ(m_host->coordinator->messenger(), nullptr);
    // With no session this send must be dropped, not queued. The final check proves it never
    // arrives.
    m_host->coordinator->sendPacket(VollarySharePlayPacket::gameAction(1, 0, 0, 1));

    // The host waits on; the next table to pair gets a fresh session, and nothing sent while
    // no session was active.
    m_joiner = std::make_unique<Table>(m_actor);
    // The host is still hosting, so a new table can pair on the same port and code.
    configureJoin(*m_joiner, *m_host->link->hosting());
    startSharePlay(*m_joiner, "Kalah", 5, 0);
    ASSERT_TRUE(pumpUntil([&] {
        return m_host->coordinator->isSharePlayActive && m_joiner->coordinator->isSharePlayActive;
    }));
    const auto after = VollarySharePlayPacket::gameAction(2, 0, 1, 2);
    m_host->coordinator->sendPacket(after);
    ASSERT_TRUE(pumpUntil([&] { return m_joiner->received.size() == 2; }));
    // Exactly two packets arrive: the fresh session's reset, built from the host's stored seed 77
    // and mode 1, then after. The send made while inactive is absent.
    EXPECT_EQ(m_joiner->received, (Packets{VollarySharePlayPacket::matchReset(77, 1, 0), after}));
}

TEST_F(VollarySharePlayCoordinatorTests, TheBannerSaysLiveOnlyWhilePairedInTheTextsInstalled)
{
    using Status = TableLinkStatus;
    std::vector<Status> hostStatuses;
    // Records every status the host publishes, in order.
    platform::Subscription watch = m_host->coordinator->linkStatus.subscribe(
        [&](const Status& status) { hostStatuses.push_back(status); });
    hostAndJoin(*m_host, *m_joiner, 77, 1);
    ASSERT_TRUE(pumpUntil([&] { return m_host->coordinator->linkStatus.get() == Status::live; }));
    EXPECT_EQ(m_host->coordinator->statusBanner.get(), "Table Link Live!");
    // The host goes straight from waiting to live, with no status in between.
    EXPECT_EQ(hostStatuses, (std::vector<Status>{Status::waitingForPartner, Status::live}));

    // Texts of another language take over at once, and follow every later status.
    std::string language = "es";
    // The texts read language by reference. Changing it shows only after refreshStatusBanner
    // recomputes the banner.
    const auto texts = [&](Status status) -> std::optional<std::string> {
        return language + " " + std::to_string(static_cast<int>(status));
    };
    const std::string live = std::to_string(static_cast<int>(Status::live));
    const std::string partnerLeft = std::to_string(static_cast<int>(Status::partnerLeft));
    m_host->coordinator->setStatusTexts(texts);
    EXPECT_EQ(m_host->coordinator->statusBanner.get(), "es " + live);
    language = "pt-BR";
    // Recomputes the banner with the installed texts and the current status.
    m_host->coordinator->refreshStatusBanner();
    EXPECT_EQ(m_host->coordinator->statusBanner.get(), "pt-BR " + live);

    m_joiner.reset();
    ASSERT_TRUE(pumpUntil([&] { return !m_host->coordinator->isSharePlayActive; }));
    EXPECT_EQ(m_host->coordinator->linkStatus.get(), Status::partnerLeft);
    // The installed texts also cover partnerLeft.
    EXPECT_EQ(m_host->coordinator->statusBanner.get(), "pt-BR " + partnerLeft);
    // Passing nullptr restores the built-in words.
    m_host->coordinator->setStatusTexts(nullptr);
    EXPECT_EQ(m_host->coordinator->statusBanner.get(), "Your partner left the table.");
}

TEST_F(VollarySharePlayCoordinatorTests, TheHostGoingAwayTurnsTheJoinerOff)
{
    hostAndJoin(*m_host, *m_joiner, 3, 0);
    m_host.reset();
    ASSERT_TRUE(pumpUntil([&] { return !m_joiner->coordinator->isSharePlayActive; }));
    EXPECT_EQ(m_joiner->coordinator->messenger(), nullptr);
    // The joiner is no longer active. This send and the pump need only complete without failing
    // the test.
    m_joiner->coordinator->sendPacket(VollarySharePlayPacket::gameAction(1, 1, 0, 1));
    pump(10ms);
}

TEST_F(VollarySharePlayCoordinatorTests, ASecondSessionReplacesTheFirst)
{
    hostAndJoin(*m_host, *m_joiner, 11, 0);
    const auto firstSession = m_joiner->coordinator->groupSession();
    const auto firstMessenger = m_joiner->coordinator->messenger();

    // A second start on a host already live offers a new session to the paired joiner, without
    // pairing again.
    startSharePlay(*m_host, "Backgammon", 22, 3);
    ASSERT_TRUE(
        pumpUntil([&] { return m_joiner->received.size() == 2 && m_host->received.size() == 2; }));
    const auto secondReset = VollarySharePlayPacket::matchReset(22, 3, 0);
    EXPECT_EQ(m_joiner->received.back(), secondReset);
    EXPECT_EQ(m_host->received.back(), secondReset);
    // The old session is left invalidated, and the joiner holds a new session and messenger.
    EXPECT_EQ(firstSession->state(), GroupSessionState::invalidated);
    EXPECT_NE(m_joiner->coordinator->groupSession(), firstSession);
    EXPECT_NE(m_joiner->coordinator->messenger(), firstMessenger);
    EXPECT_TRUE(m_joiner->coordinator->isSharePlayActive);
    EXPECT_TRUE(m_host->coordinator->isSharePlayActive);

    // Each packet arrives once, through the new session's loop only.
    const auto action = VollarySharePlayPacket::gameAction(1, 0, 2, 5);
    m_host->coordinator->sendPacket(action);
    ASSERT_TRUE(pumpUntil([&] { return m_joiner->received.size() == 3; }));
    pump(20ms);
    EXPECT_EQ(m_joiner->received.size(), 3u);
    EXPECT_EQ(m_joiner->received.back(), action);
}

TEST_F(VollarySharePlayCoordinatorTests, OnlyPacketsThatDecodeReachTheHandler)
{
    m_host->link->configure(HostConfiguration{});
    startSharePlay(*m_host, "Backgammon", 8, 1);
    const auto hosting = *m_host->link->hosting();
    // A raw client plays the joiner, so the test controls every byte the host reads.
    RawClient partner(hosting.port);
    ASSERT_TRUE(greetAsJoiner(m_actor, partner, hosting.pairingCode));
    ASSERT_TRUE(pumpUntil([&] { return partner.available() >= 5; }));
    // The host's first sealed frame is the session offer. Its JSON holds the session number that
    // later frames must carry, and the activity.
    const auto [kind, payload] = partner.readSealedFrame();
    ASSERT_EQ(kind, static_cast<std::uint8_t>(platform::session::FrameKind::session));
    const auto number =
        platform::json::require<std::uint32_t>(platform::json::decode(payload), "session");
    const auto activity = VollarySharePlayActivity::fromJSON(
        platform::json::requireObject(platform::json::decode(payload), "activity"));
    EXPECT_EQ(activity, (VollarySharePlayActivity{
                            .gameTitle = "Backgammon", .initialSeed = 8, .modeIndex = 1}));
    ASSERT_TRUE(pumpUntil([&] { return m_host->coordinator->isSharePlayActive.get(); }));

    // Each message is wrong in one way: not JSON, an empty object, both cases at once, a missing
    // field, a fractional or negative number, a non-object, or very deep nesting. None may reach
    // the handler or end the session.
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
    for (const std::string& message : garbage) {
        // Each message is sealed with the session number in front as a valid frame would be, so
        // only the JSON body is at fault.
        partner.writeSealed(4, littleEndian(number) + message);
    }
    // Written unsealed, with a length prefix past maxFrameLength. The valid packet that follows
    // must still arrive.
    partner.write(littleEndian(platform::session::maxFrameLength + 7) +
                  std::string(platform::session::maxFrameLength + 7, '{'));
    const auto valid = VollarySharePlayPacket::gameAction(4, 1, 2, largestSeed);
    // Other members beside the one case are no reason to drop it.
    partner.writeSealed(4, littleEndian(number) +
                               R"({"gameAction":{"turnNumber":4,"seatIndex":1,"actionID":2,)"
                               R"("rngStateBefore":18446744073709551615},"extra":true})");
    ASSERT_TRUE(pumpUntil([&] { return m_host->received.size() == 2; }));
    pump(20ms);
    // Only the host's own reset and the one valid packet were delivered, and the session is still
    // active.
    EXPECT_EQ(m_host->received, (Packets{VollarySharePlayPacket::matchReset(8, 1, 0), valid}));
    EXPECT_TRUE(m_host->coordinator->isSharePlayActive);
}

TEST_F(VollarySharePlayCoordinatorTests, WithoutAHandlerPacketsAreDroppedNotKept)
{
    // The handler is cleared before pairing, so the reset and the first action have nowhere to go.
    m_joiner->coordinator->onPacketReceived = nullptr;
    hostAndJoin(*m_host, *m_joiner, 4, 0);
    m_host->coordinator->sendPacket(VollarySharePlayPacket::gameAction(1, 0, 0, 1));
    pump(30ms);
    // Installed only after the first action has had time to arrive. It must see only the second
    // one, proving nothing was buffered for later.
    Packets late;
    m_joiner->coordinator->onPacketReceived = [&](const VollarySharePlayPacket& packet) {
        late.push_back(packet);
    };
    const auto second = VollarySharePlayPacket::gameAction(2, 0, 0, 2);
    m_host->coordinator->sendPacket(second);
    ASSERT_TRUE(pumpUntil([&] { return !late.empty(); }));
    pump(20ms);
    EXPECT_EQ(late, Packets{second});
    // The Table's original recorder was replaced before pairing and sees nothing.
    EXPECT_TRUE(m_joiner->received.empty());
}

TEST_F(VollarySharePlayCoordinatorTests, ASessionWhoseActivityCannotBeReadIsNotConfiguredAndSaysSo)
{
    // A host by hand, offering an activity without its mode first, then a proper one.
    asio::ip::tcp::acceptor acceptor(
        m_actor.context(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    m_joiner->link->configure(JoinConfiguration{.address = "127.0.0.1",
                                                .port = acceptor.local_endpoint().port(),
                                                .pairingCode = "ABCDEFGH"});
    // The test plays the host over this socket, by hand.
    asio::ip::tcp::socket hand(m_actor.context());
    bool accepted = false;
    acceptor.async_accept(hand, [&](const std::error_code&) { accepted = true; });
    auto started = std::make_shared<bool>(false);
    m_actor.spawn(markDone(m_joiner->coordinator->startSharePlay("Kalah", 1, 0), started));
    ASSERT_TRUE(pumpUntil([&] { return accepted; }));
    // Performs the host's side of pairing and returns the seal used to build frames.
    std::optional<platform::session::FrameSeal> seal = answerAsHost(m_actor, hand, "ABCDEFGH");
    ASSERT_TRUE(seal.has_value());
    // Builds a session frame: session number, activity identifier, minimal metadata and the given
    // activity JSON.
    const auto sessionFrame = [&](int number, const std::string& activity) {
        return *seal->seal(platform::session::FrameKind::session,
                           R"({"session":)" + std::to_string(number) +
                               R"(,"activityIdentifier":"com.tallowick.vollary.tabletop",)"
                               R"("metadata":{"activityType":"playTogether"},"activity":)" +
                               activity + "}");
    };
    // This activity lacks modeIndex, so decoding fails and no session is configured.
    asio::write(hand, asio::buffer(sessionFrame(1, R"({"gameTitle":"Kalah","initialSeed":6})")));
    // The start completes once the link pairs, even though the activity is unreadable.
    ASSERT_TRUE(pumpUntil([&] { return *started; }));
    // The link paired, but the table says it has no game rather than that it is live.
    ASSERT_TRUE(pumpUntil(
        [&] { return m_joiner->coordinator->linkStatus.get() == TableLinkStatus::joinFailed; }));
    EXPECT_EQ(m_joiner->coordinator->statusBanner.get(),
              std::string(VollarySharePlayCoordinator::joinFailedBanner) +
                  " (the host's game could not be read)");
    EXPECT_FALSE(m_joiner->coordinator->isSharePlayActive);
    EXPECT_TRUE(m_joiner->received.empty());

    // Session 2 on the same connection carries a full activity and is accepted. One unreadable
    // offer does not end the link.
    asio::write(hand, asio::buffer(sessionFrame(
                          2, R"({"gameTitle":"Kalah","initialSeed":6,"modeIndex":2})")));
    ASSERT_TRUE(pumpUntil([&] { return m_joiner->coordinator->isSharePlayActive.get(); }));
    // The reset uses the offered seed 6 and mode 2.
    EXPECT_EQ(m_joiner->received, Packets{VollarySharePlayPacket::matchReset(6, 2, 0)});
}

TEST_F(VollarySharePlayCoordinatorTests, AGoneCoordinatorLeavesTheLinkToTheNextOne)
{
    hostAndJoin(*m_host, *m_joiner, 12, 0);
    // Gone while its session is live: packets that still arrive go nowhere.
    m_joiner->coordinator.reset();
    m_host->coordinator->sendPacket(VollarySharePlayPacket::gameAction(1, 0, 0, 1));
    pump(30ms);

    // A new coordinator on the same link takes the next session.
    m_joiner->coordinator = VollarySharePlayCoordinator::make(*m_joiner->link);
    Packets received;
    m_joiner->coordinator->onPacketReceived = [&](const VollarySharePlayPacket& packet) {
        received.push_back(packet);
    };
    startSharePlay(*m_host, "Backgammon", 13, 1);
    ASSERT_TRUE(pumpUntil([&] { return m_joiner->coordinator->isSharePlayActive.get(); }));
    // The new coordinator gets only the fresh reset. The packet sent while no coordinator existed
    // is gone.
    EXPECT_EQ(received, Packets{VollarySharePlayPacket::matchReset(13, 1, 0)});
}
