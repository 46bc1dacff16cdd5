// The hosting table's admission of tables that want to pair: the group history, the slots, the
// queues that hand out key shares and checks, and the wrong-code throttle, driven by any sequence
// of connections from IPv4, IPv6 and IPv4-mapped addresses, wrong codes, pairings, departures and
// clock steps.
//
// The slots never hold more than their limits, keep a group to its share, turn a newcomer away
// only when full and its group is as large as the largest, and displace only a connection they
// hold, of the newcomer's own group when it is at its share, else of a largest group. The queue
// hands out only tickets that wait, each once, the oldest standing first and in order of arrival
// among equals; never more than its burst and rate allow since the start; and says truly when it
// has a turn to give. The throttle never backs a group off beyond its longest delay, always backs
// off a group after its wrong code, forgets a group that paired, keeps no more groups than its
// table holds, and never backs off a group it has not seen. The history says when a group was
// last heard, and puts a group that paired first.
//
// The input is a sequence of steps: a byte naming the step, then its arguments.

#include "FuzzInput.h"
#include "SmallQuarantine.h"
#include "PairingAdmission.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

using namespace platform::session;
using Clock = AdmissionClock;

constexpr std::size_t maximumSteps = 512;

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

struct Held {
    AdmissionTicket ticket = 0;
    asio::ip::address group;
    Clock::time_point standing;
};

std::size_t countOf(const std::vector<Held>& held, const asio::ip::address& group)
{
    return static_cast<std::size_t>(std::ranges::count(held, group, &Held::group));
}

std::size_t largestCount(const std::vector<Held>& held)
{
    std::size_t largest = 0;
    for (const Held& entry : held) {
        largest = std::max(largest, countOf(held, entry.group));
    }
    return largest;
}

void removeTicket(std::vector<Held>& held, AdmissionTicket ticket)
{
    std::erase_if(held, [&](const Held& entry) { return entry.ticket == ticket; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(std::span<const std::uint8_t>(data, size));
    const Clock::time_point start = Clock::time_point{} + std::chrono::hours(24 * 365);
    Clock::time_point now = start;
    GroupHistory history;
    PendingSlots slots;
    PairingThrottle throttle;
    HandshakeQueue queue(now, helloChecksPerSecond, helloCheckBurst);
    // What the slots hold and what waits in the queue, each in order of arrival.
    std::vector<Held> held;
    std::vector<Held> waiting;
    AdmissionTicket nextTicket = 1;
    std::uint64_t taken = 0;
    std::uint32_t unseenGroups = 0;

    for (std::size_t step = 0; step < maximumSteps && !input.isEmpty(); ++step) {
        switch (input.byte() % 8) {
        case 0: {
            const asio::ip::address group = sourceGroup(addressFrom(input));
            const Clock::time_point standing = history.arrive(group, now);
            check(history.arrive(group, now) == now, "the history forgot an arrival");
            const std::size_t ownCount = countOf(held, group);
            const bool wasFull = held.size() >= maxPendingConnections;
            const std::size_t largest = largestCount(held);
            const PendingSlots::Admission admission = slots.admit(group, nextTicket, standing);
            if (!admission.admitted) {
                check(wasFull && ownCount >= largest && ownCount < maxPendingPerGroup,
                      "a newcomer turned away while it had a place");
                check(!admission.displaced, "a connection displaced for nobody");
                break;
            }
            check(!wasFull || ownCount >= maxPendingPerGroup || admission.displaced,
                  "a full table took a newcomer without making room");
            if (admission.displaced) {
                const auto displaced = std::ranges::find(held, *admission.displaced, &Held::ticket);
                check(displaced != held.end(), "a displaced connection that was not held");
                check(ownCount >= maxPendingPerGroup
                          ? displaced->group == group &&
                                std::ranges::find(held, group, &Held::group) == displaced
                          : countOf(held, displaced->group) == largest && ownCount < largest,
                      "a connection displaced that was not the one to go");
                queue.remove(*admission.displaced);
                removeTicket(waiting, *admission.displaced);
                removeTicket(held, *admission.displaced);
            }
            held.push_back({nextTicket, group, standing});
            queue.push(nextTicket, standing);
            waiting.push_back({nextTicket, group, standing});
            ++nextTicket;
            check(slots.size() == held.size(), "the slots lost count");
            check(slots.countOf(group) == countOf(held, group), "the slots miscount a group");
            check(countOf(held, group) <= maxPendingPerGroup, "a group beyond its share");
            break;
        }
        case 1:
            if (!held.empty()) {
                const Held gone = held[input.byte() % held.size()];
                slots.remove(gone.ticket);
                queue.remove(gone.ticket);
                removeTicket(waiting, gone.ticket);
                removeTicket(held, gone.ticket);
                check(slots.size() == held.size(), "the slots kept a connection that left");
            }
            break;
        case 2: {
            const Clock::time_point next = queue.nextTurnAt(now);
            check(next >= now, "the next turn lies in the past");
            const std::optional<AdmissionTicket> ticket = queue.take(now);
            check(!(next == now && !waiting.empty()) || ticket.has_value(),
                  "a turn said to be there was not given");
            check(!ticket || (!waiting.empty() && next == now), "a turn given while none was due");
            if (!ticket) {
                break;
            }
            const auto found = std::ranges::find(waiting, *ticket, &Held::ticket);
            check(found != waiting.end(), "a ticket given that does not wait");
            for (auto other = waiting.begin(); other != waiting.end(); ++other) {
                check(found->standing < other->standing ||
                          (found->standing == other->standing && found <= other),
                      "a ticket served before one of older standing or earlier arrival");
            }
            waiting.erase(found);
            ++taken;
            const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start);
            check(taken <= helloCheckBurst + static_cast<std::uint64_t>(elapsed.count()) *
                                                 helloChecksPerSecond / 1'000'000'000,
                  "more turns than the budget holds");
            break;
        }
        case 3: {
            const asio::ip::address address = addressFrom(input);
            throttle.recordWrongCode(address, now);
            check(throttle.backedOffUntil(address, now) >= now + PairingThrottle::firstDelay,
                  "a wrong code does not back off its group");
            break;
        }
        case 4: {
            const asio::ip::address address = addressFrom(input);
            throttle.recordPaired(address);
            check(!throttle.isBackedOff(address, now), "a group that paired is still backed off");
            history.recordPaired(sourceGroup(address));
            check(history.arrive(sourceGroup(address), now) == GroupHistory::pairedLast,
                  "a group that paired does not stand first");
            break;
        }
        case 5: {
            const Clock::time_point until = throttle.backedOffUntil(addressFrom(input), now);
            check(until <= now + PairingThrottle::maxDelay, "a back-off beyond the limit");
            break;
        }
        case 6:
            now += std::chrono::microseconds(input.integer<std::uint16_t>()) *
                   (input.byte() % 16 == 0 ? 10'000 : 1);
            break;
        default: {
            // Many groups at once, as a crowd of addresses brings them; then one never seen.
            const unsigned crowd = input.integer<std::uint16_t>() % 5000;
            for (unsigned index = 0; index < crowd; ++index) {
                throttle.recordWrongCode(
                    asio::ip::make_address_v4(0x0B000000u + (index << 8) + input.byte()), now);
            }
            const asio::ip::address unseen =
                asio::ip::make_address_v4(0x0C000000u + (++unseenGroups << 8));
            check(!throttle.isBackedOff(unseen, now), "a group never seen is backed off");
            break;
        }
        }
        check(throttle.groupCount() <= PairingThrottle::maxGroups, "more groups than the table");
        check(history.size() <= GroupHistory::maxGroups, "more groups than the history holds");
        check(queue.isEmpty() == waiting.empty(), "the queue is wrong about waiting tickets");
    }
    return 0;
}
