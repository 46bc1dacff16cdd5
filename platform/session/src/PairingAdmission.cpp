#include "PairingAdmission.h"

#include <algorithm>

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

AdmissionClock::time_point ArrivalHistory::arrive(const asio::ip::address& key,
                                                  AdmissionClock::time_point now)
{
    // A crowd knocks again and again: one already known moves to the back as it is.
    if (const auto found = m_index.find(key); found != m_index.end()) {
        const AdmissionClock::time_point before = found->second->at;
        found->second->at = now;
        m_order.splice(m_order.end(), m_order, found->second);
        return before;
    }
    if (m_index.size() >= maxEntries) {
        // The one heard from longest ago goes; coming back, it stands where it stood anyway.
        m_index.erase(m_order.front().key);
        m_order.pop_front();
    }
    m_order.push_back({key, now});
    m_index.emplace(key, std::prev(m_order.end()));
    return neverHeard;
}

void ArrivalHistory::recordPaired(const asio::ip::address& key)
{
    arrive(key, pairedLast);
}

PendingSlots::PendingSlots(std::size_t places, std::size_t share)
    : m_places(places)
    , m_share(share)
{
}

PendingSlots::Admission PendingSlots::admit(const Knock& knock, AdmissionTicket ticket)
{
    Admission admission;
    const std::size_t ownCount = countOf(knock.group);
    if (ownCount >= m_share || size() >= m_places) {
        const asio::ip::address group =
            ownCount >= m_share ? knock.group : groupGivingWay(knock, ticket);
        admission.displaced = tryGivingWay(group, knock, ticket);
        if (!admission.displaced) {
            return admission;
        }
        remove(*admission.displaced);
    }
    m_groups[knock.group].push_back({ticket, knock});
    m_groupOf.emplace(ticket, knock.group);
    admission.admitted = true;
    return admission;
}

void PendingSlots::remove(AdmissionTicket ticket)
{
    const auto found = m_groupOf.find(ticket);
    if (found == m_groupOf.end()) {
        return;
    }
    const auto group = m_groups.find(found->second);
    std::erase_if(group->second, [&](const Entry& entry) { return entry.ticket == ticket; });
    if (group->second.empty()) {
        m_groups.erase(group);
    }
    m_groupOf.erase(found);
}

std::size_t PendingSlots::countOf(const asio::ip::address& group) const
{
    const auto found = m_groups.find(group);
    return found == m_groups.end() ? 0 : found->second.size();
}

namespace {

// One that may give way: how many tries it holds (the newcomer's counted in), when it knocked
// before its oldest try came and when that try came. The larger gives way, and of equals the one
// that knocked last; of those the one that came last, so that the newcomer gives way before a
// try that holds its place.
struct Candidate {
    std::size_t count = 0;
    AdmissionClock::time_point standing;
    AdmissionTicket arrival = 0;

    bool givesWayBefore(const Candidate& other) const
    {
        if (count != other.count) {
            return count > other.count;
        }
        if (standing != other.standing) {
            return standing > other.standing;
        }
        return arrival > other.arrival;
    }
};

} // namespace

// Runs for every newcomer to a full table, under a crowd thousands of times a second, so it is
// one pass over the groups.
asio::ip::address PendingSlots::groupGivingWay(const Knock& knock, AdmissionTicket ticket) const
{
    // The newcomer's group counts the newcomer in, the latest to come.
    Candidate best{.count = 1, .standing = knock.groupStanding, .arrival = ticket};
    if (const auto own = m_groups.find(knock.group); own != m_groups.end()) {
        best.count += own->second.size();
        best.standing = own->second.front().knock.groupStanding;
    }
    asio::ip::address chosen = knock.group;
    for (const auto& [group, entries] : m_groups) {
        const Candidate candidate{.count = entries.size(),
                                  .standing = entries.front().knock.groupStanding,
                                  .arrival = entries.front().ticket};
        if (group != knock.group && candidate.givesWayBefore(best)) {
            best = candidate;
            chosen = group;
        }
    }
    return chosen;
}

std::optional<AdmissionTicket> PendingSlots::tryGivingWay(const asio::ip::address& group,
                                                          const Knock& knock,
                                                          AdmissionTicket ticket) const
{
    struct Address {
        asio::ip::address address;
        Candidate candidate;
        // Nothing for the newcomer's address when it holds no try.
        std::optional<AdmissionTicket> oldest;
    };
    // A group holds a few tries: a list serves.
    std::vector<Address> addresses;
    const auto held = m_groups.find(group);
    const Entries noEntries;
    for (const Entry& entry : held == m_groups.end() ? noEntries : held->second) {
        const auto found = std::ranges::find(addresses, entry.knock.address, &Address::address);
        if (found != addresses.end()) {
            ++found->candidate.count;
            continue;
        }
        addresses.push_back(
            {entry.knock.address,
             {.count = 1, .standing = entry.knock.addressStanding, .arrival = entry.ticket},
             entry.ticket});
    }
    // The newcomer counts with its own address, the latest to come: its own oldest try gives way
    // for it, and a newcomer at an address of no try gives way itself.
    if (group == knock.group) {
        const auto own = std::ranges::find(addresses, knock.address, &Address::address);
        if (own == addresses.end()) {
            addresses.push_back({knock.address,
                                 {.count = 1, .standing = knock.addressStanding, .arrival = ticket},
                                 std::nullopt});
        } else {
            ++own->candidate.count;
            own->candidate.arrival = ticket;
        }
    }
    const auto chosen =
        std::ranges::min_element(addresses, [](const Address& one, const Address& other) {
            return one.candidate.givesWayBefore(other.candidate);
        });
    return chosen == addresses.end() ? std::nullopt : chosen->oldest;
}

HandshakeQueue::HandshakeQueue(AdmissionClock::time_point now, unsigned perSecond, unsigned burst,
                               AdmissionClock::duration urgentAfter)
    : m_urgentAfter(urgentAfter)
    , m_turnCost(std::chrono::nanoseconds(std::chrono::seconds(1)) / perSecond)
    , m_fullCredit(m_turnCost * burst)
    , m_credit(m_fullCredit)
    , m_refilledAt(now)
{
}

void HandshakeQueue::push(AdmissionTicket ticket, const asio::ip::address& address,
                          AdmissionClock::time_point now)
{
    const asio::ip::address group = sourceGroup(address);
    m_waiting.push_back({ticket, address, group, now});
    // A group, or an address, that comes back joins the end of the turns like any newcomer.
    if (std::ranges::find(m_groupTurns, group) == m_groupTurns.end()) {
        m_groupTurns.push_back(group);
    }
    Rotation& addresses = m_addressTurns[group];
    if (std::ranges::find(addresses, address) == addresses.end()) {
        addresses.push_back(address);
    }
}

void HandshakeQueue::remove(AdmissionTicket ticket)
{
    if (const auto found = std::ranges::find(m_waiting, ticket, &Waiting::ticket);
        found != m_waiting.end()) {
        erase(found, false);
    }
}

std::optional<AdmissionTicket> HandshakeQueue::take(AdmissionClock::time_point now)
{
    refill(now);
    if (m_waiting.empty() || m_credit < m_turnCost) {
        return std::nullopt;
    }
    m_credit -= m_turnCost;
    const auto next = nextInTurn(now);
    const AdmissionTicket ticket = next->ticket;
    erase(next, true);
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

// Only when some wait.
std::vector<HandshakeQueue::Waiting>::iterator
HandshakeQueue::nextInTurn(AdmissionClock::time_point now)
{
    if (now - m_waiting.front().since >= m_urgentAfter) {
        return m_waiting.begin();
    }
    const asio::ip::address& address = m_addressTurns.at(m_groupTurns.front()).front();
    return std::ranges::find(m_waiting, address, &Waiting::address);
}

void HandshakeQueue::erase(std::vector<Waiting>::iterator waiting, bool served)
{
    const asio::ip::address address = waiting->address;
    const asio::ip::address group = waiting->group;
    m_waiting.erase(waiting);
    const auto moveToBack = [](Rotation& turns, const asio::ip::address& key, bool stays) {
        turns.erase(std::ranges::find(turns, key));
        if (stays) {
            turns.push_back(key);
        }
    };
    const bool addressWaits =
        std::ranges::find(m_waiting, address, &Waiting::address) != m_waiting.end();
    const bool groupWaits = std::ranges::find(m_waiting, group, &Waiting::group) != m_waiting.end();
    const auto addresses = m_addressTurns.find(group);
    if (!addressWaits || served) {
        moveToBack(addresses->second, address, addressWaits);
    }
    if (!groupWaits) {
        m_addressTurns.erase(addresses);
    }
    if (!groupWaits || served) {
        moveToBack(m_groupTurns, group, groupWaits);
    }
}

} // namespace platform::session
