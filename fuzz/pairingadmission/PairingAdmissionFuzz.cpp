// The hosting table's admission of tables that want to pair: the wrong-code throttle and the
// queue that hands out key shares, driven by any sequence of connections from IPv4, IPv6 and
// IPv4-mapped addresses, wrong codes, pairings, departures and clock steps.
//
// The throttle never makes a table wait beyond its longest delay, always delays a group's next
// answer after its wrong code, forgets a group that paired, and keeps no more groups than its
// table holds. The queue hands out only tickets that wait, each once and in order within its
// source, to a source served no later than any other waiting; never more than its burst and
// rate allow since the start; and says truly when it has a handshake to give.
//
// The input is a sequence of steps: a byte naming the step, then its arguments.

#include "FuzzInput.h"
#include "SmallQuarantine.h"
#include "PairingAdmission.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

namespace {

using namespace platform::session;
using Clock = std::chrono::steady_clock;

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

struct Waiting {
    HandshakeQueue::Ticket ticket = 0;
    asio::ip::address source;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(std::span<const std::uint8_t>(data, size));
    const Clock::time_point start = Clock::time_point{} + std::chrono::hours(24 * 365);
    Clock::time_point now = start;
    PairingThrottle throttle;
    HandshakeQueue queue(now);
    // Every ticket that waits, in the order it was pushed.
    std::deque<Waiting> waiting;
    std::map<asio::ip::address, Clock::time_point> lastServed;
    HandshakeQueue::Ticket nextTicket = 1;
    std::uint64_t taken = 0;

    for (std::size_t step = 0; step < maximumSteps && !input.isEmpty(); ++step) {
        switch (input.byte() % 8) {
        case 0: {
            const asio::ip::address source = connectionSource(addressFrom(input));
            queue.push(source, nextTicket);
            waiting.push_back({nextTicket++, source});
            break;
        }
        case 1:
            if (!waiting.empty()) {
                const std::size_t index = input.byte() % waiting.size();
                queue.remove(waiting[index].ticket);
                waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(index));
            }
            break;
        case 2: {
            const Clock::time_point next = queue.nextHandshakeAt(now);
            check(next >= now, "the next handshake lies in the past");
            const std::optional<HandshakeQueue::Ticket> ticket = queue.take(now);
            check(!(next == now && !waiting.empty()) || ticket.has_value(),
                  "a handshake said to be there was not given");
            check(!ticket || (!waiting.empty() && next == now),
                  "a handshake given while none was due");
            if (!ticket) {
                break;
            }
            const auto found = std::ranges::find(waiting, *ticket, &Waiting::ticket);
            check(found != waiting.end(), "a ticket given that does not wait");
            check(std::ranges::find(waiting, found->source, &Waiting::source) == found,
                  "a source's tickets given out of order");
            const auto servedAt = [&](const asio::ip::address& source) {
                const auto served = lastServed.find(source);
                return served == lastServed.end() ? Clock::time_point::min() : served->second;
            };
            for (const Waiting& other : waiting) {
                check(servedAt(found->source) <= servedAt(other.source),
                      "a source served before one that waited longer since its last");
            }
            lastServed[found->source] = now;
            waiting.erase(found);
            ++taken;
            const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start);
            check(taken <= handshakeBurst + static_cast<std::uint64_t>(elapsed.count()) *
                                                handshakesPerSecond / 1'000'000'000,
                  "more handshakes than the budget holds");
            break;
        }
        case 3: {
            const asio::ip::address address = addressFrom(input);
            throttle.recordWrongCode(address, now);
            check(throttle.answerNotBefore(address, now) >= now + PairingThrottle::firstDelay,
                  "a wrong code does not delay its group");
            break;
        }
        case 4: {
            const asio::ip::address address = addressFrom(input);
            throttle.recordPaired(address);
            // While the table is full, groups without a record share the crowd's.
            check(throttle.groupCount() >= PairingThrottle::maxGroups ||
                      throttle.answerNotBefore(address, now) == now,
                  "a group that paired still waits");
            const asio::ip::address source = connectionSource(address);
            queue.forgetServed(source);
            lastServed.erase(source);
            break;
        }
        case 5: {
            const Clock::time_point answer = throttle.answerNotBefore(addressFrom(input), now);
            check(answer <= now + PairingThrottle::maxDelay, "an answer held beyond the limit");
            break;
        }
        case 6:
            now += std::chrono::microseconds(input.integer<std::uint16_t>()) *
                   (input.byte() % 16 == 0 ? 10'000 : 1);
            break;
        default:
            // Many groups at once, as a crowd of addresses brings them.
            for (unsigned index = 0; index < input.integer<std::uint16_t>() % 1200; ++index) {
                throttle.recordWrongCode(
                    asio::ip::make_address_v4(0x0B000000u + (index << 8) + input.byte()), now);
            }
            break;
        }
        check(throttle.groupCount() <= PairingThrottle::maxGroups, "more groups than the table");
        check(queue.isEmpty() == waiting.empty(), "the queue is wrong about waiting tickets");
    }
    return 0;
}
