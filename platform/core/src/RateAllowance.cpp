/*
 * Token bucket: the allowance grows by perSecond each second up to burst and starts full, and
 * spending takes from it.
 */
#include "platform/core/RateAllowance.h"

#include <algorithm>

namespace platform {

RateAllowance::RateAllowance(double perSecond, double burst, Clock::time_point now)
    : m_perSecond(perSecond)
    , m_burst(burst)
    , m_available(burst)
    , m_at(now)
{
}

double RateAllowance::available(Clock::time_point now) const
{
    const double elapsed = std::chrono::duration<double>(now - m_at).count();
    // Negative elapsed time, from a time point earlier than the last one, adds nothing.
    return std::min(m_burst, m_available + std::max(elapsed, 0.0) * m_perSecond);
}

void RateAllowance::refill(Clock::time_point now)
{
    m_available = available(now);
    // m_at never moves backward, so an earlier time point cannot count the same interval twice.
    m_at = std::max(m_at, now);
}

bool RateAllowance::trySpend(double cost, Clock::time_point now)
{
    refill(now);
    if (m_available < cost) {
        return false;
    }
    m_available -= cost;
    return true;
}

RateAllowance::Clock::duration RateAllowance::spendAhead(double cost, Clock::time_point now)
{
    refill(now);
    m_available -= cost;
    if (m_available >= 0) {
        return {};
    }
    // The debt turns into a wait: with 1 available, a cost of 3 and 2 per second, the allowance
    // goes to -2 and the wait is 1 s.
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(-m_available / m_perSecond));
}

} // namespace platform
