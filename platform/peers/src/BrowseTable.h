#pragma once

// The peers a browser knows of, bounded in all and for each address their beacons come from,
// and shared out among those addresses once full, by the rule stated with NearbyPeer: a new
// peer takes the place of the least recently heard entry of the address holding most, when its
// own address holds at least two fewer. Entries rank in two classes, the preferred (the user's
// own room) ahead of the others; a new peer takes a lower class's entry whenever there is one,
// its own class's by the rule above counted within the class, and never a higher class's; an
// address at its cap makes room for its preferred peer only out of its own lower class.

#include "platform/peers/NearbyWire.h"
#include "platform/peers/PeerId.h"

#include <asio/ip/udp.hpp>

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace platform::peers {

struct BrowsedPeer {
    PeerInfo info;
    PublicKey identityKey{};
    asio::ip::udp::endpoint endpoint;
    DiscoveryInfo discoveryInfo;
    std::chrono::steady_clock::time_point lastSeen;
    // Found only on its second beacon: a flood of ids that each beacon once never reaches the
    // application.
    bool announced = false;
};

class BrowseTable {
public:
    struct Admission {
        bool admitted = false;
        // The entry that made room for the new one, when one had to.
        std::optional<BrowsedPeer> displaced;
    };

    BrowseTable(std::size_t capacity, std::size_t capacityPerAddress);

    // Peers whose discovery info holds every one of these entries rank ahead of the others;
    // with none, all rank alike.
    void setPreferred(DiscoveryInfo preferred);

    BrowsedPeer* find(const PeerId& peerId);
    // A peer not in the table yet, heard from its endpoint.
    Admission admit(BrowsedPeer peer);
    std::optional<BrowsedPeer> remove(const PeerId& peerId);
    // Removes and hands back every entry last heard before `cutOff`.
    std::vector<BrowsedPeer> removeHeardBefore(std::chrono::steady_clock::time_point cutOff);
    void clear() { m_peers.clear(); }

    std::size_t size() const { return m_peers.size(); }
    const std::vector<BrowsedPeer>& peers() const { return m_peers; }

private:
    using Entries = std::vector<BrowsedPeer>;

    bool isPreferred(const BrowsedPeer& peer) const;
    std::size_t heldBy(const asio::ip::address& address) const;
    std::size_t heldBy(const asio::ip::address& address, bool preferred) const;
    // Among the entries of one class: the least recently heard of the address that holds most.
    Entries::iterator mostHeldOldest(bool preferred);
    Entries::iterator placeFor(const BrowsedPeer& peer);
    // An address at its cap makes room for a preferred peer only out of its own lower class.
    Entries::iterator placeAtItsCapFor(const BrowsedPeer& peer);

    std::size_t m_capacity;
    std::size_t m_capacityPerAddress;
    DiscoveryInfo m_preferred;
    Entries m_peers;
};

} // namespace platform::peers
