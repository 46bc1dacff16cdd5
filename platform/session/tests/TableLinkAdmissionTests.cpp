// Whom a hosting table hears out before pairing, and how soon: connections crowding the host,
// idle or guessing, must not keep a real table from pairing.

#include "platform/session/TableLink.h"
#include "platform/session/TableLinkFrame.h"

#include "PairingAdmission.h"
#include "TableLinkFixture.h"
#include "TableLinkTestSupport.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using namespace platform::session;
using namespace tablelinktest;
using Clock = std::chrono::steady_clock;

namespace {

// Source addresses, `perGroup` hosts in each of `groups` /24s from 127.`second`.`third`.0 on.
std::vector<std::string> sourcesIn(unsigned second, unsigned third, std::size_t groups,
                                   std::size_t perGroup)
{
    std::vector<std::string> sources;
    for (std::size_t group = 0; group < groups; ++group) {
        for (std::size_t host = 0; host < perGroup; ++host) {
            sources.push_back("127." + std::to_string(second + (third + group) / 256) + "." +
                              std::to_string((third + group) % 256) + "." +
                              std::to_string(2 + host));
        }
    }
    return sources;
}

asio::ip::address v4(const char* text)
{
    return asio::ip::make_address(text);
}

Knock knockFrom(const char* address, Clock::time_point addressStanding = ArrivalHistory::neverHeard,
                Clock::time_point groupStanding = ArrivalHistory::neverHeard)
{
    return {.address = v4(address),
            .group = sourceGroup(v4(address)),
            .addressStanding = addressStanding,
            .groupStanding = groupStanding};
}

} // namespace

TEST_F(TableLinkTests, APartnerPairsWhileReconnectingIdleConnectionsCrowdTheHost)
{
    const auto hostSessions = watchSessions(m_host);
    const TableLinkHosting hosting = startHosting(m_host);
    // Each at an address of its own, none the partner's: a crowd at the partner's own address
    // could only be told from it by what it says, and says nothing.
    constexpr std::size_t attackers = 200;
    std::vector<std::string> sources;
    for (std::size_t index = 0; sources.size() < attackers; ++index) {
        sources.push_back("127.0.7." + std::to_string(1 + index));
    }
    ReconnectingIdleConnections crowd(hosting.port, sources);
    // Every attacker in, and as many again let in after being displaced or turned away.
    const auto crowdHasComeBack = [&] {
        const std::size_t mark = crowd.connectionsMade();
        return pumpUntil([&] { return crowd.connectionsMade() >= mark + attackers; }, 60s);
    };
    ASSERT_TRUE(crowdHasComeBack());

    // Partners one after the other, each leaving before the next comes. As a user would, each
    // tries again when a try fails, but not for ever.
    constexpr int partners = 15;
    constexpr int maxTries = 3;
    const std::size_t connectionsBefore = crowd.connectionsMade();
    int tries = 0;
    std::chrono::milliseconds slowest{0};
    for (int partner = 0; partner < partners; ++partner) {
        SCOPED_TRACE("partner " + std::to_string(partner));
        auto table = std::make_unique<TableLink>(m_actor);
        configureJoin(*table, hosting);
        const auto start = Clock::now();
        bool paired = false;
        for (int attempt = 0; !paired && attempt < maxTries; ++attempt) {
            ++tries;
            paired = activate(*table, testActivity(1)) == true;
        }
        slowest = std::max(
            slowest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
        ASSERT_TRUE(paired);
        ASSERT_TRUE(pumpUntil([&] { return hostSessions->sessions.size() == partner + 1u; }));
        table.reset();
        ASSERT_TRUE(pumpUntil([&] {
            return hostSessions->sessions.back()->state() == GroupSessionState::invalidated;
        }));
    }
    const std::size_t connectionsWhilePairing = crowd.connectionsMade() - connectionsBefore;
    crowd.stop();
    RecordProperty("attackers", static_cast<int>(attackers));
    RecordProperty("partners", partners);
    RecordProperty("pairingTries", tries);
    RecordProperty("slowestPairingMilliseconds", static_cast<int>(slowest.count()));
    RecordProperty("attackerConnectionsWhilePairing", static_cast<int>(connectionsWhilePairing));
}

TEST_F(TableLinkTests, ATryBeyondItsGroupsShareIsTurnedAwayAndTheSilentTimeOut)
{
    const TableLinkHosting hosting = startHosting(m_host);
    const auto allClosed = [](const std::vector<std::unique_ptr<RawClient>>& clients) {
        return std::ranges::all_of(clients,
                                   [](const auto& client) { return client->isClosedByPeer(); });
    };
    // Each connection in turn, once the one before holds its key share and keeps silent; every
    // address its own, all in one /24.
    std::vector<std::unique_ptr<RawClient>> group;
    for (std::size_t index = 0; index < maxPendingPerGroup; ++index) {
        group.push_back(
            std::make_unique<RawClient>(hosting.port, "127.0.8." + std::to_string(1 + index)));
        ASSERT_TRUE(pumpUntil([&] { return group.back()->hasKeyShare(); }));
    }
    // One more than the group's share, from an address as new as theirs: each keeps the place it
    // took, and the newcomer is closed without a word.
    RawClient beyond(hosting.port, "127.0.8.200");
    EXPECT_TRUE(pumpUntil([&] { return beyond.isClosedByPeer(); }));
    for (std::size_t index = 0; index < group.size(); ++index) {
        EXPECT_FALSE(group[index]->isClosedByPeer()) << "connection " << index;
    }

    // Nobody says hello: each is closed helloTimeout after its key share.
    EXPECT_TRUE(pumpUntil([&] { return allClosed(group); }, 2 * helloTimeout));

    configureJoin(m_joiner, hosting);
    EXPECT_EQ(activate(m_joiner, testActivity(1)), true);
}

TEST_F(TableLinkTests, AWrongCodeIsRefusedAtOnceAndTheNextTryIsHeard)
{
    const TableLinkHosting hosting = startHosting(m_host);
    const auto answer = [&](RawClient& client) {
        return pumpUntil([&] { return client.hasWholeFrame(); })
                   ? std::optional(client.readFrame().first)
                   : std::nullopt;
    };
    constexpr auto refused = static_cast<std::uint8_t>(FrameKind::refused);
    // Two tries of one /24 wait together; the first brings a wrong code.
    RawClient guess(hosting.port, "127.0.3.1");
    RawClient sibling(hosting.port, "127.0.3.2");
    ASSERT_TRUE(greetAsJoiner(m_actor, guess, oneOff(hosting.pairingCode)));
    ASSERT_TRUE(pumpUntil([&] { return sibling.hasKeyShare(); }));
    EXPECT_EQ(answer(guess), refused);
    EXPECT_TRUE(pumpUntil([&] { return guess.isClosedByPeer(); }));
    EXPECT_EQ(m_host.wrongCodesHeard(), 1u);

    // Neither the address that guessed nor its group is refused unheard: the sibling's right
    // code pairs.
    sibling.sayHello(hosting.pairingCode);
    EXPECT_NE(answer(sibling), refused);
    EXPECT_EQ(m_host.wrongCodesHeard(), 1u);
}

// The host's check budget spent by guessers that wait for each answer, as a crowd does.
class GuessedTableLinkTests : public TableLinkTests {
protected:
    void startGuessers(const TableLinkHosting& hosting, std::vector<std::string> sources,
                       std::size_t guessers)
    {
        m_guessers = std::make_unique<WrongCodeGuessers>(hosting.port, oneOff(hosting.pairingCode),
                                                         std::move(sources), guessers);
        const std::uint64_t before = m_host.wrongCodesHeard();
        ASSERT_TRUE(
            pumpUntil([&] { return m_host.wrongCodesHeard() >= before + 2 * guessers; }, 60s));
    }

    // Partners one after the other, each leaving before the next comes, each with the code
    // typed `typos` times wrong first; every try with the right code must pair.
    void expectPartnersPair(const TableLinkHosting& hosting, int partners, int typos)
    {
        const auto hostSessions = watchSessions(m_host);
        for (int partner = 0; partner < partners; ++partner) {
            SCOPED_TRACE("partner " + std::to_string(partner));
            auto table = std::make_unique<TableLink>(m_actor);
            for (int typo = 0; typo < typos; ++typo) {
                table->configure(JoinConfiguration{.address = "127.0.0.1",
                                                   .port = hosting.port,
                                                   .pairingCode = oneOff(hosting.pairingCode)});
                EXPECT_EQ(outcomeOf(*table, testActivity(1)), TableLinkOutcome::refused);
            }
            configureJoin(*table, hosting);
            ASSERT_EQ(outcomeOf(*table, testActivity(1)), TableLinkOutcome::activated);
            ASSERT_TRUE(pumpUntil([&] { return hostSessions->sessions.size() == partner + 1u; }));
            table.reset();
        }
        m_guessers->stop();
    }

    std::unique_ptr<WrongCodeGuessers> m_guessers;
};

TEST_F(GuessedTableLinkTests, APartnerThatMistypedOncePairsWhileGuessersRun)
{
    const TableLinkHosting hosting = startHosting(m_host);
    startGuessers(hosting, sourcesIn(30, 0, 200, 1), 40);
    expectPartnersPair(hosting, 3, 1);
}

TEST_F(GuessedTableLinkTests, GuessersInThePartnersOwnSlash24DoNotKeepItOut)
{
    const TableLinkHosting hosting = startHosting(m_host);
    // The partner joins from 127.0.0.1; the guessers hold the rest of its /24.
    startGuessers(hosting, sourcesIn(0, 0, 1, 60), 30);
    expectPartnersPair(hosting, 3, 0);
}

TEST_F(TableLinkTests, APartnerThatLeftIsFollowedAtOnceByTheNextPairing)
{
    const auto hostSessions = watchSessions(m_host);
    const TableLinkHosting hosting = startHosting(m_host);
    // Each table pairs, leaves and is followed by the next within microseconds, before the host
    // has had a chance to read that the one before went.
    auto partner = std::make_unique<RawClient>(hosting.port);
    for (std::size_t pairing = 0; pairing < 20; ++pairing) {
        SCOPED_TRACE("pairing " + std::to_string(pairing));
        ASSERT_TRUE(pumpUntil([&] { return partner->hasWholeFrame(); }));
        ASSERT_TRUE(partner->hasKeyShare()) << "refused as if the one before were still there";
        partner->sayHello(hosting.pairingCode);
        ASSERT_TRUE(pumpUntil([&] { return partner->hasWholeFrame(); }));
        ASSERT_EQ(partner->readSealedFrame().first, static_cast<std::uint8_t>(FrameKind::session));
        partner.reset();
        partner = std::make_unique<RawClient>(hosting.port);
    }
    // The host's own sessions come as well: those of tables gone before the main actor heard of
    // them need not.
    configureJoin(m_joiner, hosting);
    EXPECT_EQ(activate(m_joiner, testActivity(1)), true);
    EXPECT_TRUE(pumpUntil([&] {
        return !hostSessions->sessions.empty() &&
               hostSessions->sessions.back()->state() != GroupSessionState::invalidated;
    }));
}

TEST_F(TableLinkTests, AJoinEndsWithinItsDeadlineWhateverTheHostDoes)
{
    constexpr auto deadline = 1s;
    // A host that never answers its listen queue, once the queue is full: connections are
    // neither refused nor taken.
    asio::io_context context;
    asio::ip::tcp::acceptor stuck(context);
    stuck.open(asio::ip::tcp::v4());
    stuck.bind(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    stuck.listen(0);
    std::vector<std::unique_ptr<asio::ip::tcp::socket>> queued;
    for (int index = 0; index < 4; ++index) {
        queued.push_back(std::make_unique<asio::ip::tcp::socket>(context));
        queued.back()->async_connect(stuck.local_endpoint(), [](const std::error_code&) {});
    }
    context.run_for(100ms);
    // A host that takes the connection and says nothing.
    HandMadeHost silent(m_actor);
    silent.acceptor.async_accept(silent.socket, [](const std::error_code&) {});

    for (const std::uint16_t port :
         {stuck.local_endpoint().port(), silent.acceptor.local_endpoint().port()}) {
        SCOPED_TRACE(port);
        TableLink table(m_actor);
        table.setHandshakeTimeout(deadline);
        table.configure(
            JoinConfiguration{.address = "127.0.0.1", .port = port, .pairingCode = "ABCDEFGH"});
        const auto start = Clock::now();
        EXPECT_EQ(outcomeOf(table, testActivity(1)), TableLinkOutcome::timedOut);
        // Time beyond it for a loaded machine's main actor to hear of the ending; a join that
        // waited on its connection for the system's own retries would take half a minute.
        EXPECT_LT(Clock::now() - start, deadline + 4s);
    }
}

TEST(PairingAdmission, GroupsIPv4ByItsSlash24AndIPv6ByItsSlash64)
{
    struct Case {
        const char* address;
        const char* group;
    };
    for (const Case& expected :
         {Case{"192.0.2.7", "192.0.2.0"}, Case{"192.0.2.255", "192.0.2.0"},
          Case{"::ffff:192.0.2.9", "192.0.2.0"}, Case{"192.0.3.7", "192.0.3.0"},
          Case{"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::"},
          Case{"2001:db8:1:3::1", "2001:db8:1:3::"}, Case{"::1", "::"}}) {
        SCOPED_TRACE(expected.address);
        EXPECT_EQ(sourceGroup(asio::ip::make_address(expected.address)),
                  asio::ip::make_address(expected.group));
    }
}

TEST(ArrivalHistory, SaysWhenOneLastKnockedAndForgetsTheLongestQuiet)
{
    ArrivalHistory history;
    const asio::ip::address partner = v4("192.0.2.0");
    const Clock::time_point start = Clock::time_point{} + 1h;
    EXPECT_EQ(history.arrive(partner, start), ArrivalHistory::neverHeard);
    EXPECT_EQ(history.arrive(partner, start + 1s), start);
    // Pairing puts it first for its next connection.
    history.recordPaired(partner);
    EXPECT_EQ(history.arrive(partner, start + 2s), ArrivalHistory::pairedLast);
    EXPECT_LT(ArrivalHistory::pairedLast, ArrivalHistory::neverHeard);
    EXPECT_EQ(history.arrive(partner, start + 2s), start + 2s);

    // A crowd beyond the bound pushes out those heard from longest ago, the partner first.
    const auto group = [](std::size_t index) {
        return asio::ip::make_address_v4(static_cast<asio::ip::address_v4::uint_type>(
            0x0A000000u + (static_cast<std::uint32_t>(index) << 8)));
    };
    for (std::size_t index = 0; index < ArrivalHistory::maxEntries; ++index) {
        history.arrive(group(index), start + 3s);
    }
    EXPECT_EQ(history.size(), ArrivalHistory::maxEntries);
    EXPECT_EQ(history.arrive(partner, start + 4s), ArrivalHistory::neverHeard);
    EXPECT_EQ(history.arrive(group(ArrivalHistory::maxEntries - 1), start + 4s), start + 3s);
    EXPECT_EQ(history.arrive(group(0), start + 4s), ArrivalHistory::neverHeard);
}

TEST(PendingSlots, AFullGroupOrTableMakesTheHardestKnockerGiveWay)
{
    const Clock::time_point heard = Clock::time_point{} + 1h;
    PendingSlots slots;
    AdmissionTicket ticket = 0;
    // A group at its share, each address its own: the partner's heard long ago, the guessers'
    // a moment ago.
    ASSERT_TRUE(slots.admit(knockFrom("10.0.0.1", heard - 1h), ++ticket).admitted);
    for (std::size_t index = 1; index < maxPendingPerGroup; ++index) {
        const std::string address = "10.0.0." + std::to_string(1 + index);
        ASSERT_TRUE(
            slots.admit(knockFrom(address.c_str(), heard + std::chrono::seconds(index)), ++ticket)
                .admitted);
    }
    // A guesser that knocked last gives way first, never the partner; an address that holds two
    // gives way before any of them; a newcomer that knocked harder than all is turned away.
    PendingSlots::Admission beyond = slots.admit(knockFrom("10.0.0.100", heard), ++ticket);
    EXPECT_TRUE(beyond.admitted);
    EXPECT_EQ(beyond.displaced, maxPendingPerGroup);
    beyond = slots.admit(knockFrom("10.0.0.100", heard + 1h), ++ticket);
    EXPECT_EQ(beyond.displaced, maxPendingPerGroup + 1) << "its own try gives way";
    EXPECT_FALSE(slots.admit(knockFrom("10.0.0.101", heard + 2h), ++ticket).admitted);
    EXPECT_EQ(slots.countOf(sourceGroup(v4("10.0.0.1"))), maxPendingPerGroup);

    // Every place taken by groups of one, the latest heard from most recently.
    for (std::size_t index = 1; slots.size() < maxPendingConnections; ++index) {
        const std::string address = "10.0." + std::to_string(index) + ".1";
        ASSERT_FALSE(
            slots
                .admit(knockFrom(address.c_str(), heard, heard + std::chrono::seconds(index)),
                       ++ticket)
                .displaced);
    }
    // A newcomer of a group of none makes the full group give way, trimmed to the others' size
    // one try at a time, its partner last; then the group heard from latest gives way, and a
    // newcomer heard from later still is turned away.
    const AdmissionTicket lastOfOnes = ticket;
    std::vector<AdmissionTicket> givenWay;
    for (std::size_t index = 0; slots.countOf(sourceGroup(v4("10.0.0.1"))) > 1; ++index) {
        const std::string address = "10.1." + std::to_string(index) + ".1";
        const PendingSlots::Admission admission = slots.admit(knockFrom(address.c_str()), ++ticket);
        ASSERT_TRUE(admission.admitted);
        givenWay.push_back(*admission.displaced);
    }
    EXPECT_EQ(std::ranges::count(givenWay, 1u), 0) << "the partner kept its place";
    const PendingSlots::Admission tied = slots.admit(knockFrom("10.2.0.1"), ++ticket);
    EXPECT_EQ(tied.displaced, lastOfOnes) << "the group heard from latest";
    EXPECT_FALSE(slots.admit(knockFrom("10.2.1.1", heard, heard + 1h), ++ticket).admitted);
    EXPECT_EQ(slots.size(), maxPendingConnections);
}

TEST(HandshakeQueue, ServesGroupsInTurnThenAddressesWithinTheBudget)
{
    constexpr unsigned perSecond = 100;
    constexpr unsigned burst = 20;
    const Clock::time_point start = Clock::time_point{} + 1h;
    HandshakeQueue queue(start, perSecond, burst, 1s);
    // A crowd's group with three addresses, two tries each; then a partner's group of one try,
    // and a second address of the crowd's.
    AdmissionTicket ticket = 0;
    for (const char* address : {"10.0.0.1", "10.0.0.1", "10.0.0.2", "10.0.0.2", "10.0.0.3",
                                "10.0.0.3", "192.0.2.1", "10.0.0.4"}) {
        queue.push(++ticket, v4(address), start);
    }
    Clock::time_point moment = start;
    std::vector<AdmissionTicket> served;
    while (const std::optional<AdmissionTicket> next = queue.take(moment += 1ns)) {
        served.push_back(*next);
    }
    EXPECT_EQ(served, (std::vector<AdmissionTicket>{1, 7, 3, 5, 8, 2, 4, 6}));

    // The burst is spent, then the budget's pace holds, however many wait.
    for (AdmissionTicket more = 100; more < 1100; ++more) {
        queue.push(more, v4("10.0.1.1"), moment);
    }
    unsigned taken = served.size();
    while (queue.take(moment += 1ns)) {
        ++taken;
    }
    EXPECT_EQ(taken, burst);
    const Clock::time_point next = queue.nextTurnAt(moment);
    EXPECT_GE(next, start + std::chrono::nanoseconds(1s) / perSecond);
    EXPECT_LE(next, moment + std::chrono::nanoseconds(1s) / perSecond);
    EXPECT_FALSE(queue.take(next - 1ns));
    EXPECT_TRUE(queue.take(next));
    unsigned inOneSecond = 0;
    for (Clock::time_point now = next; now <= next + 1s; now += 1ms) {
        while (queue.take(now)) {
            ++inOneSecond;
        }
    }
    EXPECT_EQ(inOneSecond, perSecond);
}

TEST(HandshakeQueue, ATryThatWaitedLongGoesFirstAndADroppedOneNever)
{
    const Clock::time_point start = Clock::time_point{} + 1h;
    HandshakeQueue queue(start, 1000, 1000, 500ms);
    queue.push(1, v4("10.0.0.1"), start);
    queue.push(2, v4("10.0.0.1"), start);
    queue.push(3, v4("10.0.1.1"), start + 400ms);
    queue.push(4, v4("10.0.2.1"), start + 400ms);
    queue.remove(1);
    // Ticket 2 has waited its time by then and goes ahead of the turns.
    EXPECT_EQ(queue.take(start + 500ms), 2u);
    EXPECT_EQ(queue.take(start + 500ms), 3u);
    EXPECT_EQ(queue.take(start + 500ms), 4u);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.take(start + 500ms), std::nullopt);
}
