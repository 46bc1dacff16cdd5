#include "PairingAdmission.h"

#include <algorithm>

namespace platform::session {

asio::ip::address connectionSource(const asio::ip::address& address)
{
    if (address.is_v4()) {
        return address;
    }
    const asio::ip::address_v6 version6 = address.to_v6();
    if (version6.is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, version6);
    }
    asio::ip::address_v6::bytes_type prefix = version6.to_bytes();
    std::fill(prefix.begin() + 8, prefix.end(), 0);
    return asio::ip::make_address_v6(prefix);
}

PairingThrottle::Clock::duration PairingThrottle::delayAfter(unsigned wrongCodes)
{
    Clock::duration delay = Clock::duration::zero();
    if (wrongCodes > 0) {
        delay = firstDelay;
    }
    for (unsigned doubling = 1; doubling < wrongCodes && delay < maxDelay; ++doubling) {
        delay *= 2;
    }
    return std::min<Clock::duration>(delay, maxDelay);
}

PairingThrottle::Clock::time_point PairingThrottle::answerNotBefore(const asio::ip::address& source,
                                                                    Clock::time_point now) const
{
    const auto found = m_sources.find(source);
    if (found == m_sources.end() || isForgotten(found->second, now)) {
        return now;
    }
    return found->second.lastWrongCode + delayAfter(found->second.wrongCodes);
}

void PairingThrottle::recordWrongCode(const asio::ip::address& source, Clock::time_point now)
{
    auto found = m_sources.find(source);
    if (found == m_sources.end()) {
        makeRoom(now);
        found = m_sources.emplace(source, Record{}).first;
    } else if (isForgotten(found->second, now)) {
        found->second = Record{};
    }
    Record& record = found->second;
    // Past maxDelay the count changes nothing; held there, it cannot wrap.
    if (delayAfter(record.wrongCodes) < maxDelay) {
        ++record.wrongCodes;
    }
    record.lastWrongCode = now;
}

void PairingThrottle::recordPaired(const asio::ip::address& source)
{
    m_sources.erase(source);
}

bool PairingThrottle::isForgotten(const Record& record, Clock::time_point now) const
{
    return now - record.lastWrongCode >= forgetAfter;
}

void PairingThrottle::makeRoom(Clock::time_point now)
{
    if (m_sources.size() < maxSources) {
        return;
    }
    std::erase_if(m_sources, [&](const auto& entry) { return isForgotten(entry.second, now); });
    if (m_sources.size() < maxSources) {
        return;
    }
    // The source that has waited longest since its last wrong code is the least suspect.
    const auto quietest = std::min_element(
        m_sources.begin(), m_sources.end(), [](const auto& left, const auto& right) {
            return left.second.lastWrongCode < right.second.lastWrongCode;
        });
    m_sources.erase(quietest);
}

} // namespace platform::session
