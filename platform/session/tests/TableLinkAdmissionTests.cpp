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

TEST_F(TableLinkTests, ConnectionsBeyondTheirGroupsShareDisplaceTheOldestAndTimeOut)
{
    const TableLinkHosting hosting = startHosting(m_host);
    const auto allClosed = [](const std::vector<std::unique_ptr<RawClient>>& clients) {
        return std::ranges::all_of(clients,
                                   [](const auto& client) { return client->isClosedByPeer(); });
    };
    // Each connection in turn, once the one before holds its key share and keeps silent; every
    // address its own, all in one /24.
    std::vector<std::unique_ptr<RawClient>> group;
    for (std::size_t index = 0; index <= maxPendingPerGroup; ++index) {
        group.push_back(
            std::make_unique<RawClient>(hosting.port, "127.0.8." + std::to_string(1 + index)));
        ASSERT_TRUE(pumpUntil([&] { return group.back()->hasKeyShare(); }));
    }
    // One more than the group's share: its oldest goes.
    ASSERT_TRUE(pumpUntil([&] { return group[0]->isClosedByPeer(); }));
    for (std::size_t index = 1; index < group.size(); ++index) {
        EXPECT_FALSE(group[index]->isClosedByPeer()) << "connection " << index;
    }

    // Nobody says hello: each is closed helloTimeout after its key share.
    EXPECT_TRUE(pumpUntil([&] { return allClosed(group); }, 2 * helloTimeout));

    configureJoin(m_joiner, hosting);
    EXPECT_EQ(activate(m_joiner, testActivity(1)), true);
}

TEST_F(TableLinkTests, AWrongCodeIsRefusedAtOnceAndBacksOffItsGroupAlone)
{
    const TableLinkHosting hosting = startHosting(m_host);
    const auto isRefused = [&](RawClient& client) {
        return pumpUntil([&] { return client.hasWholeFrame(); }) &&
               client.readFrame().first == static_cast<std::uint8_t>(FrameKind::refused) &&
               pumpUntil([&] { return client.isClosedByPeer(); });
    };
    // Two tries of one /24 wait together; the first brings a wrong code.
    RawClient guess(hosting.port, "127.0.3.1");
    RawClient sibling(hosting.port, "127.0.3.2");
    ASSERT_TRUE(greetAsJoiner(m_actor, guess, oneOff(hosting.pairingCode)));
    ASSERT_TRUE(pumpUntil([&] { return sibling.hasKeyShare(); }));
    EXPECT_TRUE(isRefused(guess));
    EXPECT_EQ(m_host.wrongCodesHeard(), 1u);

    // While the group is backed off its tries are refused unheard, the right code's included:
    // the one that waited already, and a new one before any key share.
    sibling.sayHello(hosting.pairingCode);
    EXPECT_TRUE(isRefused(sibling));
    RawClient late(hosting.port, "127.0.3.3");
    EXPECT_TRUE(isRefused(late));
    EXPECT_EQ(m_host.wrongCodesHeard(), 1u);

    // A table at another group pairs at once.
    configureJoin(m_joiner, hosting);
    EXPECT_EQ(activate(m_joiner, testActivity(1)), true);
}

TEST_F(TableLinkTests, AGroupIsHeardAgainOnceItsBackOffHasPassed)
{
    const TableLinkHosting hosting = startHosting(m_host);
    RawClient guess(hosting.port, "127.0.4.1");
    // Taken before the wrong code goes out: the host's back-off starts when it hears the code,
    // which may be well before this side sees the connection closed.
    const auto wrongAt = Clock::now();
    ASSERT_TRUE(greetAsJoiner(m_actor, guess, oneOff(hosting.pairingCode)));
    ASSERT_TRUE(pumpUntil([&] { return guess.isClosedByPeer(); }));

    // Tries again until one is heard: the first not refused unheard comes after the back-off.
    std::unique_ptr<RawClient> retry;
    ASSERT_TRUE(pumpUntil([&] {
        retry = std::make_unique<RawClient>(hosting.port, "127.0.4.2");
        return pumpUntil([&] { return retry->hasWholeFrame(); }) && retry->hasKeyShare();
    }));
    EXPECT_GE(Clock::now() - wrongAt, PairingThrottle::firstDelay);
    retry->sayHello(hosting.pairingCode);
    ASSERT_TRUE(pumpUntil([&] { return retry->hasWholeFrame(); }));
    EXPECT_NE(retry->readFrame().first, static_cast<std::uint8_t>(FrameKind::refused));
}

TEST(PairingThrottle, DoublesTheBackOffPerWrongCodeUpToItsLimit)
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
    const asio::ip::address other = asio::ip::make_address("192.0.3.1");
    const Clock::time_point start{};
    EXPECT_FALSE(throttle.isBackedOff(guesser, start));
    Clock::time_point now = start;
    for (unsigned wrongCodes = 1; wrongCodes <= 40; ++wrongCodes) {
        throttle.recordWrongCode(guesser, now);
        const Clock::time_point until = throttle.backedOffUntil(guesser, now);
        ASSERT_EQ(until, now + PairingThrottle::delayAfter(wrongCodes)) << wrongCodes;
        EXPECT_TRUE(throttle.isBackedOff(guesser, until - 1ns));
        now = until;
        EXPECT_FALSE(throttle.isBackedOff(guesser, now));
    }
    EXPECT_FALSE(throttle.isBackedOff(other, start));

    // Pairing forgives at once, quiet forgives in time; either way the next wrong code starts
    // over.
    throttle.recordPaired(guesser);
    EXPECT_EQ(throttle.backedOffUntil(guesser, now), now);
    throttle.recordWrongCode(other, now);
    throttle.recordWrongCode(other, now);
    now += PairingThrottle::forgetAfter;
    EXPECT_EQ(throttle.backedOffUntil(other, now), now);
    throttle.recordWrongCode(other, now);
    EXPECT_EQ(throttle.backedOffUntil(other, now), now + PairingThrottle::firstDelay);
}

TEST(PairingThrottle, AFullTableGivesUpTheLeastHeldAndANewGroupStartsClean)
{
    PairingThrottle throttle;
    // Each in a /24 of its own.
    const auto group = [](std::size_t index) {
        return asio::ip::make_address_v4(static_cast<asio::ip::address_v4::uint_type>(
            0x0A000001u + (static_cast<std::uint32_t>(index) << 8)));
    };
    // The first group keeps guessing and is held longest; the others guessed once each.
    Clock::time_point now{};
    for (int wrongCode = 0; wrongCode < 6; ++wrongCode) {
        throttle.recordWrongCode(group(0), now);
    }
    for (std::size_t index = 1; index < 3 * PairingThrottle::maxGroups; ++index) {
        now += 100us;
        throttle.recordWrongCode(group(index), now);
        ASSERT_LE(throttle.groupCount(), PairingThrottle::maxGroups);
    }
    EXPECT_TRUE(throttle.isBackedOff(group(0), now)) << "the longest back-off is kept";
    EXPECT_TRUE(throttle.isBackedOff(group(3 * PairingThrottle::maxGroups - 1), now));
    EXPECT_FALSE(throttle.isBackedOff(group(10 * PairingThrottle::maxGroups), now))
        << "a group never seen is not the crowd's";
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

TEST(GroupHistory, SaysWhenAGroupWasLastHeardAndForgetsTheLongestQuiet)
{
    GroupHistory history;
    const asio::ip::address partner = asio::ip::make_address("192.0.2.0");
    const Clock::time_point start = Clock::time_point{} + 1h;
    EXPECT_EQ(history.arrive(partner, start), GroupHistory::neverHeard);
    EXPECT_EQ(history.arrive(partner, start + 1s), start);
    // Pairing puts the group first for its next connection.
    history.recordPaired(partner);
    EXPECT_EQ(history.arrive(partner, start + 2s), GroupHistory::pairedLast);
    EXPECT_LT(GroupHistory::pairedLast, GroupHistory::neverHeard);
    EXPECT_EQ(history.arrive(partner, start + 2s), start + 2s);

    // A crowd beyond the bound pushes out the groups heard from longest ago, the partner first.
    const auto group = [](std::size_t index) {
        return asio::ip::make_address_v4(static_cast<asio::ip::address_v4::uint_type>(
            0x0A000000u + (static_cast<std::uint32_t>(index) << 8)));
    };
    for (std::size_t index = 0; index < GroupHistory::maxGroups; ++index) {
        history.arrive(group(index), start + 3s);
    }
    EXPECT_EQ(history.size(), GroupHistory::maxGroups);
    EXPECT_EQ(history.arrive(partner, start + 4s), GroupHistory::neverHeard);
    EXPECT_EQ(history.arrive(group(GroupHistory::maxGroups - 1), start + 4s), start + 3s);
    EXPECT_EQ(history.arrive(group(0), start + 4s), GroupHistory::neverHeard);
}

TEST(PendingSlots, AGroupHoldsItsShareAndANewGroupDisplacesTheLargest)
{
    const auto group = [](std::size_t index) {
        return asio::ip::make_address_v4(static_cast<asio::ip::address_v4::uint_type>(
            0x0A000000u + (static_cast<std::uint32_t>(index) << 8)));
    };
    const Clock::time_point heard = Clock::time_point{} + 1h;
    PendingSlots slots;
    AdmissionTicket ticket = 0;

    // One group beyond its share: its own oldest goes.
    for (std::size_t index = 0; index < maxPendingPerGroup; ++index) {
        ASSERT_TRUE(slots.admit(group(0), ++ticket, heard).admitted);
    }
    PendingSlots::Admission beyond = slots.admit(group(0), ++ticket, heard);
    EXPECT_TRUE(beyond.admitted);
    EXPECT_EQ(beyond.displaced, 1u);
    EXPECT_EQ(slots.countOf(group(0)), maxPendingPerGroup);

    // Every slot taken, by groups of one to two connections, the second group heard from most
    // recently before its connections came.
    for (std::size_t index = 1; slots.size() < maxPendingConnections; ++index) {
        const Clock::time_point standing = index == 2 ? heard + 1s : heard;
        ASSERT_FALSE(slots.admit(group(index), ++ticket, standing).displaced);
    }
    // A newcomer of a smaller group displaces the largest's oldest; once the largest is trimmed
    // to the others' size, a newcomer of any of them is turned away, and one of a new group
    // displaces the oldest of the group heard from most recently.
    std::size_t fresh = 100'000;
    for (std::size_t trimmed = 0; slots.countOf(group(0)) > 1; ++trimmed) {
        const PendingSlots::Admission admission = slots.admit(group(++fresh), ++ticket, heard);
        ASSERT_TRUE(admission.admitted);
        EXPECT_EQ(admission.displaced, 2u + trimmed);
    }
    EXPECT_FALSE(slots.admit(group(1), ++ticket, heard).admitted);
    EXPECT_FALSE(slots.admit(group(0), ++ticket, heard).admitted);
    const PendingSlots::Admission tied = slots.admit(group(++fresh), ++ticket, heard);
    ASSERT_TRUE(tied.admitted);
    EXPECT_EQ(tied.displaced, maxPendingPerGroup + 3u) << "the group heard from latest";
    EXPECT_EQ(slots.size(), maxPendingConnections);
}

TEST(HandshakeQueue, ServesTheOldestStandingFirstWithinItsBudget)
{
    constexpr unsigned perSecond = 100;
    constexpr unsigned burst = 20;
    const Clock::time_point start = Clock::time_point{} + 1h;
    HandshakeQueue queue(start, perSecond, burst);
    // A crowd heard from a moment ago, a partner never heard from, a newcomer heard long ago.
    for (AdmissionTicket ticket = 1; ticket <= 1000; ++ticket) {
        queue.push(ticket, start - 1ms);
    }
    queue.push(5000, GroupHistory::neverHeard);
    queue.push(6000, start - 1h);
    Clock::time_point moment = start;
    const auto takeNext = [&] {
        return queue.take(moment += 1ns);
    };
    EXPECT_EQ(takeNext(), 5000u);
    EXPECT_EQ(takeNext(), 6000u);
    queue.remove(1);
    EXPECT_EQ(takeNext(), 2u) << "in order of arrival among equals";

    // The burst is spent, then the budget's pace holds, however many wait.
    unsigned taken = 3;
    while (takeNext()) {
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
