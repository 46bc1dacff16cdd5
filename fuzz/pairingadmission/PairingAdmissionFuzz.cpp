// The hosting table's admission of tables that want to pair: the arrival histories, the places
// and the queue that hands out turns, driven by any sequence of connections from IPv4, IPv6 and
// IPv4-mapped addresses, crowds, pairings, departures, turns and clock steps.
//
// The places never hold more than their limits and keep a group to its share. A newcomer is taken
// without a word when there is room; else a try gives way: of the newcomer's own group when that
// holds its share, else of a largest group (the newcomer counted in), the one that knocked last
// between equals; within that group the oldest try of the address that holds the most (the
// newcomer counted in), the one that knocked last between equals; and the newcomer itself is
// turned away when that is its own new address. The queue hands out only tickets that wait, each
// once; never more than its burst and rate allow since the start; says truly when it has a turn
// to give; serves a try that waited its urgent time first, oldest first; serves an address's
// tries in order of arrival; and otherwise never serves a group twice while another group waited
// for its turn, nor an address twice while another of its group waited. The histories say when
// one last knocked, and put one that paired first.
//
// The input is a sequence of steps: a byte naming the step, then its arguments. Each check is a
// pass over what is held, so that a run costs what the admission's own work costs; most runs
// have a few places, and those whose last byte is 0xF0 or more the host's own.

#include "FuzzInput.h"
#include "SmallQuarantine.h"
#include "PairingAdmission.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

namespace {

using namespace platform::session;
using Clock = AdmissionClock;

constexpr std::size_t maximumSteps = 128;

// The places of a run: most runs have a few, so that tables fill and give way within a few
// steps; some have the host's own.
struct Places {
    std::size_t places;
    std::size_t share;
    // Every place taken and a few groups' worth of newcomers that make others give way: each
    // newcomer to a full table costs a look at every group, which a crowd without end would spend
    // a run on.
    std::size_t arrivals;
};
constexpr Places fewPlaces{.places = 12, .share = 3, .arrivals = 12 + 2 * 3};
constexpr Places hostsPlaces{.places = maxPendingConnections,
                             .share = maxPendingPerGroup,
                             .arrivals = maxPendingConnections + 4 * maxPendingPerGroup};
constexpr auto urgent = urgentAfter(checkWaitLimit, helloChecksPerSecond);

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "pairingadmission: %s\n", what);
        std::abort();
    }
}

// Few enough addresses that they meet again, in groups that share their /24 or /64 or not.
asio::ip::address addressFrom(FuzzInput& input)
{
    const std::uint8_t choice = input.byte();
    const std::uint8_t host = input.byte();
    switch (choice % 4) {
    case 0:
        return asio::ip::make_address_v4(asio::ip::address_v4::bytes_type{
            192, 168, static_cast<unsigned char>(choice >> 5), static_cast<unsigned char>(host)});
    case 1: {
        asio::ip::address_v6::bytes_type bytes{0x20, 0x01, 0x0d, 0xb8};
        bytes[7] = static_cast<unsigned char>(choice >> 5);
        bytes[15] = host;
        return asio::ip::make_address_v6(bytes);
    }
    case 2:
        return asio::ip::make_address_v6(asio::ip::v4_mapped,
                                         asio::ip::make_address_v4(asio::ip::address_v4::bytes_type{
                                             192, 168, static_cast<unsigned char>(choice >> 5),
                                             static_cast<unsigned char>(host)}));
    default:
        // A crowd of rotating addresses, each group new.
        return asio::ip::make_address_v4(
            asio::ip::address_v4::bytes_type{10, static_cast<unsigned char>(choice), host, 1});
    }
}

// One that may give way, as the rule ranks them: more tries first, then the later knock, then the
// later arrival.
struct Rank {
    std::size_t count = 0;
    Clock::time_point standing;
    AdmissionTicket arrival = 0;

    bool isBefore(const Rank& other) const
    {
        if (count != other.count) {
            return count > other.count;
        }
        if (standing != other.standing) {
            return standing > other.standing;
        }
        return arrival > other.arrival;
    }
};

struct Held {
    AdmissionTicket ticket = 0;
    Knock knock;
};

struct Waiting {
    AdmissionTicket ticket = 0;
    asio::ip::address address;
    asio::ip::address group;
    Clock::time_point since;
};

class Model {
    using Sequences = std::unordered_map<asio::ip::address, std::uint64_t>;

public:
    Model(Clock::time_point now, Places places)
        : m_places(places)
        , m_now(now)
        , m_start(now)
        , m_slots(places.places, places.share)
        , m_queue(now, helloChecksPerSecond, helloCheckBurst, urgent)
    {
    }

    void arrive(const asio::ip::address& address)
    {
        if (m_arrivals == m_places.arrivals) {
            return;
        }
        ++m_arrivals;
        const asio::ip::address group = sourceGroup(address);
        const Knock knock{.address = address,
                          .group = group,
                          .addressStanding = m_addressHistory.arrive(address, m_now),
                          .groupStanding = m_groupHistory.arrive(group, m_now)};
        const std::optional<std::optional<AdmissionTicket>> expected = givingWay(knock);
        const AdmissionTicket ticket = m_nextTicket++;
        const PendingSlots::Admission admission = m_slots.admit(knock, ticket);
        if (!expected) {
            check(admission.admitted && !admission.displaced, "a newcomer with room was not taken");
        } else if (!*expected) {
            check(!admission.admitted && !admission.displaced,
                  "a newcomer that was to give way was taken");
            return;
        } else {
            check(admission.admitted && admission.displaced == **expected,
                  "a try gave way that was not the one to go");
            leave(**expected);
        }
        m_held.push_back({ticket, knock});
        m_byGroup[group].push_back({ticket, knock});
        check(m_slots.size() == m_held.size(), "the places lost count");
        check(m_slots.countOf(group) == countOf(group), "the places miscount a group");
        check(countOf(group) <= m_places.share, "a group beyond its share");
        check(m_held.size() <= m_places.places, "more tries than places");
        push(ticket, address);
    }

    void leaveOne(std::uint8_t choice)
    {
        if (!m_held.empty()) {
            const AdmissionTicket gone = m_held[choice % m_held.size()].ticket;
            m_slots.remove(gone);
            leave(gone);
            check(m_slots.size() == m_held.size(), "the places kept a try that left");
        }
    }

    void take()
    {
        const Clock::time_point next = m_queue.nextTurnAt(m_now);
        check(next >= m_now, "the next turn lies in the past");
        const std::optional<AdmissionTicket> ticket = m_queue.take(m_now);
        check(!(next == m_now && !m_waiting.empty()) || ticket.has_value(),
              "a turn said to be there was not given");
        check(!ticket || (!m_waiting.empty() && next == m_now), "a turn given while none was due");
        if (!ticket) {
            return;
        }
        const auto served = std::ranges::find(m_waiting, *ticket, &Waiting::ticket);
        check(served != m_waiting.end(), "a ticket given that does not wait");
        const bool isUrgent = m_now - m_waiting.front().since >= urgent;
        check(!isUrgent || served == m_waiting.begin(), "a try that waited long was not first");
        check(std::ranges::find(m_waiting, served->address, &Waiting::address) == served,
              "an address's tries served out of order");
        if (!isUrgent) {
            checkInTurn(*served);
        }
        countTurn(*served);
        const Waiting gone = *served;
        m_waiting.erase(served);
        stopWaiting(gone);
        ++m_taken;
        const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(m_now - m_start);
        check(m_taken <= helloCheckBurst + static_cast<std::uint64_t>(elapsed.count()) *
                                               helloChecksPerSecond / 1'000'000'000,
              "more turns than the budget holds");
    }

    void pair(const asio::ip::address& address)
    {
        const asio::ip::address group = sourceGroup(address);
        m_groupHistory.recordPaired(group);
        m_addressHistory.recordPaired(address);
        check(m_groupHistory.arrive(group, m_now) == ArrivalHistory::pairedLast &&
                  m_addressHistory.arrive(address, m_now) == ArrivalHistory::pairedLast,
              "one that paired does not stand first");
        check(m_groupHistory.arrive(group, m_now) == m_now, "the history forgot an arrival");
    }

    void advance(Clock::duration duration) { m_now += duration; }

    void checkBounds() const
    {
        check(m_groupHistory.size() <= ArrivalHistory::maxEntries &&
                  m_addressHistory.size() <= ArrivalHistory::maxEntries,
              "more than the history holds");
        check(m_queue.isEmpty() == m_waiting.empty() && m_queue.size() == m_waiting.size(),
              "the queue is wrong about waiting tickets");
    }

private:
    // Nothing when there is room; else the try that gives way, or nothing inside when it is the
    // newcomer. A pass over the groups held, and one over the tries of the group that gives way.
    std::optional<std::optional<AdmissionTicket>> givingWay(const Knock& knock) const
    {
        const std::size_t ownCount = countOf(knock.group);
        if (ownCount < m_places.share && m_held.size() < m_places.places) {
            return std::nullopt;
        }
        // Tickets grow with arrival: a group's first try is its oldest.
        const AdmissionTicket newcomer = m_nextTicket;
        asio::ip::address group = knock.group;
        if (ownCount < m_places.share) {
            Rank best{ownCount + 1, knock.groupStanding, newcomer};
            if (const auto own = m_byGroup.find(knock.group); own != m_byGroup.end()) {
                best.standing = own->second.front().knock.groupStanding;
            }
            for (const auto& [other, tries] : m_byGroup) {
                const Rank rank{tries.size(), tries.front().knock.groupStanding,
                                tries.front().ticket};
                if (other != knock.group && rank.isBefore(best)) {
                    best = rank;
                    group = other;
                }
            }
        }
        struct Address {
            asio::ip::address address;
            Rank rank;
            std::optional<AdmissionTicket> oldest;
        };
        std::vector<Address> addresses;
        if (const auto tries = m_byGroup.find(group); tries != m_byGroup.end()) {
            for (const Held& held : tries->second) {
                const auto found =
                    std::ranges::find(addresses, held.knock.address, &Address::address);
                if (found == addresses.end()) {
                    addresses.push_back({held.knock.address,
                                         {1, held.knock.addressStanding, held.ticket},
                                         held.ticket});
                } else {
                    ++found->rank.count;
                }
            }
        }
        if (group == knock.group) {
            const auto own = std::ranges::find(addresses, knock.address, &Address::address);
            if (own == addresses.end()) {
                addresses.push_back(
                    {knock.address, {1, knock.addressStanding, newcomer}, std::nullopt});
            } else {
                ++own->rank.count;
                own->rank.arrival = newcomer;
            }
        }
        const auto chosen =
            std::ranges::min_element(addresses, [](const Address& one, const Address& other) {
                return one.rank.isBefore(other.rank);
            });
        return std::optional<std::optional<AdmissionTicket>>(chosen->oldest);
    }

    std::size_t countOf(const asio::ip::address& group) const
    {
        const auto found = m_byGroup.find(group);
        return found == m_byGroup.end() ? 0 : found->second.size();
    }

    void leave(AdmissionTicket ticket)
    {
        const auto held = std::ranges::find(m_held, ticket, &Held::ticket);
        check(held != m_held.end(), "a try gave way that was not held");
        const auto tries = m_byGroup.find(held->knock.group);
        std::erase_if(tries->second, [&](const Held& other) { return other.ticket == ticket; });
        if (tries->second.empty()) {
            m_byGroup.erase(tries);
        }
        m_held.erase(held);
        m_queue.remove(ticket);
        if (const auto waiting = std::ranges::find(m_waiting, ticket, &Waiting::ticket);
            waiting != m_waiting.end()) {
            const Waiting gone = *waiting;
            m_waiting.erase(waiting);
            stopWaiting(gone);
        }
    }

    void push(AdmissionTicket ticket, const asio::ip::address& address)
    {
        const asio::ip::address group = sourceGroup(address);
        // A group or address that had nothing waiting comes back owed no turns.
        if (m_waitingInGroup[group]++ == 0) {
            m_groupWaitsSince[group] = m_turns;
        }
        if (m_waitingAtAddress[address]++ == 0) {
            m_addressWaitsSince[address] = m_turns;
        }
        m_queue.push(ticket, address, m_now);
        m_waiting.push_back({ticket, address, group, m_now});
    }

    // Whether `served` had a turn already since a group, or an address of its group, that waits
    // last had its own turn or began to wait.
    void checkInTurn(const Waiting& served) const
    {
        const auto sequenceOf = [](const Sequences& sequences, const asio::ip::address& key) {
            const auto found = sequences.find(key);
            return found == sequences.end() ? 0 : found->second;
        };
        const std::uint64_t groupServed = sequenceOf(m_groupServedAt, served.group);
        for (const auto& [group, since] : m_groupWaitsSince) {
            check(group == served.group || groupServed <= since,
                  "a group served twice while another waited for its turn");
        }
        const std::uint64_t addressServed = sequenceOf(m_addressServedAt, served.address);
        for (const Waiting& waiting : m_waiting) {
            check(waiting.group != served.group || waiting.address == served.address ||
                      addressServed <= m_addressWaitsSince.at(waiting.address),
                  "an address served twice while another of its group waited");
        }
    }

    void countTurn(const Waiting& served)
    {
        ++m_turns;
        m_groupServedAt[served.group] = m_turns;
        m_groupWaitsSince[served.group] = m_turns;
        m_addressServedAt[served.address] = m_turns;
        m_addressWaitsSince[served.address] = m_turns;
    }

    void stopWaiting(const Waiting& gone)
    {
        if (--m_waitingInGroup[gone.group] == 0) {
            m_waitingInGroup.erase(gone.group);
            m_groupWaitsSince.erase(gone.group);
        }
        if (--m_waitingAtAddress[gone.address] == 0) {
            m_waitingAtAddress.erase(gone.address);
            m_addressWaitsSince.erase(gone.address);
        }
    }

    Places m_places;
    Clock::time_point m_now;
    Clock::time_point m_start;
    ArrivalHistory m_groupHistory;
    ArrivalHistory m_addressHistory;
    PendingSlots m_slots;
    HandshakeQueue m_queue;
    // What the places hold, in order of arrival, in all and by group.
    std::vector<Held> m_held;
    std::unordered_map<asio::ip::address, std::vector<Held>> m_byGroup;
    // What waits in the queue, in order of arrival, and how many of each group and address.
    std::vector<Waiting> m_waiting;
    std::unordered_map<asio::ip::address, std::size_t> m_waitingInGroup;
    std::unordered_map<asio::ip::address, std::size_t> m_waitingAtAddress;
    // Turns are numbered from 1: for each group and address that waits, the turn after which it
    // began to wait or had its own, and for each served, the turn it last had.
    Sequences m_groupWaitsSince;
    Sequences m_addressWaitsSince;
    Sequences m_groupServedAt;
    Sequences m_addressServedAt;
    std::uint64_t m_turns = 0;
    AdmissionTicket m_nextTicket = 1;
    std::uint64_t m_taken = 0;
    std::size_t m_arrivals = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(std::span<const std::uint8_t>(data, size));
    // The last byte chooses, without changing what the steps read.
    const bool hasHostsPlaces = size > 0 && data[size - 1] >= 0xF0;
    Model model(Clock::time_point{} + std::chrono::hours(24 * 365),
                hasHostsPlaces ? hostsPlaces : fewPlaces);
    for (std::size_t step = 0; step < maximumSteps && !input.isEmpty(); ++step) {
        switch (input.byte() % 6) {
        case 0:
            model.arrive(addressFrom(input));
            break;
        case 1:
            model.leaveOne(input.byte());
            break;
        case 2:
            model.take();
            break;
        case 3:
            model.pair(addressFrom(input));
            break;
        case 4:
            model.advance(std::chrono::microseconds(input.integer<std::uint16_t>()) *
                          (input.byte() % 16 == 0 ? 10'000 : 1));
            break;
        default: {
            // Many at once, as a crowd brings them: from rotating groups, or one group's
            // addresses.
            const std::uint8_t shape = input.byte();
            const unsigned crowd = input.byte() % 16 + 1;
            for (unsigned index = 0; index < crowd; ++index) {
                const std::uint32_t host = shape % 2 == 0
                                               ? 0x0B000001u + (index << 8) + (shape << 16)
                                               : 0xC0A80000u + ((shape >> 1) << 8) + index;
                model.arrive(asio::ip::make_address_v4(host));
            }
            break;
        }
        }
        model.checkBounds();
    }
    return 0;
}
