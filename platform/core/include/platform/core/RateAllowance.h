#pragma once

// An allowance that refills at a steady rate up to a burst (a token bucket): what lets a sender,
// a reader or a link spend so many a second, and as many as the burst at once after a quiet
// spell. It starts full. A time earlier than the last one it was given counts as that one.

#include <chrono>

namespace platform {

class RateAllowance {
public:
    using Clock = std::chrono::steady_clock;

    RateAllowance(double perSecond, double burst, Clock::time_point now);

    // What may be spent at `now`; below zero while spending is ahead of the rate.
    double available(Clock::time_point now) const;
    bool isFull(Clock::time_point now) const { return available(now) >= m_burst; }
    // Spends `cost` only when that much is available; whether it did.
    bool trySpend(double cost, Clock::time_point now);
    // Spends `cost` whatever is available; how long until nothing is owed any more.
    Clock::duration spendAhead(double cost, Clock::time_point now);

private:
    // Brings the allowance to `now`.
    void refill(Clock::time_point now);

    double m_perSecond;
    double m_burst;
    double m_available;
    Clock::time_point m_at;
};

} // namespace platform
