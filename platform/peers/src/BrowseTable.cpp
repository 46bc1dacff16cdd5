#include "BrowseTable.h"

#include <algorithm>
#include <utility>

namespace platform::peers {

namespace {

// One address's share of a class: how many entries it holds and its least recently heard.
struct Share {
    asio::ip::address address;
    std::size_t held = 0;
    std::vector<BrowsedPeer>::iterator oldest;
};

} // namespace

BrowseTable::BrowseTable(std::size_t capacity, std::size_t capacityPerAddress)
    : m_capacity(capacity)
    , m_capacityPerAddress(capacityPerAddress)
{
    m_peers.reserve(capacity);
}

void BrowseTable::setPreferred(DiscoveryInfo preferred)
{
    m_preferred = std::move(preferred);
}

bool BrowseTable::isPreferred(const BrowsedPeer& peer) const
{
    return std::all_of(m_preferred.begin(), m_preferred.end(), [&](const auto& entry) {
        const auto found = peer.discoveryInfo.find(entry.first);
        return found != peer.discoveryInfo.end() && found->second == entry.second;
    });
}

BrowsedPeer* BrowseTable::find(const PeerId& peerId)
{
    const auto found = std::find_if(m_peers.begin(), m_peers.end(), [&](const BrowsedPeer& peer) {
        return peer.info.id == peerId;
    });
    return found == m_peers.end() ? nullptr : &*found;
}

std::size_t BrowseTable::heldBy(const asio::ip::address& address) const
{
    return static_cast<std::size_t>(
        std::count_if(m_peers.begin(), m_peers.end(),
                      [&](const auto& peer) { return peer.endpoint.address() == address; }));
}

std::size_t BrowseTable::heldBy(const asio::ip::address& address, bool preferred) const
{
    return static_cast<std::size_t>(
        std::count_if(m_peers.begin(), m_peers.end(), [&](const auto& peer) {
            return peer.endpoint.address() == address && isPreferred(peer) == preferred;
        }));
}

BrowseTable::Entries::iterator BrowseTable::mostHeldOldest(bool preferred)
{
    // There are no more shares than entries, so this takes at most the table's size squared.
    std::vector<Share> shares;
    shares.reserve(m_peers.size());
    for (auto peer = m_peers.begin(); peer != m_peers.end(); ++peer) {
        if (isPreferred(*peer) != preferred) {
            continue;
        }
        const auto share = std::find_if(shares.begin(), shares.end(), [&](const Share& each) {
            return each.address == peer->endpoint.address();
        });
        if (share == shares.end()) {
            shares.push_back({peer->endpoint.address(), 1, peer});
            continue;
        }
        ++share->held;
        if (peer->lastSeen < share->oldest->lastSeen) {
            share->oldest = peer;
        }
    }
    const auto most =
        std::max_element(shares.begin(), shares.end(), [](const Share& a, const Share& b) {
            if (a.held != b.held) {
                return a.held < b.held;
            }
            return a.oldest->lastSeen > b.oldest->lastSeen;
        });
    return most == shares.end() ? m_peers.end() : most->oldest;
}

BrowseTable::Entries::iterator BrowseTable::placeFor(const BrowsedPeer& peer)
{
    const bool preferred = isPreferred(peer);
    if (preferred && !m_preferred.empty()) {
        const auto lower = mostHeldOldest(false);
        if (lower != m_peers.end()) {
            return lower;
        }
    }
    // Shares one apart would otherwise trade an entry back and forth with every beacon.
    const auto same = mostHeldOldest(preferred);
    if (same == m_peers.end() || heldBy(peer.endpoint.address(), preferred) + 1 >=
                                     heldBy(same->endpoint.address(), preferred)) {
        return m_peers.end();
    }
    return same;
}

BrowseTable::Entries::iterator BrowseTable::placeAtItsCapFor(const BrowsedPeer& peer)
{
    if (m_preferred.empty() || !isPreferred(peer)) {
        return m_peers.end();
    }
    auto place = m_peers.end();
    for (auto each = m_peers.begin(); each != m_peers.end(); ++each) {
        if (each->endpoint.address() == peer.endpoint.address() && !isPreferred(*each) &&
            (place == m_peers.end() || each->lastSeen < place->lastSeen)) {
            place = each;
        }
    }
    return place;
}

BrowseTable::Admission BrowseTable::admit(BrowsedPeer peer)
{
    const bool atItsCap = heldBy(peer.endpoint.address()) >= m_capacityPerAddress;
    if (!atItsCap && m_peers.size() < m_capacity) {
        m_peers.push_back(std::move(peer));
        return {true, std::nullopt};
    }
    const auto place = atItsCap ? placeAtItsCapFor(peer) : placeFor(peer);
    if (place == m_peers.end()) {
        return {};
    }
    Admission admission{true, std::move(*place)};
    *place = std::move(peer);
    return admission;
}

std::optional<BrowsedPeer> BrowseTable::remove(const PeerId& peerId)
{
    const auto found = std::find_if(m_peers.begin(), m_peers.end(), [&](const BrowsedPeer& peer) {
        return peer.info.id == peerId;
    });
    if (found == m_peers.end()) {
        return std::nullopt;
    }
    BrowsedPeer removed = std::move(*found);
    m_peers.erase(found);
    return removed;
}

std::vector<BrowsedPeer>
BrowseTable::removeHeardBefore(std::chrono::steady_clock::time_point cutOff)
{
    std::vector<BrowsedPeer> removed;
    std::erase_if(m_peers, [&](BrowsedPeer& peer) {
        if (peer.lastSeen >= cutOff) {
            return false;
        }
        removed.push_back(std::move(peer));
        return true;
    });
    return removed;
}

} // namespace platform::peers
