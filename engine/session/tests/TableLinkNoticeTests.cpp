/*
 * Checks which table-link statuses the notice shows, for how long and in whose words, by driving
 * real links over the loopback address through the share-play coordinator. Each NoticedTable pairs
 * a link with the coordinator built on it and a notice watching that coordinator. Tests configure
 * the link as host or joiner, run startSharePlay on the fixture's main actor, and pump the actor
 * until the statuses settle. Failures come from joining a port nobody listens on, or a listener
 * that never answers. Time passes only through notice.step, never by the clock.
 */
#include "engine/session/TableLinkNotice.h"

#include "engine/session/shareplay/VollarySharePlayCoordinator.h"

#include "platform/core/MainActor.h"
#include "platform/session/TableLink.h"

#include "TableLinkTestSupport.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using platform::session::HostConfiguration;
using platform::session::JoinConfiguration;
using platform::session::TableLink;

namespace {

// A table's link and coordinator, and a notice that follows them.
struct NoticedTable {
    // The coordinator is made from *link, so link must exist first; the declaration order below
    // initialises it first.
    explicit NoticedTable(platform::MainActor& actor)
        : link(std::make_unique<TableLink>(actor))
        , coordinator(VollarySharePlayCoordinator::make(*link))
    {
        // Counts each change the notice announces, so tests can check that a line's end is
        // announced exactly once.
        notice.watch(*coordinator, [this] { ++changes; });
    }
    // Ends the coordinator and then the link before the implicit teardown, which would destroy
    // notice, declared later, ahead of them. This way anything they announce as they end reaches a
    // notice and counter that still exist.
    ~NoticedTable()
    {
        coordinator.reset();
        link.reset();
    }

    std::unique_ptr<TableLink> link;
    std::shared_ptr<VollarySharePlayCoordinator> coordinator;
    TableLinkNotice notice;
    int changes = 0;
};

class TableLinkNoticeTests : public ::testing::Test {
protected:
    void start(NoticedTable& table)
    {
        // runToEnd drives the startSharePlay task on the actor until it finishes. A failed
        // assertion leaves only this helper, not the calling test.
        ASSERT_TRUE(
            tablelinktest::runToEnd(m_actor, table.coordinator->startSharePlay("Test", 1, 0)));
    }

    // A port that was free a moment ago: nothing listens there.
    static std::uint16_t closedPort()
    {
        // Binding port 0 lets the system pick a free port. The acceptor closes on return, leaving
        // that port with no listener.
        asio::io_context context;
        asio::ip::tcp::acceptor acceptor(
            context, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        return acceptor.local_endpoint().port();
    }

    void failToJoin(NoticedTable& table)
    {
        // Nothing listens on that port, so the join ends as joinNobodyListening, which the
        // assertion below requires before any test relies on the failure line.
        table.link->configure(JoinConfiguration{
            .address = "127.0.0.1", .port = closedPort(), .pairingCode = "ABCDEFGH"});
        start(table);
        ASSERT_EQ(table.coordinator->linkStatus.get(), TableLinkStatus::joinNobodyListening);
    }

    platform::MainActor m_actor;
};

} // namespace

TEST(TableLinkNotice, OnlyFailedJoinsAndAPartnerLeavingAreSaidOnTheTable)
{
    struct Case {
        TableLinkStatus status;
        bool said;
    };
    // A join under way, a failed join and a lost partner are said. Idle, disabled, host-side and
    // live states are not; listenFailed is one of the host-side states.
    const Case cases[] = {
        {TableLinkStatus::idle, false},
        {TableLinkStatus::linkDisabled, false},
        {TableLinkStatus::joining, true},
        {TableLinkStatus::listenFailed, false},
        {TableLinkStatus::joinFailed, true},
        {TableLinkStatus::joinBadAddress, true},
        {TableLinkStatus::joinNobodyListening, true},
        {TableLinkStatus::joinRefused, true},
        {TableLinkStatus::joinTimedOut, true},
        {TableLinkStatus::joinHungUp, true},
        {TableLinkStatus::waitingForPartner, false},
        {TableLinkStatus::live, false},
        {TableLinkStatus::liveNewMatch, false},
        {TableLinkStatus::partnerLeft, true},
        {TableLinkStatus::partnerUnresponsive, true},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(TableLinkNotice::isSaidOnTheTable(each.status), each.said)
            << static_cast<int>(each.status);
    }
}

TEST_F(TableLinkNoticeTests, AFailedJoinIsSaidInTheCardsWordsForItsTimeOnly)
{
    NoticedTable table(m_actor);
    EXPECT_EQ(table.notice.text(), std::nullopt);
    failToJoin(table);
    EXPECT_EQ(table.notice.text(), table.coordinator->statusBanner.get());
    EXPECT_GT(table.changes, 0);

    // Another language rewrites the line and gives it no more time.
    table.notice.step(TableLinkNotice::shownSeconds - 1);
    table.coordinator->setStatusTexts(
        [](TableLinkStatus) -> std::optional<std::string> { return "es"; });
    EXPECT_EQ(table.notice.text(), "es");
    const int changesBeforeEnd = table.changes;
    table.notice.step(0.5f);
    EXPECT_EQ(table.notice.text(), "es");
    table.notice.step(0.5f);
    EXPECT_EQ(table.notice.text(), std::nullopt);
    EXPECT_EQ(table.changes, changesBeforeEnd + 1) << "its end is announced";

    // The same failure again is said again, for a full time.
    failToJoin(table);
    table.notice.step(TableLinkNotice::shownSeconds - 0.5f);
    EXPECT_EQ(table.notice.text(), "es");
}

TEST_F(TableLinkNoticeTests, AnyOtherStatusEndsTheLineAtOnceAndANewFailureReplacesIt)
{
    NoticedTable table(m_actor);
    failToJoin(table);
    ASSERT_TRUE(table.notice.text().has_value());
    // Hosting moves the status to waitingForPartner, which is not said, and that alone clears the
    // failure line at once, with no step needed.
    table.link->configure(HostConfiguration{});
    start(table);
    EXPECT_EQ(table.coordinator->linkStatus.get(), TableLinkStatus::waitingForPartner);
    EXPECT_EQ(table.notice.text(), std::nullopt);

    // Words the application gives are asked for each time they are read, give way to the
    // words of a new failure, and end the same way.
    NoticedTable other(m_actor);
    std::string words = "first";
    // show takes a function rather than a text, so changing words after the call changes what
    // text() returns.
    other.notice.show([&words] { return words; });
    EXPECT_EQ(other.notice.text(), "first");
    words = "second";
    EXPECT_EQ(other.notice.text(), "second");
    // The failure's banner replaces the application's words. Clearing the configuration then gives
    // linkDisabled, which ends the line.
    failToJoin(other);
    EXPECT_EQ(other.notice.text(), other.coordinator->statusBanner.get());
    other.link->clearConfiguration();
    start(other);
    EXPECT_EQ(other.coordinator->linkStatus.get(), TableLinkStatus::linkDisabled);
    EXPECT_EQ(other.notice.text(), std::nullopt);
}

TEST_F(TableLinkNoticeTests, APartnerLeavingIsSaidOnBothTables)
{
    NoticedTable host(m_actor);
    auto partner = std::make_unique<NoticedTable>(m_actor);
    host.link->configure(HostConfiguration{});
    start(host);
    // hosting() supplies the port and pairing code a joiner needs; both joiners below use them.
    const auto hosting = host.link->hosting();
    ASSERT_TRUE(hosting.has_value());
    partner->link->configure(JoinConfiguration{
        .address = "127.0.0.1", .port = hosting->port, .pairingCode = hosting->pairingCode});
    start(*partner);
    // Pumps the actor until both ends report share play as active; pairing alone must leave the
    // host's line empty.
    ASSERT_TRUE(tablelinktest::pumpUntil(m_actor, [&] {
        return host.coordinator->isSharePlayActive.get() &&
               partner->coordinator->isSharePlayActive.get();
    }));
    EXPECT_EQ(host.notice.text(), std::nullopt) << "pairing is not a notice";

    // The joining table leaves: the host says so. Then the host goes: a new partner hears it.
    partner.reset();
    ASSERT_TRUE(tablelinktest::pumpUntil(
        m_actor, [&] { return !host.coordinator->isSharePlayActive.get(); }));
    EXPECT_EQ(host.notice.text(), std::string(VollarySharePlayCoordinator::partnerLeftBanner));

    // A second joiner with the same port and code is taken by the host, and its arrival ends the
    // host's partner-left line.
    NoticedTable second(m_actor);
    second.link->configure(JoinConfiguration{
        .address = "127.0.0.1", .port = hosting->port, .pairingCode = hosting->pairingCode});
    start(second);
    ASSERT_TRUE(tablelinktest::pumpUntil(
        m_actor, [&] { return second.coordinator->isSharePlayActive.get(); }));
    EXPECT_EQ(host.notice.text(), std::nullopt) << "a new partner ends the line";
    // Coordinator before link, in NoticedTable's own teardown order; its destructor later finds
    // both already null.
    host.coordinator.reset();
    host.link.reset();
    ASSERT_TRUE(tablelinktest::pumpUntil(
        m_actor, [&] { return !second.coordinator->isSharePlayActive.get(); }));
    EXPECT_EQ(second.notice.text(), std::string(VollarySharePlayCoordinator::partnerLeftBanner));
}

TEST_F(TableLinkNoticeTests, AJoinUnderWayIsSaidUntilItEnds)
{
    // A host that takes the connection and never says a word: the join runs its whole time.
    asio::io_context context;
    // A bound acceptor is listening, so the system completes the connection, but nothing ever
    // reads or writes. The 400 ms handshake timeout below makes the join fail soon.
    asio::ip::tcp::acceptor silentHost(
        context, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const std::uint16_t port = silentHost.local_endpoint().port();
    NoticedTable table(m_actor);
    table.link->setHandshakeTimeout(std::chrono::milliseconds(400));
    table.link->configure(
        JoinConfiguration{.address = "127.0.0.1", .port = port, .pairingCode = "ABCDEFGH"});
    auto done = std::make_shared<bool>(false);
    // Spawned rather than run to its end, so the test can see the joining status while the task is
    // still under way. markDone sets done when the task finishes.
    m_actor.spawn(tablelinktest::markDone(table.coordinator->startSharePlay("Test", 1, 0), done));
    ASSERT_TRUE(tablelinktest::pumpUntil(
        m_actor, [&] { return table.coordinator->linkStatus.get() == TableLinkStatus::joining; }));
    const std::string joining = "Joining the table at 127.0.0.1:" + std::to_string(port) + "…";
    EXPECT_EQ(table.coordinator->statusBanner.get(), joining);
    EXPECT_EQ(table.notice.text(), joining);
    // Three times the shown time passes without ending the line: a join under way has no time
    // limit.
    table.notice.step(TableLinkNotice::shownSeconds * 3);
    EXPECT_EQ(table.notice.text(), joining) << "said for as long as the join runs";

    ASSERT_TRUE(tablelinktest::pumpUntil(m_actor, [&] { return *done; }));
    EXPECT_EQ(table.coordinator->linkStatus.get(), TableLinkStatus::joinTimedOut);
    EXPECT_EQ(table.notice.text(), table.coordinator->statusBanner.get()) << "the failure follows";
    // The timeout's failure line lasts shownSeconds from its start; a tenth of a second past that,
    // it is gone.
    table.notice.step(TableLinkNotice::shownSeconds + 0.1f);
    EXPECT_EQ(table.notice.text(), std::nullopt);
}
