#pragma once

// The peers a browser knows of, bounded in all and for each address their beacons come from,
// and shared out among those addresses once full, by the rule stated with NearbyPeer. The table
// is large enough for every address of a LAN, so a crowd of addresses that each hold one entry
// leaves room; once full, a newcomer takes the place of an entry of an address that holds at
// least two more than its own, picked at random among the addresses holding most, the
// unconfirmed and least recently heard of its entries first; when every address holds just one
// entry, a newcomer from an address holding none takes the place of an unconfirmed entry picked
// at random, so a confirmed peer is never pushed out by a crowd. Entries rank in two classes,
// the preferred (the user's own room) ahead of the others; a new peer takes a lower class's
// entry whenever there is one, its own class's by the rule above counted within the class, and
// never a higher class's; an address at its cap makes room for its preferred peer only out of
// its own lower class. Every operation costs at most a logarithm of the table's size times the
// per-address cap.

#include "platform/peers/NearbyWire.h"
#include "platform/peers/PeerId.h"

#include <asio/ip/udp.hpp>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace platform::peers {

struct BrowsedPeer {
    PeerInfo info;
    PublicKey identityKey{};
    // Where its beacons come from; once confirmed, where it answered a probe.
    asio::ip::udp::endpoint endpoint;
    DiscoveryInfo discoveryInfo;
    std::chrono::steady_clock::time_point lastSeen;
    // Whether it answered a probe at its endpoint under its identity: only then is it found,
    // invited, and safe from a crowd. A forged source or a replayed beacon never answers.
    bool confirmed = false;
    // Whether the application has been told of it.
    bool announced = false;
    // The last probe sent for it, and how many went there unanswered, so that a stream of
    // beacons does not send one each.
    asio::ip::udp::endpoint probedEndpoint;
    std::chrono::steady_clock::time_point probedAt;
    unsigned unansweredProbes = 0;
};

class BrowseTable {
public:
    struct Admission {
        bool admitted = false;
        // The entry that made room for the new one, when one had to.
        std::optional<BrowsedPeer> displaced;
    };

    // The seed picks among equal candidates for displacement.
    BrowseTable(std::size_t capacity, std::size_t capacityPerAddress, std::uint64_t seed);

    // Peers whose discovery info holds every one of these entries rank ahead of the others;
    // with none, all rank alike.
    void setPreferred(DiscoveryInfo preferred);

    // The pointer is good until the table next changes.
    BrowsedPeer* find(const PeerId& peerId);
    // A peer not in the table yet, heard from its endpoint.
    Admission admit(BrowsedPeer peer);
    // Changes an entry's endpoint or discovery info; false, and nothing changes, when the new
    // endpoint's address already holds its cap.
    bool update(const PeerId& peerId, const asio::ip::udp::endpoint& endpoint,
                const DiscoveryInfo& discoveryInfo);
    std::optional<BrowsedPeer> remove(const PeerId& peerId);
    // Removes and hands back every entry last heard before `cutOff`.
    std::vector<BrowsedPeer> removeHeardBefore(std::chrono::steady_clock::time_point cutOff);
    void clear();

    std::size_t size() const { return m_peers.size(); }
    const std::vector<BrowsedPeer>& peers() const { return m_peers; }

private:
    // Class 1 is the preferred, class 0 the others.
    using Class = std::size_t;

    struct AddressShare {
        std::array<std::vector<PeerId>, 2> ids;
        // Where the address stands in m_holding[class][held].
        std::array<std::size_t, 2> position{};
    };

    bool isPreferred(const BrowsedPeer& peer) const;
    Class classOf(const BrowsedPeer& peer) const { return isPreferred(peer) ? 1 : 0; }
    std::size_t heldBy(const asio::ip::address& address) const;
    std::size_t heldBy(const asio::ip::address& address, Class rank) const;
    std::size_t mostHeld(Class rank) const;

    void addShare(const BrowsedPeer& peer);
    void removeShare(const BrowsedPeer& peer);
    void unlist(AddressShare& share, Class rank);
    void list(const asio::ip::address& address, AddressShare& share, Class rank);
    void rebuildShares();

    // The entry to give way among one address's entries of a class: unconfirmed first, then
    // the least recently heard.
    std::optional<PeerId> weakestOf(const std::vector<PeerId>& ids);
    // Among a class: a weakest entry of an address picked at random among those holding most.
    std::optional<PeerId> mostHeldWeakest(Class rank);
    std::optional<PeerId> placeFor(const BrowsedPeer& peer);
    std::optional<PeerId> placeAtItsCapFor(const BrowsedPeer& peer);
    BrowsedPeer take(const PeerId& peerId);

    std::size_t m_capacity;
    std::size_t m_capacityPerAddress;
    DiscoveryInfo m_preferred;
    std::vector<BrowsedPeer> m_peers;
    // Ordered maps: their cost cannot be driven up by ids or addresses made to collide.
    std::map<PeerId, std::size_t> m_index;
    std::map<asio::ip::address, AddressShare> m_shares;
    // For each class and count of entries, the addresses holding that many.
    std::array<std::vector<std::vector<asio::ip::address>>, 2> m_holding;
    std::mt19937_64 m_random;
};

} // namespace platform::peers
