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
// pass over what is held, so that a run costs what the admission's own work costs.

#include "FuzzInput.h"
#include "SmallQuarantine.h"
#include "PairingAdmission.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <vector>

namespace {

using namespace platform::session;
using Clock = AdmissionClock;

constexpr std::size_t maximumSteps = 512;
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
    std::size_t arrival = 0;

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
public:
    explicit Model(Clock::time_point now)
        : m_now(now)
        , m_start(now)
        , m_queue(now, helloChecksPerSecond, helloCheckBurst, urgent)
    {
    }

    void arrive(const asio::ip::address& address)
    {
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
        ++m_groupCounts[group];
        check(m_slots.size() == m_held.size(), "the places lost count");
        check(m_slots.countOf(group) == m_groupCounts[group], "the places miscount a group");
        check(m_groupCounts[group] <= maxPendingPerGroup, "a group beyond its share");
        check(m_held.size() <= maxPendingConnections, "more tries than places");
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
        m_waiting.erase(served);
        forgetTurnsOfGone();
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
    // newcomer. A pass over the tries held, and one over those of the group that gives way.
    std::optional<std::optional<AdmissionTicket>> givingWay(const Knock& knock) const
    {
        const std::size_t ownCount = countOf(knock.group);
        if (ownCount < maxPendingPerGroup && m_held.size() < maxPendingConnections) {
            return std::nullopt;
        }
        asio::ip::address group = knock.group;
        if (ownCount < maxPendingPerGroup) {
            std::unordered_map<asio::ip::address, Rank> groups;
            // A group's first try is its oldest.
            for (std::size_t index = 0; index < m_held.size(); ++index) {
                const Knock& held = m_held[index].knock;
                groups.try_emplace(held.group,
                                   Rank{countOf(held.group), held.groupStanding, index});
            }
            Rank& own =
                groups.try_emplace(knock.group, Rank{0, knock.groupStanding, 0}).first->second;
            own.count = ownCount + 1;
            own.arrival = m_held.size();
            const auto chosen =
                std::ranges::min_element(groups, [](const auto& one, const auto& other) {
                    return one.second.isBefore(other.second);
                });
            group = chosen->first;
        }
        struct Address {
            Rank rank;
            std::optional<AdmissionTicket> oldest;
        };
        std::unordered_map<asio::ip::address, Address> addresses;
        for (std::size_t index = 0; index < m_held.size(); ++index) {
            const Held& held = m_held[index];
            if (held.knock.group != group) {
                continue;
            }
            const auto [address, isNew] = addresses.try_emplace(held.knock.address);
            if (isNew) {
                address->second = {{0, held.knock.addressStanding, index}, held.ticket};
            }
            ++address->second.rank.count;
        }
        if (group == knock.group) {
            const auto [own, isNew] = addresses.try_emplace(knock.address);
            if (isNew) {
                own->second.rank.standing = knock.addressStanding;
            }
            ++own->second.rank.count;
            own->second.rank.arrival = m_held.size();
        }
        const auto chosen =
            std::ranges::min_element(addresses, [](const auto& one, const auto& other) {
                return one.second.rank.isBefore(other.second.rank);
            });
        return std::optional<std::optional<AdmissionTicket>>(chosen->second.oldest);
    }

    std::size_t countOf(const asio::ip::address& group) const
    {
        const auto found = m_groupCounts.find(group);
        return found == m_groupCounts.end() ? 0 : found->second;
    }

    void leave(AdmissionTicket ticket)
    {
        const auto held = std::ranges::find(m_held, ticket, &Held::ticket);
        check(held != m_held.end(), "a try gave way that was not held");
        if (--m_groupCounts[held->knock.group] == 0) {
            m_groupCounts.erase(held->knock.group);
        }
        m_held.erase(held);
        m_queue.remove(ticket);
        std::erase_if(m_waiting, [&](const Waiting& waiting) { return waiting.ticket == ticket; });
        forgetTurnsOfGone();
    }

    void push(AdmissionTicket ticket, const asio::ip::address& address)
    {
        const asio::ip::address group = sourceGroup(address);
        // A group or address that had nothing waiting comes back owed no turns.
        if (std::ranges::find(m_waiting, group, &Waiting::group) == m_waiting.end()) {
            m_groupTurnsSince[group].clear();
        }
        if (std::ranges::find(m_waiting, address, &Waiting::address) == m_waiting.end()) {
            m_addressTurnsSince[address].clear();
        }
        m_queue.push(ticket, address, m_now);
        m_waiting.push_back({ticket, address, group, m_now});
    }

    void checkInTurn(const Waiting& served) const
    {
        for (const auto& [group, turns] : m_groupTurnsSince) {
            const auto count = turns.find(served.group);
            check(group == served.group || count == turns.end() || count->second == 0,
                  "a group served twice while another waited for its turn");
        }
        for (const Waiting& waiting : m_waiting) {
            if (waiting.group != served.group || waiting.address == served.address) {
                continue;
            }
            const auto& turns = m_addressTurnsSince.at(waiting.address);
            const auto count = turns.find(served.address);
            check(count == turns.end() || count->second == 0,
                  "an address served twice while another of its group waited");
        }
    }

    void countTurn(const Waiting& served)
    {
        for (auto& [group, turns] : m_groupTurnsSince) {
            if (group != served.group) {
                ++turns[served.group];
            }
        }
        m_groupTurnsSince[served.group].clear();
        for (const Waiting& waiting : m_waiting) {
            if (waiting.group == served.group && waiting.address != served.address) {
                ++m_addressTurnsSince[waiting.address][served.address];
            }
        }
        m_addressTurnsSince[served.address].clear();
    }

    void forgetTurnsOfGone()
    {
        std::erase_if(m_groupTurnsSince, [&](const auto& entry) {
            return std::ranges::find(m_waiting, entry.first, &Waiting::group) == m_waiting.end();
        });
        std::erase_if(m_addressTurnsSince, [&](const auto& entry) {
            return std::ranges::find(m_waiting, entry.first, &Waiting::address) == m_waiting.end();
        });
    }

    Clock::time_point m_now;
    Clock::time_point m_start;
    ArrivalHistory m_groupHistory;
    ArrivalHistory m_addressHistory;
    PendingSlots m_slots;
    HandshakeQueue m_queue;
    // What the places hold, in order of arrival, and how many of each group.
    std::vector<Held> m_held;
    std::unordered_map<asio::ip::address, std::size_t> m_groupCounts;
    // What waits in the queue, in order of arrival, and for each group and address that waits,
    // the turns others had since its own.
    std::vector<Waiting> m_waiting;
    std::map<asio::ip::address, std::map<asio::ip::address, unsigned>> m_groupTurnsSince;
    std::map<asio::ip::address, std::map<asio::ip::address, unsigned>> m_addressTurnsSince;
    AdmissionTicket m_nextTicket = 1;
    std::uint64_t m_taken = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(std::span<const std::uint8_t>(data, size));
    Model model(Clock::time_point{} + std::chrono::hours(24 * 365));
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
            const unsigned crowd = input.byte() % 64 + 1;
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
