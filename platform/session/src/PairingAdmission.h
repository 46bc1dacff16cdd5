#pragma once

// Whom the hosting table hears out while it waits for a table to pair, and when it answers.
//
// Connections that have not paired yet are few: at most maxPendingConnectionsPerSource from one
// source and maxPendingConnections in all. A newcomer beyond either limit takes the place of the
// connection that has held its key share longest without a word (of its own source, or of all);
// when every connection is still waiting for its share or its answer, the newcomer is turned away
// instead. A table that pairs answers its key share at once, so idle connections, however quickly
// they come back, never displace it.
//
// Key shares cost the host a key generation each, so they are handed out from a budget of
// handshakesPerSecond, to the waiting source served longest ago first (HandshakeQueue): a crowd
// of any number of addresses gets no more handshakes than that in all, and a table at an address
// of its own goes before every source the crowd has been served at, however many connections
// they hold. Every wrong code
// needs a handshake of its own, so the budget is also the most wrong codes the host hears per
// second, whatever the number of addresses they come from.
//
// Once a source group (an IPv4 /24, an IPv6 /64) has offered a wrong pairing code, its next
// handshake, whatever code it carries, is answered only after a delay that doubles with every
// further wrong code up to maxDelay: guessing 40 bits takes ages, a table that mistyped waits a
// moment, and tables elsewhere wait not at all. Answering every handshake late, not only the
// wrong ones, keeps the delay from telling which code was right; and since each answer moves the
// time on, parallel guesses from one group are answered one at a time. A group is forgotten once
// it pairs or has offered no wrong code for forgetAfter. The table of groups is bounded; groups
// that find it full share one record, so rotating addresses gain nothing by outnumbering it.

#include <asio/ip/address.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>

namespace platform::session {

inline constexpr std::size_t maxPendingConnections = 256;
inline constexpr std::size_t maxPendingConnectionsPerSource = 4;
// Counted from the moment the key share has been written: a joining table says hello at once.
inline constexpr std::chrono::seconds helloTimeout{3};
// Key shares handed out per second in all, and how many may go out at once after a quiet spell.
inline constexpr unsigned handshakesPerSecond = 100;
inline constexpr unsigned handshakeBurst = 20;

// What connections are counted against: an IPv4 address (IPv4-mapped ones included) whole, an
// IPv6 address by its /64 prefix, which one interface usually holds whole.
asio::ip::address connectionSource(const asio::ip::address& address);
// What wrong codes are counted against: an IPv4 address by its /24 (IPv4-mapped ones included),
// an IPv6 address by its /64.
asio::ip::address throttleGroup(const asio::ip::address& address);

class PairingThrottle {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds firstDelay{250};
    // Under the joining table's handshake time-out, so that a table that mistyped often still
    // gets its answer.
    static constexpr std::chrono::milliseconds maxDelay{8000};
    static constexpr std::chrono::minutes forgetAfter{10};
    static constexpr std::size_t maxGroups = 1024;

    // The delay that follows the given number of wrong codes in a row.
    static Clock::duration delayAfter(unsigned wrongCodes);

    // A handshake from `address` is not answered before this: `now` or earlier for most.
    Clock::time_point answerNotBefore(const asio::ip::address& address,
                                      Clock::time_point now) const;
    void recordWrongCode(const asio::ip::address& address, Clock::time_point now);
    void recordPaired(const asio::ip::address& address);

    // Groups with a record of their own, the shared one left out.
    std::size_t groupCount() const { return m_groups.size(); }

private:
    struct Record {
        unsigned wrongCodes = 0;
        Clock::time_point lastWrongCode;
    };

    static bool isForgotten(const Record& record, Clock::time_point now);
    const Record* recordOf(const asio::ip::address& group) const;
    Record& recordFor(const asio::ip::address& group, Clock::time_point now);

    std::map<asio::ip::address, Record> m_groups;
    // For every group that found the table full.
    std::optional<Record> m_crowd;
};

// Hands out handshakes at handshakesPerSecond, with up to handshakeBurst at once: to the waiting
// source served longest ago, one never served before any other, in order of arrival among
// equals; each source's own connections in order. Tickets name the connections; the queue knows
// nothing else of them.
class HandshakeQueue {
public:
    using Clock = std::chrono::steady_clock;
    using Ticket = std::uint64_t;

    explicit HandshakeQueue(Clock::time_point now);

    void push(const asio::ip::address& source, Ticket ticket);
    // Forgets a ticket that no longer waits.
    void remove(Ticket ticket);
    // Forgets that the source was served: it paired, and is as welcome as one never seen.
    void forgetServed(const asio::ip::address& source);
    bool isEmpty() const { return m_sources.empty(); }

    // The next ticket when the budget has a handshake left at `now`, else nothing.
    std::optional<Ticket> take(Clock::time_point now);
    // When the budget next has a handshake.
    Clock::time_point nextHandshakeAt(Clock::time_point now);

private:
    struct WaitingSource {
        asio::ip::address source;
        std::deque<Ticket> tickets;
    };

    void refill(Clock::time_point now);

    // How many sources are remembered as served; beyond it they are all forgotten, which only
    // puts them level with sources never seen.
    static constexpr std::size_t maxServedSources = 4096;

    // In order of arrival.
    std::deque<WaitingSource> m_sources;
    std::map<asio::ip::address, Clock::time_point> m_lastServed;
    // In handshakes, scaled by handshakesPerSecond so that whole clock ticks add up exactly.
    std::chrono::nanoseconds m_credit;
    Clock::time_point m_refilledAt;
};

} // namespace platform::session
