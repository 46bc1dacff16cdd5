/*
 * Keeps browsed peers in a vector indexed by id, and for each beacon address an AddressShare
 * listing its ids by class, while m_holding buckets addresses by how many entries of a class they
 * hold. admit decides whether a newcomer fits and, when the table or its address is full, asks
 * placeFor or placeAtItsCapFor for an entry to displace, which take removes. Any change to an
 * entry's endpoint or class goes through removeShare before and addShare after, so that shares,
 * buckets and positions stay in step with m_peers.
 */
#include "BrowseTable.h"

#include <algorithm>
#include <utility>

namespace platform::peers {

namespace {

// How many entries are drawn at random, when every address holds one, before a newcomer gives
// up on finding an unconfirmed one to take the place of.
constexpr int randomDraws = 8;

} // namespace

BrowseTable::BrowseTable(std::size_t capacity, std::size_t capacityPerAddress, std::uint64_t seed)
    : m_capacity(capacity)
    , m_capacityPerAddress(capacityPerAddress)
    , m_random(seed)
{
    // admit takes an entry out before adding one once the table is full, so the vector never grows
    // past capacity and never reallocates.
    m_peers.reserve(capacity);
    for (auto& holding : m_holding) {
        // One bucket for each count from 0 to the cap, so a count indexes its bucket directly;
        // bucket 0 stays empty because an address is only listed while it holds an entry of the
        // class.
        holding.resize(capacityPerAddress + 1);
    }
}

void BrowseTable::setPreferred(DiscoveryInfo preferred)
{
    m_preferred = std::move(preferred);
    rebuildShares();
}

bool BrowseTable::isPreferred(const BrowsedPeer& peer) const
{
    // With no preferred entries, all_of over nothing is true, so every peer is class 1 and class 0
    // stays empty.
    return std::all_of(m_preferred.begin(), m_preferred.end(), [&](const auto& entry) {
        const auto found = peer.discoveryInfo.find(entry.first);
        return found != peer.discoveryInfo.end() && found->second == entry.second;
    });
}

BrowsedPeer* BrowseTable::find(const PeerId& peerId)
{
    const auto found = m_index.find(peerId);
    return found == m_index.end() ? nullptr : &m_peers[found->second];
}

std::size_t BrowseTable::heldBy(const asio::ip::address& address) const
{
    return heldBy(address, 0) + heldBy(address, 1);
}

std::size_t BrowseTable::heldBy(const asio::ip::address& address, Class rank) const
{
    const auto found = m_shares.find(address);
    return found == m_shares.end() ? 0 : found->second.ids[rank].size();
}

std::size_t BrowseTable::mostHeld(Class rank) const
{
    // Scans down from the cap, so the first non-empty bucket gives the largest count held; 0 when
    // the class has no entries.
    for (std::size_t held = m_capacityPerAddress; held > 0; --held) {
        if (!m_holding[rank][held].empty()) {
            return held;
        }
    }
    return 0;
}

void BrowseTable::unlist(AddressShare& share, Class rank)
{
    // Removes the address from the bucket for its current count by moving the bucket's last
    // address into its slot and updating that address's position; it must run before the count
    // changes, since the count picks the bucket.
    std::vector<asio::ip::address>& holders = m_holding[rank][share.ids[rank].size()];
    const std::size_t position = share.position[rank];
    if (position + 1 != holders.size()) {
        holders[position] = holders.back();
        m_shares.at(holders[position]).position[rank] = position;
    }
    holders.pop_back();
}

void BrowseTable::list(const asio::ip::address& address, AddressShare& share, Class rank)
{
    std::vector<asio::ip::address>& holders = m_holding[rank][share.ids[rank].size()];
    share.position[rank] = holders.size();
    holders.push_back(address);
}

void BrowseTable::addShare(const BrowsedPeer& peer)
{
    const asio::ip::address address = peer.endpoint.address();
    const Class rank = classOf(peer);
    AddressShare& share = m_shares[address];
    // An address with no entries of this class is in no bucket yet, so there is nothing to unlist;
    // a new address gets an empty share from operator[].
    if (!share.ids[rank].empty()) {
        unlist(share, rank);
    }
    share.ids[rank].push_back(peer.info.id);
    list(address, share, rank);
}

void BrowseTable::removeShare(const BrowsedPeer& peer)
{
    const asio::ip::address address = peer.endpoint.address();
    const Class rank = classOf(peer);
    const auto found = m_shares.find(address);
    if (found == m_shares.end()) {
        return;
    }
    AddressShare& share = found->second;
    std::vector<PeerId>& ids = share.ids[rank];
    const auto id = std::find(ids.begin(), ids.end(), peer.info.id);
    if (id == ids.end()) {
        return;
    }
    unlist(share, rank);
    ids.erase(id);
    // The address is relisted under its new count; one whose class is now empty stays out of every
    // bucket, and one with no entries in either class loses its share.
    if (!ids.empty()) {
        list(address, share, rank);
    }
    if (share.ids[0].empty() && share.ids[1].empty()) {
        m_shares.erase(found);
    }
}

void BrowseTable::rebuildShares()
{
    // Rebuilt from m_peers because a new preferred set can move entries between classes.
    m_shares.clear();
    for (auto& holding : m_holding) {
        for (auto& holders : holding) {
            holders.clear();
        }
    }
    for (const BrowsedPeer& peer : m_peers) {
        addShare(peer);
    }
}

std::optional<PeerId> BrowseTable::weakestOf(const std::vector<PeerId>& ids)
{
    std::optional<PeerId> weakest;
    const BrowsedPeer* weakestPeer = nullptr;
    for (const PeerId& id : ids) {
        const BrowsedPeer& peer = m_peers[m_index.at(id)];
        // Example: a confirmed entry heard at 5 and an unconfirmed one heard at 9 give the
        // unconfirmed one; between two unconfirmed entries, the one heard at 5. Nothing for an
        // empty list.
        if (!weakestPeer || (!peer.confirmed && weakestPeer->confirmed) ||
            (peer.confirmed == weakestPeer->confirmed && peer.lastSeen < weakestPeer->lastSeen)) {
            weakest = id;
            weakestPeer = &peer;
        }
    }
    return weakest;
}

std::optional<PeerId> BrowseTable::mostHeldWeakest(Class rank)
{
    const std::size_t most = mostHeld(rank);
    if (most == 0) {
        return std::nullopt;
    }
    const std::vector<asio::ip::address>& holders = m_holding[rank][most];
    // holders is not empty, since mostHeld found this bucket non-empty.
    const asio::ip::address& address =
        holders[std::uniform_int_distribution<std::size_t>(0, holders.size() - 1)(m_random)];
    return weakestOf(m_shares.at(address).ids[rank]);
}

std::optional<PeerId> BrowseTable::placeFor(const BrowsedPeer& peer)
{
    const Class rank = classOf(peer);
    // A preferred newcomer takes a class-0 entry whenever one exists; the empty check matters
    // because with nothing preferred every peer is class 1.
    if (rank == 1 && !m_preferred.empty() && mostHeld(0) > 0) {
        return mostHeldWeakest(0);
    }
    const std::size_t most = mostHeld(rank);
    const std::size_t own = heldBy(peer.endpoint.address(), rank);
    // Shares one apart would otherwise trade an entry back and forth with every beacon.
    if (most >= own + 2) {
        return mostHeldWeakest(rank);
    }
    // Only a newcomer from an address holding none, with every address holding one, goes on; a
    // class-0 newcomer facing a table full of class 1 sees most 0 and is refused.
    if (own > 0 || most != 1) {
        return std::nullopt;
    }
    // Every address of the class holds one entry: more addresses than places. A confirmed peer
    // keeps its place; an unconfirmed one drawn at random gives way.
    const std::vector<asio::ip::address>& holders = m_holding[rank][1];
    // Draws repeat with replacement and stop after randomDraws, so a table of mostly confirmed
    // entries may refuse the newcomer even when an unconfirmed entry exists.
    for (int draw = 0; draw < randomDraws; ++draw) {
        const asio::ip::address& address =
            holders[std::uniform_int_distribution<std::size_t>(0, holders.size() - 1)(m_random)];
        const PeerId& id = m_shares.at(address).ids[rank].front();
        if (!m_peers[m_index.at(id)].confirmed) {
            return id;
        }
    }
    return std::nullopt;
}

std::optional<PeerId> BrowseTable::placeAtItsCapFor(const BrowsedPeer& peer)
{
    // Only a preferred peer displaces at its own address, and only one of that address's class-0
    // entries, so the address's count stays at its cap.
    if (m_preferred.empty() || !isPreferred(peer)) {
        return std::nullopt;
    }
    const auto found = m_shares.find(peer.endpoint.address());
    if (found == m_shares.end() || found->second.ids[0].empty()) {
        return std::nullopt;
    }
    return weakestOf(found->second.ids[0]);
}

BrowseTable::Admission BrowseTable::admit(BrowsedPeer peer)
{
    // An id already held is refused and nothing changes; update is the path for known peers.
    if (m_index.contains(peer.info.id)) {
        return {};
    }
    // The per-address cap is checked first: an address at its cap displaces only from itself, even
    // when the whole table is also full.
    const bool atItsCap = heldBy(peer.endpoint.address()) >= m_capacityPerAddress;
    std::optional<BrowsedPeer> displaced;
    if (atItsCap || m_peers.size() >= m_capacity) {
        const std::optional<PeerId> place = atItsCap ? placeAtItsCapFor(peer) : placeFor(peer);
        if (!place) {
            return {};
        }
        // Taken before the newcomer is added, so its share is gone before addShare counts and the
        // size stays within capacity.
        displaced = take(*place);
    }
    addShare(peer);
    m_index.emplace(peer.info.id, m_peers.size());
    m_peers.push_back(std::move(peer));
    return {true, std::move(displaced)};
}

bool BrowseTable::update(const PeerId& peerId, const asio::ip::udp::endpoint& endpoint,
                         const DiscoveryInfo& discoveryInfo)
{
    BrowsedPeer* const peer = find(peerId);
    if (!peer) {
        return false;
    }
    // A move within the same address is always allowed, since that address's count does not
    // change.
    if (peer->endpoint.address() != endpoint.address() &&
        heldBy(endpoint.address()) >= m_capacityPerAddress) {
        return false;
    }
    // The share is removed while the entry still has its old endpoint and discovery info, which
    // pick the address and class, then added back under the new ones, which may change its class.
    removeShare(*peer);
    peer->endpoint = endpoint;
    peer->discoveryInfo = discoveryInfo;
    addShare(*peer);
    return true;
}

BrowsedPeer BrowseTable::take(const PeerId& peerId)
{
    const std::size_t index = m_index.at(peerId);
    // removeShare runs while the entry is still at its index; the last entry then fills the hole
    // and its index is rewritten, which invalidates pointers from find.
    removeShare(m_peers[index]);
    m_index.erase(peerId);
    BrowsedPeer taken = std::move(m_peers[index]);
    if (index + 1 != m_peers.size()) {
        m_peers[index] = std::move(m_peers.back());
        m_index[m_peers[index].info.id] = index;
    }
    m_peers.pop_back();
    return taken;
}

std::optional<BrowsedPeer> BrowseTable::remove(const PeerId& peerId)
{
    if (!m_index.contains(peerId)) {
        return std::nullopt;
    }
    return take(peerId);
}

std::vector<BrowsedPeer>
BrowseTable::removeHeardBefore(std::chrono::steady_clock::time_point cutOff)
{
    // Ids are gathered first because each take moves the last entry into the taken one's slot,
    // which would upset a loop over m_peers.
    std::vector<PeerId> silent;
    for (const BrowsedPeer& peer : m_peers) {
        if (peer.lastSeen < cutOff) {
            silent.push_back(peer.info.id);
        }
    }
    std::vector<BrowsedPeer> removed;
    removed.reserve(silent.size());
    for (const PeerId& id : silent) {
        removed.push_back(take(id));
    }
    return removed;
}

void BrowseTable::clear()
{
    m_peers.clear();
    m_index.clear();
    // With m_peers empty, the rebuild drops every share and empties every bucket.
    rebuildShares();
}

} // namespace platform::peers
