#include "SourceBudget.h"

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
    , m_overflow(overflowAllowances, RateAllowance(datagramsPerSecond, burst, Clock::time_point{}))
{
}

SourceBudget SourceBudget::timesTheRateOf(double times, Clock::duration interval,
                                          std::uint64_t salt)
{
    const double seconds = std::chrono::duration<double>(interval).count();
    const double rate = times * (seconds > 0.0 ? 1.0 / seconds : 1000.0);
    return SourceBudget(rate, 2.0 * rate, salt);
}

std::uint32_t SourceBudget::keyOf(const asio::ip::address& address)
{
    return address.is_v4() ? address.to_v4().to_uint() : 0;
}

bool SourceBudget::isSpent(const asio::ip::address& address, Clock::time_point now) const
{
    const auto found = m_sources.find(keyOf(address));
    return found != m_sources.end() && found->second.available(now) < 1.0;
}

void SourceBudget::forgetQuietSources(Clock::time_point now)
{
    // A full allowance is one a newcomer would get: nothing is lost by forgetting it.
    std::erase_if(m_sources, [&](const auto& entry) { return entry.second.isFull(now); });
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
            return m_overflow[mixed(address + m_salt) % overflowAllowances].trySpend(1.0, now);
        }
        found = m_sources.emplace(address, RateAllowance(m_perSecond, m_burst, now)).first;
    }
    return found->second.trySpend(1.0, now);
}

} // namespace platform::peers
