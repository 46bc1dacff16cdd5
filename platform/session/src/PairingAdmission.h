#pragma once

// Whom the hosting table hears out while it waits for a table to pair, and when. Tries are
// shared out by group: an IPv4 /24, an IPv6 /64, what one network usually holds whole; and
// within a group by address. A crowd of addresses in a few groups weighs as a few tables, and a
// table at a network of its own is never lumped with one.
//
// The pairing code is 40 bits and every try tests one code online, so the cap on hello checks
// (helloChecksPerSecond) alone keeps guessing out of reach: centuries for the whole space. No
// try is refused unheard, the right code's included, whatever its group or address offered
// before: a table that mistyped, or shares its network with guessers, is heard like any other.
//
// Places (PendingSlots): at most maxPendingConnections tries wait to pair, at most
// maxPendingPerGroup of them from one group. When a newcomer finds no place, a try of the
// largest group gives way (the newcomer's own group when it holds its share), and within that
// group a try of the address that holds the most; between equals, the group or address that
// knocked last before its try came. So a crowd's places are its number of tries, each table
// keeps the place it took, and a flood that knocks again at once gives way to a table that
// knocked once.
//
// Turns (HandshakeQueue): key shares cost the host a key generation each and hello checks a key
// agreement each, so both are handed out at a rate: in turn among the groups that have a try
// waiting, and within a group in turn among its addresses. A group's earlier tries never put it
// behind; a try that has waited long goes first (urgentAfter), so that with every place taken
// the last in line is still heard within its deadline.

#include <asio/ip/address.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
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
inline constexpr std::chrono::seconds checkWaitLimit{4};

// Key shares handed out per second in all, and how many may go out at once after a quiet spell.
inline constexpr unsigned keySharesPerSecond = 400;
inline constexpr unsigned keyShareBurst = 40;
// Hellos checked per second in all: the most wrong codes heard in a second.
inline constexpr unsigned helloChecksPerSecond = 100;
inline constexpr unsigned helloCheckBurst = 20;

// How long a try may wait before it goes ahead of the turns: what is left of its deadline once
// every place ahead of it has had its turn. A try that waited that long is served oldest first,
// behind at most the places, so it is heard within its deadline.
constexpr AdmissionClock::duration urgentAfter(std::chrono::seconds deadline, unsigned perSecond)
{
    return std::chrono::duration_cast<AdmissionClock::duration>(
        deadline -
        std::chrono::nanoseconds(std::chrono::seconds(1)) * maxPendingConnections / perSecond);
}

static_assert(urgentAfter(keyShareWaitLimit, keySharesPerSecond) > AdmissionClock::duration(0),
              "every place's key share fits within the deadline");
static_assert(urgentAfter(checkWaitLimit, helloChecksPerSecond) > AdmissionClock::duration(0),
              "every place's check fits within the deadline");

// The group of an address: an IPv4 address (IPv4-mapped ones included) by its /24, an IPv6
// address by its /64.
asio::ip::address sourceGroup(const asio::ip::address& address);

// When each group, or each address, last knocked, for those heard from most recently.
class ArrivalHistory {
public:
    static constexpr std::size_t maxEntries = 8192;
    // Standing of one whose last connection paired: before every other, so that a table that
    // comes back keeps its place before a crowd of strangers.
    static constexpr AdmissionClock::time_point pairedLast = AdmissionClock::time_point::min();
    // Standing of one never heard from, or no longer remembered.
    static constexpr AdmissionClock::time_point neverHeard =
        AdmissionClock::time_point::min() + AdmissionClock::duration(1);

    // When `key` knocked before `now` (or one of the two above), and remembers `now`.
    AdmissionClock::time_point arrive(const asio::ip::address& key, AdmissionClock::time_point now);
    void recordPaired(const asio::ip::address& key);
    std::size_t size() const { return m_index.size(); }

private:
    struct Visit {
        asio::ip::address key;
        AdmissionClock::time_point at;
    };

    // Least recently heard first.
    std::list<Visit> m_order;
    std::unordered_map<asio::ip::address, std::list<Visit>::iterator> m_index;
};

// Who a newcomer is, for the places: its address, its group and when each knocked before.
struct Knock {
    asio::ip::address address;
    asio::ip::address group;
    AdmissionClock::time_point addressStanding;
    AdmissionClock::time_point groupStanding;
};

class PendingSlots {
public:
    struct Admission {
        bool admitted = false;
        // The try whose place the newcomer takes, to be closed.
        std::optional<AdmissionTicket> displaced;
    };

    // The host's places; a fuzzer reaches full tables sooner with fewer.
    explicit PendingSlots(std::size_t places = maxPendingConnections,
                          std::size_t share = maxPendingPerGroup);

    // Tickets must grow with every newcomer: they tell the order of arrival.
    Admission admit(const Knock& knock, AdmissionTicket ticket);
    void remove(AdmissionTicket ticket);
    std::size_t size() const { return m_groupOf.size(); }
    std::size_t countOf(const asio::ip::address& group) const;

private:
    struct Entry {
        AdmissionTicket ticket;
        Knock knock;
    };
    // A group's tries in order of arrival, at most its share.
    using Entries = std::vector<Entry>;

    // The group that gives way to a newcomer from `knock.group`, which counts itself in.
    asio::ip::address groupGivingWay(const Knock& knock, AdmissionTicket ticket) const;
    // Within `group`, the try that gives way: nothing when it is the newcomer's.
    std::optional<AdmissionTicket> tryGivingWay(const asio::ip::address& group, const Knock& knock,
                                                AdmissionTicket ticket) const;

    std::size_t m_places;
    std::size_t m_share;
    std::unordered_map<asio::ip::address, Entries> m_groups;
    std::unordered_map<AdmissionTicket, asio::ip::address> m_groupOf;
};

// Hands out turns at a rate, with a burst after a quiet spell: in turn among the groups with a
// try waiting, within a group in turn among its addresses, and an address's tries in order of
// arrival; a try that has waited `urgentAfter` goes first, oldest first. Holds at most as many as
// wait for a place.
class HandshakeQueue {
public:
    HandshakeQueue(AdmissionClock::time_point now, unsigned perSecond, unsigned burst,
                   AdmissionClock::duration urgentAfter);

    void push(AdmissionTicket ticket, const asio::ip::address& address,
              AdmissionClock::time_point now);
    // Forgets a ticket that no longer waits.
    void remove(AdmissionTicket ticket);
    bool isEmpty() const { return m_waiting.empty(); }
    std::size_t size() const { return m_waiting.size(); }

    // The next ticket when the budget has a turn left at `now`, else nothing.
    std::optional<AdmissionTicket> take(AdmissionClock::time_point now);
    // When the budget next has a turn.
    AdmissionClock::time_point nextTurnAt(AdmissionClock::time_point now);

private:
    struct Waiting {
        AdmissionTicket ticket;
        asio::ip::address address;
        asio::ip::address group;
        AdmissionClock::time_point since;
    };

    // A few at a time: a list serves.
    using Rotation = std::vector<asio::ip::address>;

    void refill(AdmissionClock::time_point now);
    std::vector<Waiting>::iterator nextInTurn(AdmissionClock::time_point now);
    // Takes the ticket off the queue; `served` sends its group and address to the back of their
    // turns when they have more waiting.
    void erase(std::vector<Waiting>::iterator waiting, bool served);

    // In order of arrival.
    std::vector<Waiting> m_waiting;
    // The groups with a try waiting, the next to be served first, and the same of each group's
    // addresses.
    Rotation m_groupTurns;
    std::unordered_map<asio::ip::address, Rotation> m_addressTurns;
    AdmissionClock::duration m_urgentAfter;
    // One turn's cost and the most credit kept, in nanoseconds of a second shared among turns.
    std::chrono::nanoseconds m_turnCost;
    std::chrono::nanoseconds m_fullCredit;
    std::chrono::nanoseconds m_credit;
    AdmissionClock::time_point m_refilledAt;
};

} // namespace platform::session
