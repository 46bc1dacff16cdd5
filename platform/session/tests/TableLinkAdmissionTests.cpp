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

std::vector<std::unique_ptr<RawClient>> connectClients(std::uint16_t port,
                                                       const std::vector<std::string>& sources)
{
    std::vector<std::unique_ptr<RawClient>> clients;
    for (const std::string& source : sources) {
        clients.push_back(std::make_unique<RawClient>(port, source));
    }
    return clients;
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

TEST_F(TableLinkTests, UnpairedConnectionsBeyondTheLimitsDisplaceTheLongestSilentAndTimeOut)
{
    const TableLinkHosting hosting = startHosting(m_host);
    const auto allClosed = [](const std::vector<std::unique_ptr<RawClient>>& clients) {
        return std::ranges::all_of(clients,
                                   [](const auto& client) { return client->isClosedByPeer(); });
    };
    // Each connection in turn, once the one before holds its key share and keeps silent.
    const auto connectSilently = [&](const std::vector<std::string>& sources) {
        std::vector<std::unique_ptr<RawClient>> clients;
        for (const std::string& source : sources) {
            clients.push_back(std::make_unique<RawClient>(hosting.port, source));
            EXPECT_TRUE(pumpUntil([&] { return clients.back()->hasKeyShare(); }));
        }
        return clients;
    };

    // One more than a source's share: the one silent longest goes.
    const auto sameSource =
        connectSilently(std::vector<std::string>(maxPendingConnectionsPerSource + 1, "127.0.8.1"));
    ASSERT_TRUE(pumpUntil([&] { return sameSource[0]->isClosedByPeer(); }));
    for (std::size_t index = 1; index < sameSource.size(); ++index) {
        EXPECT_FALSE(sameSource[index]->isClosedByPeer()) << "connection " << index;
    }

    // Nobody says hello: each is closed helloTimeout after its key share.
    EXPECT_TRUE(pumpUntil([&] { return allClosed(sameSource); }, 2 * helloTimeout));

    configureJoin(m_joiner, hosting);
    EXPECT_EQ(activate(m_joiner, testActivity(1)), true);
}

TEST_F(TableLinkTests, WrongCodesSlowDownTheirSourceAndNoOtherTable)
{
    const TableLinkHosting hosting = startHosting(m_host);
    const std::string wrongCode = oneOff(hosting.pairingCode);
    const auto guesses = connectClients(
        hosting.port, std::vector<std::string>(maxPendingConnectionsPerSource, "127.0.3.1"));
    const auto sent = Clock::now();
    for (const auto& guess : guesses) {
        ASSERT_TRUE(greetAsJoiner(m_actor, *guess, wrongCode));
    }

    // A table at another address pairs without waiting for them.
    configureJoin(m_joiner, hosting);
    EXPECT_EQ(activate(m_joiner, testActivity(1)), true);
    EXPECT_TRUE(std::ranges::any_of(guesses, [](const auto& guess) {
        return guess->available() == 0;
    })) << "the last guess is held back for seconds";

    // The guesses are refused one at a time, each after the delay the wrong codes before it
    // earned.
    std::vector<std::optional<Clock::duration>> answeredAfter(guesses.size());
    ASSERT_TRUE(pumpUntil(
        [&] {
            for (std::size_t index = 0; index < guesses.size(); ++index) {
                if (!answeredAfter[index] && guesses[index]->available() >= 5) {
                    answeredAfter[index] = Clock::now() - sent;
                }
            }
            return std::ranges::all_of(answeredAfter,
                                       [](const auto& time) { return time.has_value(); });
        },
        30s));
    std::vector<Clock::duration> delays;
    for (const auto& time : answeredAfter) {
        delays.push_back(*time);
    }
    std::ranges::sort(delays);
    Clock::duration earliest = Clock::duration::zero();
    for (std::size_t index = 0; index < delays.size(); ++index) {
        SCOPED_TRACE("answer " + std::to_string(index));
        earliest += PairingThrottle::delayAfter(static_cast<unsigned>(index));
        EXPECT_GE(delays[index], earliest);
        EXPECT_EQ(guesses[index]->readFrame().first, static_cast<std::uint8_t>(FrameKind::refused));
        EXPECT_TRUE(pumpUntil([&] { return guesses[index]->isClosedByPeer(); }));
    }
}

TEST(PairingThrottle, DoublesTheDelayPerWrongCodeUpToItsLimit)
{
    struct Case {
        unsigned wrongCodes;
        std::chrono::milliseconds delay;
    };
    for (const Case& expected : {Case{0, 0ms}, Case{1, 250ms}, Case{2, 500ms}, Case{3, 1000ms},
                                 Case{6, 8000ms}, Case{7, 8000ms}, Case{0xFFFFFFFFu, 8000ms}}) {
        SCOPED_TRACE(expected.wrongCodes);
        EXPECT_EQ(PairingThrottle::delayAfter(expected.wrongCodes), expected.delay);
    }

    PairingThrottle throttle;
    const asio::ip::address guesser = asio::ip::make_address("192.0.2.1");
    const asio::ip::address other = asio::ip::make_address("192.0.2.2");
    const Clock::time_point start{};
    EXPECT_EQ(throttle.answerNotBefore(guesser, start), start);
    Clock::time_point now = start;
    for (unsigned wrongCodes = 1; wrongCodes <= 40; ++wrongCodes) {
        throttle.recordWrongCode(guesser, now);
        const Clock::time_point notBefore = throttle.answerNotBefore(guesser, now);
        ASSERT_EQ(notBefore, now + PairingThrottle::delayAfter(wrongCodes)) << wrongCodes;
        now = notBefore;
    }
    EXPECT_EQ(throttle.answerNotBefore(other, now), now);

    // Pairing forgives at once, quiet forgives in time; either way the next wrong code starts
    // over.
    throttle.recordPaired(guesser);
    EXPECT_EQ(throttle.answerNotBefore(guesser, now), now);
    throttle.recordWrongCode(other, now);
    throttle.recordWrongCode(other, now);
    now += PairingThrottle::forgetAfter;
    EXPECT_EQ(throttle.answerNotBefore(other, now), now);
    throttle.recordWrongCode(other, now);
    EXPECT_EQ(throttle.answerNotBefore(other, now), now + PairingThrottle::firstDelay);
}

TEST(PairingThrottle, RotatingAddressesShareOneRecordInsteadOfEvictingAny)
{
    PairingThrottle throttle;
    const Clock::time_point start{};
    // Each in a /24 of its own.
    const auto group = [](std::size_t index) {
        return asio::ip::make_address_v4(static_cast<asio::ip::address_v4::uint_type>(
            0x0A000001u + (static_cast<std::uint32_t>(index) << 8)));
    };
    for (std::size_t index = 0; index < PairingThrottle::maxGroups; ++index) {
        throttle.recordWrongCode(group(index), start);
    }
    // Twice as many again, rotating: none of the first is forgotten, and together they earn the
    // longest delay instead of a fresh start each.
    Clock::time_point now = start;
    for (std::size_t index = 0; index < 2 * PairingThrottle::maxGroups; ++index) {
        now += 1ms;
        throttle.recordWrongCode(group(PairingThrottle::maxGroups + index), now);
    }
    EXPECT_EQ(throttle.groupCount(), PairingThrottle::maxGroups);
    // The first guesser's record is kept: its next wrong code is its second.
    throttle.recordWrongCode(group(0), now);
    EXPECT_EQ(throttle.answerNotBefore(group(0), now), now + PairingThrottle::delayAfter(2));
    EXPECT_EQ(throttle.answerNotBefore(group(10 * PairingThrottle::maxGroups), now),
              now + PairingThrottle::maxDelay)
        << "a group never seen is answered as the crowd";
    // Once the table's records are forgotten there is room again.
    now += PairingThrottle::forgetAfter;
    throttle.recordWrongCode(group(20 * PairingThrottle::maxGroups), now);
    EXPECT_EQ(throttle.groupCount(), 1u);
}

TEST(PairingThrottle, CountsIPv4ByItsSlash24)
{
    PairingThrottle throttle;
    const Clock::time_point now{};
    throttle.recordWrongCode(asio::ip::make_address("192.0.2.7"), now);
    for (const char* neighbour : {"192.0.2.8", "192.0.2.255", "::ffff:192.0.2.9"}) {
        EXPECT_EQ(throttle.answerNotBefore(asio::ip::make_address(neighbour), now),
                  now + PairingThrottle::firstDelay)
            << neighbour;
    }
    EXPECT_EQ(throttle.answerNotBefore(asio::ip::make_address("192.0.3.7"), now), now);
    EXPECT_EQ(throttleGroup(asio::ip::make_address("2001:db8:1:2:aaaa::1")),
              asio::ip::make_address("2001:db8:1:2::"));
}

TEST(HandshakeQueue, ServesTheSourceServedLongestAgoFirstWithinItsBudget)
{
    const Clock::time_point start{};
    HandshakeQueue queue(start);
    const asio::ip::address crowd = asio::ip::make_address("127.0.7.1");
    const asio::ip::address partner = asio::ip::make_address("127.0.0.1");
    for (HandshakeQueue::Ticket ticket = 1; ticket <= 1000; ++ticket) {
        queue.push(crowd, ticket);
    }
    queue.push(partner, 5000);
    // Each take a moment after the one before, so that no two sources were served at once.
    Clock::time_point moment = start;
    const auto takeNext = [&] {
        return queue.take(moment += 1ns);
    };
    // The partner waits for one turn of the crowd, not for all of its connections.
    EXPECT_EQ(takeNext(), 1u);
    EXPECT_EQ(takeNext(), 5000u);
    queue.remove(2);
    EXPECT_EQ(takeNext(), 3u);
    // A newcomer goes before every source served already, however long those have waited.
    const asio::ip::address newcomer = asio::ip::make_address("127.0.9.1");
    queue.push(newcomer, 6000);
    queue.push(partner, 5001);
    EXPECT_EQ(takeNext(), 6000u);
    EXPECT_EQ(takeNext(), 5001u) << "the partner was served longer ago than the crowd";
    EXPECT_EQ(takeNext(), 4u);

    // The burst is spent, then the budget's pace holds, however many wait.
    unsigned taken = 6;
    while (takeNext()) {
        ++taken;
    }
    EXPECT_EQ(taken, handshakeBurst);
    const Clock::time_point next = queue.nextHandshakeAt(moment);
    EXPECT_GE(next, start + std::chrono::nanoseconds(1s) / handshakesPerSecond);
    EXPECT_LE(next, moment + std::chrono::nanoseconds(1s) / handshakesPerSecond);
    EXPECT_FALSE(queue.take(next - 1ns));
    EXPECT_TRUE(queue.take(next));
    unsigned inOneSecond = 0;
    for (Clock::time_point now = next; now <= next + 1s; now += 1ms) {
        while (queue.take(now)) {
            ++inOneSecond;
        }
    }
    EXPECT_EQ(inOneSecond, handshakesPerSecond);
}

TEST(PairingThrottle, CountsIPv6ByItsPrefixAndMappedIPv4AsIPv4)
{
    struct Case {
        const char* address;
        const char* source;
    };
    for (const Case& expected :
         {Case{"192.0.2.7", "192.0.2.7"}, Case{"::ffff:192.0.2.7", "192.0.2.7"},
          Case{"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::"},
          Case{"2001:db8:1:3::1", "2001:db8:1:3::"}, Case{"::1", "::"}}) {
        SCOPED_TRACE(expected.address);
        EXPECT_EQ(connectionSource(asio::ip::make_address(expected.address)),
                  asio::ip::make_address(expected.source));
    }
}
