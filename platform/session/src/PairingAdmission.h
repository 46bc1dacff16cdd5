#pragma once

// Whom the hosting table hears out while it waits for a table to pair, and when. Everything here
// is counted by group: an IPv4 /24, an IPv6 /64, what one network usually holds whole; a crowd
// of addresses in a few groups weighs as a few tables, and a table at a network of its own is
// never lumped with one.
//
// Slots (PendingSlots): at most maxPendingConnections connections wait to pair, at most
// maxPendingPerGroup of them from one group. A newcomer whose group holds its share takes the
// place of that group's oldest connection; when every slot is taken, a newcomer from a group that
// holds fewer than the largest takes the place of the largest group's oldest, else it is turned
// away. So no crowd holds what a group new to the table needs, whatever state its connections
// are in; and since each state has a short deadline, nothing holds a slot for long.
//
// Standing (GroupHistory): when each group last connected. Budgets and slots favour the group
// heard from longest ago: a crowd that comes back at once stands behind a table that connects
// once to pair, and a group whose last connection paired stands first of all.
//
// Budgets (HandshakeQueue): key shares cost the host a key generation each and hellos a key
// agreement each, so both are handed out at a rate, to the waiting connection of the best
// standing. The hello checks' rate is the most wrong codes the host hears in a second, however
// many addresses they come from.
//
// Back-off (PairingThrottle): once a group has offered a wrong code, its tries are refused
// unheard for a delay that doubles with every further wrong code up to maxDelay, and the
// connection that brought the wrong code is refused and closed at once; no socket is held open
// for a delayed answer. Guessing 40 bits takes ages, a table that mistyped tries again a moment
// later, and tables elsewhere wait not at all. The table of groups is bounded: a newcomer evicts
// the group whose back-off ended longest ago, so a group seen for the first time always starts
// clean and rotating groups gain nothing beyond the hello checks' rate.

#include <asio/ip/address.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace platform::session {

using AdmissionClock = std::chrono::steady_clock;
// Names a waiting connection; the admission knows nothing else of it.
using AdmissionTicket = std::uint64_t;

inline constexpr std::size_t maxPendingConnections = 256;
inline constexpr std::size_t maxPendingPerGroup = 16;

// Deadlines of a connection that has not paired, one for each thing it waits for: its key share,
// which the budget may hold back; its hello, counted from the key share written, since a joining
// table answers at once; the check of its hello.
inline constexpr std::chrono::seconds keyShareWaitLimit{2};
inline constexpr std::chrono::seconds helloTimeout{3};
inline constexpr std::chrono::seconds checkWaitLimit{3};

// Key shares handed out per second in all, and how many may go out at once after a quiet spell.
inline constexpr unsigned keySharesPerSecond = 400;
inline constexpr unsigned keyShareBurst = 40;
// Hellos checked per second in all: the most wrong codes heard in a second.
inline constexpr unsigned helloChecksPerSecond = 100;
inline constexpr unsigned helloCheckBurst = 20;

// A connection never heard from waits in each queue only behind those that came before it, at
// most a full table of them: each deadline outlasts that wait, so that such a table, a partner's
// first try among a crowd never seen before, is served in time whatever its place.
static_assert(keyShareWaitLimit >
              std::chrono::seconds(1) * maxPendingConnections / keySharesPerSecond);
static_assert(checkWaitLimit >
              std::chrono::seconds(1) * maxPendingConnections / helloChecksPerSecond);

// The group of an address: an IPv4 address (IPv4-mapped ones included) by its /24, an IPv6
// address by its /64.
asio::ip::address sourceGroup(const asio::ip::address& address);

// When each group last connected, for the groups heard from most recently.
class GroupHistory {
public:
    static constexpr std::size_t maxGroups = 8192;
    // Standing of a group whose last connection paired: before every other, so that a table
    // that comes back goes before a crowd of groups never seen.
    static constexpr AdmissionClock::time_point pairedLast = AdmissionClock::time_point::min();
    // Standing of a group never heard from, or no longer remembered.
    static constexpr AdmissionClock::time_point neverHeard =
        AdmissionClock::time_point::min() + AdmissionClock::duration(1);

    // When `group` connected before `now` (or one of the two above), and remembers `now`.
    AdmissionClock::time_point arrive(const asio::ip::address& group,
                                      AdmissionClock::time_point now);
    void recordPaired(const asio::ip::address& group);
    std::size_t size() const { return m_index.size(); }

private:
    struct Visit {
        asio::ip::address group;
        AdmissionClock::time_point at;
    };

    // Least recently heard first.
    std::list<Visit> m_order;
    std::map<asio::ip::address, std::list<Visit>::iterator> m_index;
};

class PendingSlots {
public:
    struct Admission {
        bool admitted = false;
        // The connection whose place the newcomer takes, to be closed.
        std::optional<AdmissionTicket> displaced;
    };

    // `standing` is when the group was heard from before: between equally large groups, the
    // one heard from most recently gives way.
    Admission admit(const asio::ip::address& group, AdmissionTicket ticket,
                    AdmissionClock::time_point standing);
    void remove(AdmissionTicket ticket);
    std::size_t size() const { return m_entries.size(); }
    std::size_t countOf(const asio::ip::address& group) const;

private:
    struct Entry {
        AdmissionTicket ticket;
        asio::ip::address group;
        AdmissionClock::time_point standing;
    };

    // Only when there are entries.
    const Entry& oldestOfLargestGroup() const;

    // In order of arrival.
    std::vector<Entry> m_entries;
    std::unordered_map<asio::ip::address, std::size_t> m_counts;
};

// Hands out turns at a rate, with a burst after a quiet spell: to the waiting ticket of the
// oldest standing, in order of arrival among equals. Holds at most as many as wait for a slot.
class HandshakeQueue {
public:
    HandshakeQueue(AdmissionClock::time_point now, unsigned perSecond, unsigned burst);

    void push(AdmissionTicket ticket, AdmissionClock::time_point standing);
    // Forgets a ticket that no longer waits.
    void remove(AdmissionTicket ticket);
    bool isEmpty() const { return m_waiting.empty(); }

    // The next ticket when the budget has a turn left at `now`, else nothing.
    std::optional<AdmissionTicket> take(AdmissionClock::time_point now);
    // When the budget next has a turn.
    AdmissionClock::time_point nextTurnAt(AdmissionClock::time_point now);

private:
    struct Waiting {
        AdmissionTicket ticket;
        AdmissionClock::time_point standing;
    };

    void refill(AdmissionClock::time_point now);

    // In order of arrival.
    std::vector<Waiting> m_waiting;
    // One turn's cost and the most credit kept, in nanoseconds of a second shared among turns.
    std::chrono::nanoseconds m_turnCost;
    std::chrono::nanoseconds m_fullCredit;
    std::chrono::nanoseconds m_credit;
    AdmissionClock::time_point m_refilledAt;
};

class PairingThrottle {
public:
    static constexpr std::chrono::milliseconds firstDelay{250};
    static constexpr std::chrono::milliseconds maxDelay{8000};
    static constexpr std::chrono::minutes forgetAfter{10};
    static constexpr std::size_t maxGroups = 4096;

    // The back-off that follows the given number of wrong codes in a row.
    static AdmissionClock::duration delayAfter(unsigned wrongCodes);

    // Until when a try from `address` is refused unheard: `now` or earlier for most.
    AdmissionClock::time_point backedOffUntil(const asio::ip::address& address,
                                              AdmissionClock::time_point now) const;
    bool isBackedOff(const asio::ip::address& address, AdmissionClock::time_point now) const
    {
        return backedOffUntil(address, now) > now;
    }
    void recordWrongCode(const asio::ip::address& address, AdmissionClock::time_point now);
    void recordPaired(const asio::ip::address& address);

    std::size_t groupCount() const { return m_groups.size(); }

private:
    struct Record {
        unsigned wrongCodes = 0;
        AdmissionClock::time_point lastWrongCode;
    };

    static bool isForgotten(const Record& record, AdmissionClock::time_point now);
    static AdmissionClock::time_point releaseOf(const Record& record);
    void makeRoom(AdmissionClock::time_point now);

    std::map<asio::ip::address, Record> m_groups;
};

} // namespace platform::session
