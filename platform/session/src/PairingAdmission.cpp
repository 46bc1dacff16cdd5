#include "PairingAdmission.h"

#include <algorithm>
#include <unordered_set>

namespace platform::session {

namespace {

template <class Address> Address prefixOf(const Address& address, std::size_t keptBytes)
{
    typename Address::bytes_type bytes = address.to_bytes();
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(keptBytes), bytes.end(), 0);
    return Address(bytes);
}

} // namespace

asio::ip::address sourceGroup(const asio::ip::address& address)
{
    if (address.is_v4()) {
        return prefixOf(address.to_v4(), 3);
    }
    if (const asio::ip::address_v6 version6 = address.to_v6(); version6.is_v4_mapped()) {
        return prefixOf(asio::ip::make_address_v4(asio::ip::v4_mapped, version6), 3);
    }
    return prefixOf(address.to_v6(), 8);
}

AdmissionClock::time_point GroupHistory::arrive(const asio::ip::address& group,
                                                AdmissionClock::time_point now)
{
    AdmissionClock::time_point before = neverHeard;
    if (const auto found = m_index.find(group); found != m_index.end()) {
        before = found->second->at;
        m_order.erase(found->second);
        m_index.erase(found);
    } else if (m_index.size() >= maxGroups) {
        // The group heard from longest ago goes; coming back, it stands where it stood anyway.
        m_index.erase(m_order.front().group);
        m_order.pop_front();
    }
    m_order.push_back({group, now});
    m_index.emplace(group, std::prev(m_order.end()));
    return before;
}

void GroupHistory::recordPaired(const asio::ip::address& group)
{
    arrive(group, pairedLast);
}

PendingSlots::Admission PendingSlots::admit(const asio::ip::address& group, AdmissionTicket ticket,
                                            AdmissionClock::time_point standing)
{
    Admission admission;
    const std::size_t ownCount = countOf(group);
    if (ownCount >= maxPendingPerGroup) {
        admission.displaced = std::ranges::find(m_entries, group, &Entry::group)->ticket;
    } else if (m_entries.size() >= maxPendingConnections) {
        const Entry& oldest = oldestOfLargestGroup();
        if (ownCount >= countOf(oldest.group)) {
            return admission;
        }
        admission.displaced = oldest.ticket;
    }
    if (admission.displaced) {
        remove(*admission.displaced);
    }
    m_entries.push_back({ticket, group, standing});
    ++m_counts[group];
    admission.admitted = true;
    return admission;
}

void PendingSlots::remove(AdmissionTicket ticket)
{
    const auto found = std::ranges::find(m_entries, ticket, &Entry::ticket);
    if (found == m_entries.end()) {
        return;
    }
    if (const auto count = m_counts.find(found->group); --count->second == 0) {
        m_counts.erase(count);
    }
    m_entries.erase(found);
}

std::size_t PendingSlots::countOf(const asio::ip::address& group) const
{
    const auto found = m_counts.find(group);
    return found == m_counts.end() ? 0 : found->second;
}

// Of the largest groups, the one heard from most recently before its oldest connection came,
// and of that group the oldest connection. Runs for every newcomer to a full table, under a
// crowd thousands of times a second, so it is one pass over the entries with constant-time
// lookups: the table is in order of arrival, so a group's first entry is its oldest.
const PendingSlots::Entry& PendingSlots::oldestOfLargestGroup() const
{
    std::size_t largest = 0;
    for (const auto& [group, count] : m_counts) {
        largest = std::max(largest, count);
    }
    // Groups met already; with groups of one each entry is its group's oldest.
    std::unordered_set<asio::ip::address> met;
    if (largest > 1) {
        met.reserve(m_counts.size());
    }
    const Entry* chosen = nullptr;
    for (const Entry& entry : m_entries) {
        if (countOf(entry.group) != largest) {
            continue;
        }
        if (largest > 1 && !met.insert(entry.group).second) {
            continue;
        }
        if (!chosen || entry.standing > chosen->standing) {
            chosen = &entry;
        }
    }
    return *chosen;
}

HandshakeQueue::HandshakeQueue(AdmissionClock::time_point now, unsigned perSecond, unsigned burst)
    : m_turnCost(std::chrono::nanoseconds(std::chrono::seconds(1)) / perSecond)
    , m_fullCredit(m_turnCost * burst)
    , m_credit(m_fullCredit)
    , m_refilledAt(now)
{
}

void HandshakeQueue::push(AdmissionTicket ticket, AdmissionClock::time_point standing)
{
    m_waiting.push_back({ticket, standing});
}

void HandshakeQueue::remove(AdmissionTicket ticket)
{
    std::erase_if(m_waiting, [&](const Waiting& waiting) { return waiting.ticket == ticket; });
}

std::optional<AdmissionTicket> HandshakeQueue::take(AdmissionClock::time_point now)
{
    refill(now);
    if (m_waiting.empty() || m_credit < m_turnCost) {
        return std::nullopt;
    }
    m_credit -= m_turnCost;
    // min_element keeps the earliest of equals.
    const auto next = std::ranges::min_element(m_waiting, {}, &Waiting::standing);
    const AdmissionTicket ticket = next->ticket;
    m_waiting.erase(next);
    return ticket;
}

AdmissionClock::time_point HandshakeQueue::nextTurnAt(AdmissionClock::time_point now)
{
    refill(now);
    if (m_credit >= m_turnCost) {
        return now;
    }
    return now + std::chrono::duration_cast<AdmissionClock::duration>(m_turnCost - m_credit);
}

void HandshakeQueue::refill(AdmissionClock::time_point now)
{
    if (now <= m_refilledAt) {
        return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_refilledAt);
    m_credit = std::min(m_fullCredit, m_credit + std::min(elapsed, m_fullCredit));
    m_refilledAt = now;
}

AdmissionClock::duration PairingThrottle::delayAfter(unsigned wrongCodes)
{
    AdmissionClock::duration delay = AdmissionClock::duration::zero();
    if (wrongCodes > 0) {
        delay = firstDelay;
    }
    for (unsigned doubling = 1; doubling < wrongCodes && delay < maxDelay; ++doubling) {
        delay *= 2;
    }
    return std::min<AdmissionClock::duration>(delay, maxDelay);
}

AdmissionClock::time_point PairingThrottle::backedOffUntil(const asio::ip::address& address,
                                                           AdmissionClock::time_point now) const
{
    const auto found = m_groups.find(sourceGroup(address));
    if (found == m_groups.end() || isForgotten(found->second, now)) {
        return now;
    }
    return releaseOf(found->second);
}

void PairingThrottle::recordWrongCode(const asio::ip::address& address,
                                      AdmissionClock::time_point now)
{
    const asio::ip::address group = sourceGroup(address);
    auto found = m_groups.find(group);
    if (found == m_groups.end()) {
        makeRoom(now);
        found = m_groups.emplace(group, Record{}).first;
    }
    Record& record = found->second;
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
    m_groups.erase(sourceGroup(address));
}

bool PairingThrottle::isForgotten(const Record& record, AdmissionClock::time_point now)
{
    return now - record.lastWrongCode >= forgetAfter;
}

AdmissionClock::time_point PairingThrottle::releaseOf(const Record& record)
{
    return record.lastWrongCode + delayAfter(record.wrongCodes);
}

// A full table gives up the record that holds back least: the group whose back-off ended longest
// ago, or ends soonest. Every group the table keeps is one that guessed, so a group new to the
// table is never made to wait for another's guesses.
void PairingThrottle::makeRoom(AdmissionClock::time_point now)
{
    if (m_groups.size() < maxGroups) {
        return;
    }
    std::erase_if(m_groups, [&](const auto& entry) { return isForgotten(entry.second, now); });
    if (m_groups.size() < maxGroups) {
        return;
    }
    const auto leastHeld = std::ranges::min_element(
        m_groups, {}, [](const auto& entry) { return releaseOf(entry.second); });
    m_groups.erase(leastHeld);
}

} // namespace platform::session
