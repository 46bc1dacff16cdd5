#pragma once

// The discovery half of a peer: its own beacon while it advertises, and the browsed peers while
// it browses, kept in a BrowseTable that shares its places out by the addresses beacons come
// from (the rule stated with NearbyPeer). Beacons are worked on only within a budget per sending
// address; a peer is found on its second beacon, and lost when its beacons stop or it says
// goodbye. The first beacons of an advertisement go a quarter interval apart.
//
// Beacons are not signed, so a beacon naming a known peer from somewhere else moves it only once
// it has gone quiet where it was; a completed handshake moves it at once (rememberEndpoint).
// Called on the session's one thread, with the time it is now.

#include "BrowseTable.h"
#include "PeerContext.h"
#include "SourceBudget.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::peers {

class PeerDiscovery {
public:
    using Clock = std::chrono::steady_clock;

    explicit PeerDiscovery(PeerContext& context);

    // False when the service type or a discovery entry is outside the wire's limits.
    bool startAdvertising(const std::string& serviceType, const DiscoveryInfo& discoveryInfo,
                          Clock::time_point now);
    void stopAdvertising() { m_advertising = false; }
    void sendBeaconWhenDue(Clock::time_point now);

    // Browses for this service type from now on; false when it is outside the wire's limits.
    bool browse(const std::string& serviceType, const DiscoveryInfo& preferred);
    // Forgets every browsed peer without reporting them lost.
    void stopBrowsing() { m_browsed.clear(); }

    // A datagram that came to the discovery group from `sender`.
    void receivedBeacon(std::span<const std::uint8_t> datagram,
                        const asio::ip::udp::endpoint& sender, Clock::time_point now);
    // Forgets the peers whose beacons stopped and hands back those that had been found, for the
    // caller to report lost once it has dropped what it had with them.
    std::vector<PeerInfo> forgetSilent(Clock::time_point now);
    // A peer that said goodbye is forgotten until its beacons find it anew.
    void forget(const PeerId& peerId);
    // A completed handshake shows where the peer really is.
    void rememberEndpoint(const PeerId& peerId, const asio::ip::udp::endpoint& endpoint);

    const BrowsedPeer* find(const PeerId& peerId) { return m_browsed.find(peerId); }
    std::size_t browsedPeerCount() const { return m_browsed.size(); }

private:
    void admit(const Beacon& beacon, const asio::ip::udp::endpoint& sender, Clock::time_point now);
    void refresh(BrowsedPeer& browsed, const Beacon& beacon, Clock::time_point now);

    PeerContext& m_context;
    SourceBudget m_budget;

    bool m_advertising = false;
    std::vector<std::uint8_t> m_beacon;
    Clock::time_point m_nextBeacon;
    int m_quickBeaconsLeft = 0;

    std::string m_serviceType;
    BrowseTable m_browsed{NearbyPeer::maximumBrowsedPeers,
                          NearbyPeer::maximumBrowsedPeersPerAddress};
};

} // namespace platform::peers
