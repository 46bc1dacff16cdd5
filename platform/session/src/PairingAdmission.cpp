#include "PairingAdmission.h"

#include <algorithm>

namespace platform::session {

namespace {

constexpr std::chrono::nanoseconds handshakeCost =
    std::chrono::nanoseconds(std::chrono::seconds(1)) / handshakesPerSecond;
constexpr std::chrono::nanoseconds fullCredit = handshakeCost * handshakeBurst;

asio::ip::address_v6 prefixOf(const asio::ip::address_v6& address, std::size_t keptBytes)
{
    asio::ip::address_v6::bytes_type bytes = address.to_bytes();
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(keptBytes), bytes.end(), 0);
    return asio::ip::make_address_v6(bytes);
}

asio::ip::address_v4 prefixOf(const asio::ip::address_v4& address, std::size_t keptBytes)
{
    asio::ip::address_v4::bytes_type bytes = address.to_bytes();
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(keptBytes), bytes.end(), 0);
    return asio::ip::make_address_v4(bytes);
}

std::optional<asio::ip::address_v4> asVersion4(const asio::ip::address& address)
{
    if (address.is_v4()) {
        return address.to_v4();
    }
    if (const asio::ip::address_v6 version6 = address.to_v6(); version6.is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, version6);
    }
    return std::nullopt;
}

} // namespace

asio::ip::address connectionSource(const asio::ip::address& address)
{
    if (const std::optional<asio::ip::address_v4> version4 = asVersion4(address)) {
        return *version4;
    }
    return prefixOf(address.to_v6(), 8);
}

asio::ip::address throttleGroup(const asio::ip::address& address)
{
    if (const std::optional<asio::ip::address_v4> version4 = asVersion4(address)) {
        return prefixOf(*version4, 3);
    }
    return prefixOf(address.to_v6(), 8);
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

PairingThrottle::Clock::time_point
PairingThrottle::answerNotBefore(const asio::ip::address& address, Clock::time_point now) const
{
    const Record* record = recordOf(throttleGroup(address));
    if (!record || isForgotten(*record, now)) {
        return now;
    }
    return record->lastWrongCode + delayAfter(record->wrongCodes);
}

void PairingThrottle::recordWrongCode(const asio::ip::address& address, Clock::time_point now)
{
    Record& record = recordFor(throttleGroup(address), now);
    if (isForgotten(record, now)) {
        record = Record{};
    }
    // Past maxDelay the count changes nothing; held there, it cannot wrap.
    if (delayAfter(record.wrongCodes) < maxDelay) {
        ++record.wrongCodes;
    }
    record.lastWrongCode = now;
}

void PairingThrottle::recordPaired(const asio::ip::address& address)
{
    m_groups.erase(throttleGroup(address));
}

bool PairingThrottle::isForgotten(const Record& record, Clock::time_point now)
{
    return now - record.lastWrongCode >= forgetAfter;
}

const PairingThrottle::Record* PairingThrottle::recordOf(const asio::ip::address& group) const
{
    if (const auto found = m_groups.find(group); found != m_groups.end()) {
        return &found->second;
    }
    return m_groups.size() >= maxGroups && m_crowd ? &*m_crowd : nullptr;
}

PairingThrottle::Record& PairingThrottle::recordFor(const asio::ip::address& group,
                                                    Clock::time_point now)
{
    if (const auto found = m_groups.find(group); found != m_groups.end()) {
        return found->second;
    }
    if (m_groups.size() >= maxGroups) {
        std::erase_if(m_groups, [&](const auto& entry) { return isForgotten(entry.second, now); });
    }
    if (m_groups.size() < maxGroups) {
        return m_groups.emplace(group, Record{}).first->second;
    }
    // No live record is given up for a newcomer: that is exactly what rotating addresses want.
    if (!m_crowd) {
        m_crowd = Record{};
    }
    return *m_crowd;
}

HandshakeQueue::HandshakeQueue(Clock::time_point now)
    : m_credit(fullCredit)
    , m_refilledAt(now)
{
}

void HandshakeQueue::push(const asio::ip::address& source, Ticket ticket)
{
    const auto found = std::ranges::find(m_sources, source, &WaitingSource::source);
    if (found != m_sources.end()) {
        found->tickets.push_back(ticket);
    } else {
        m_sources.push_back({source, {ticket}});
    }
}

void HandshakeQueue::remove(Ticket ticket)
{
    for (WaitingSource& waiting : m_sources) {
        std::erase(waiting.tickets, ticket);
    }
    std::erase_if(m_sources, [](const WaitingSource& waiting) { return waiting.tickets.empty(); });
}

void HandshakeQueue::forgetServed(const asio::ip::address& source)
{
    m_lastServed.erase(source);
}

std::optional<HandshakeQueue::Ticket> HandshakeQueue::take(Clock::time_point now)
{
    refill(now);
    if (m_sources.empty() || m_credit < handshakeCost) {
        return std::nullopt;
    }
    m_credit -= handshakeCost;
    const auto lastServed = [&](const WaitingSource& waiting) {
        const auto found = m_lastServed.find(waiting.source);
        return found == m_lastServed.end() ? Clock::time_point::min() : found->second;
    };
    // The first of the least recently served: min_element keeps the earliest of equals.
    const auto served = std::ranges::min_element(m_sources, {}, lastServed);
    const Ticket ticket = served->tickets.front();
    served->tickets.pop_front();
    if (m_lastServed.size() >= maxServedSources && !m_lastServed.contains(served->source)) {
        m_lastServed.clear();
    }
    m_lastServed[served->source] = now;
    if (served->tickets.empty()) {
        m_sources.erase(served);
    }
    return ticket;
}

HandshakeQueue::Clock::time_point HandshakeQueue::nextHandshakeAt(Clock::time_point now)
{
    refill(now);
    if (m_credit >= handshakeCost) {
        return now;
    }
    return now + std::chrono::duration_cast<Clock::duration>(handshakeCost - m_credit);
}

void HandshakeQueue::refill(Clock::time_point now)
{
    if (now <= m_refilledAt) {
        return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_refilledAt);
    m_credit = std::min(fullCredit, m_credit + std::min(elapsed, fullCredit));
    m_refilledAt = now;
}

} // namespace platform::session
