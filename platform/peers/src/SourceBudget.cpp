#include "SourceBudget.h"

#include <algorithm>

namespace platform::peers {

namespace {

// SplitMix64's finaliser: every bit of the address and the salt moves every bit of the result.
std::uint64_t mixed(std::uint64_t value)
{
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9u;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBu;
    return value ^ (value >> 31);
}

} // namespace

SourceBudget::SourceBudget(double datagramsPerSecond, double burst, std::uint64_t salt)
    : m_perSecond(datagramsPerSecond)
    , m_burst(burst)
    , m_salt(salt)
{
    m_overflow.fill({burst, Clock::time_point{}});
}

SourceBudget SourceBudget::timesTheRateOf(double times, Clock::duration interval,
                                          std::uint64_t salt)
{
    const double seconds = std::chrono::duration<double>(interval).count();
    const double rate = times * (seconds > 0.0 ? 1.0 / seconds : 1000.0);
    return SourceBudget(rate, 2.0 * rate, salt);
}

double SourceBudget::tokensOf(const Allowance& allowance, Clock::time_point now) const
{
    const double elapsed = std::chrono::duration<double>(now - allowance.refilled).count();
    return std::min(m_burst, allowance.tokens + std::max(elapsed, 0.0) * m_perSecond);
}

std::uint32_t SourceBudget::keyOf(const asio::ip::address& address)
{
    return address.is_v4() ? address.to_v4().to_uint() : 0;
}

bool SourceBudget::isSpent(const asio::ip::address& address, Clock::time_point now) const
{
    const auto found = m_sources.find(keyOf(address));
    return found != m_sources.end() && tokensOf(found->second, now) < 1.0;
}

bool SourceBudget::spendFrom(Allowance& allowance, Clock::time_point now) const
{
    allowance.tokens = tokensOf(allowance, now);
    allowance.refilled = now;
    if (allowance.tokens < 1.0) {
        return false;
    }
    allowance.tokens -= 1.0;
    return true;
}

void SourceBudget::forgetQuietSources(Clock::time_point now)
{
    const double refillSeconds = m_burst / m_perSecond;
    std::erase_if(m_sources, [&](const auto& entry) {
        return std::chrono::duration<double>(now - entry.second.refilled).count() >= refillSeconds;
    });
}

bool SourceBudget::spend(const asio::ip::address& sender, Clock::time_point now)
{
    const std::uint32_t address = keyOf(sender);
    auto found = m_sources.find(address);
    if (found == m_sources.end()) {
        // Looking over the table costs as much as it holds, so at most once a second.
        if (m_sources.size() >= maximumSources &&
            now - m_lastForgetting >= std::chrono::seconds(1)) {
            m_lastForgetting = now;
            forgetQuietSources(now);
        }
        if (m_sources.size() >= maximumSources) {
            return spendFrom(m_overflow[mixed(address + m_salt) % overflowAllowances], now);
        }
        found = m_sources.emplace(address, Allowance{m_burst, now}).first;
    }
    return spendFrom(found->second, now);
}

} // namespace platform::peers
