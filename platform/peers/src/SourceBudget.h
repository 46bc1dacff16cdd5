#pragma once

// Shares the work a peer does for datagrams out among the addresses they come from, so that one
// flooding sender cannot take the peer's time from the others: each address may spend a
// number of datagrams a second, with a burst on top, and what is over its budget is dropped
// before it is worked on. The caller spends only for datagrams that read and check as far as
// can be checked cheaply, so junk neither uses up an address's budget nor makes it followed.
// At most maximumSources addresses are followed, more than a LAN holds; once that many are
// busy, every further address draws from one of overflowAllowances shared budgets, picked by a
// salted hash of the address, so that a crowd beyond that shares out what is left among its
// own addresses and cannot aim at one.

#include "platform/core/RateAllowance.h"

#include <asio/ip/address.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace platform::peers {

class SourceBudget {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t maximumSources = 4096;
    static constexpr std::size_t overflowAllowances = 64;

    SourceBudget(double datagramsPerSecond, double burst, std::uint64_t salt = 0);
    // A budget that lets an address send `times` what one sender sends every `interval`, with
    // a burst of twice that.
    static SourceBudget timesTheRateOf(double times, Clock::duration interval,
                                       std::uint64_t salt = 0);

    // Whether a datagram from `address` may be worked on now. Addresses are followed as IPv4;
    // any other kind shares one allowance.
    bool spend(const asio::ip::address& address, Clock::time_point now);
    // Whether an address already followed has spent its allowance, so that what it sends can
    // be dropped before it is even read; changes nothing and follows nobody.
    bool isSpent(const asio::ip::address& address, Clock::time_point now) const;

    std::size_t followedSources() const { return m_sources.size(); }

private:
    static std::uint32_t keyOf(const asio::ip::address& address);
    // Forgets the addresses whose allowance has filled up again, as they have been quiet.
    void forgetQuietSources(Clock::time_point now);

    double m_perSecond;
    double m_burst;
    std::unordered_map<std::uint32_t, RateAllowance> m_sources;
    std::uint64_t m_salt;
    // overflowAllowances of them.
    std::vector<RateAllowance> m_overflow;
    Clock::time_point m_lastForgetting;
};

} // namespace platform::peers
