#pragma once

// The discovery half of a peer: its own beacon while it advertises, and the browsed peers while
// it browses, kept in a BrowseTable that shares its places out by the addresses beacons come
// from (the rule stated with NearbyPeer). A beacon that reads and whose id is drawn from its key
// is worked on within a budget per sending address; anything else costs no address anything.
//
// Beacons are not signed, and anyone may repeat one from anywhere, so a browsed peer counts only
// once it has answered a probe at the address its beacon came from: the probe carries a
// challenge keyed by this peer's secret and bound to the peer's id, the address and the time,
// and the answer must carry it back from that address under a tag of the key the two identities
// share. A forged source never sees the challenge, and a replayer holds no key to tag it, so
// neither can point this browser anywhere. A confirmed peer moves only by such an answer from
// its new address or by a completed handshake (rememberEndpoint). Peers are found once
// confirmed, and lost when their beacons stop or they say goodbye. The first beacons of an
// advertisement go a quarter interval apart. Called on the session's one thread, with the time
// it is now.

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
    // A browser's probe to this peer, answered while it advertises.
    void receivedProbe(const ControlMessage& message, const asio::ip::udp::endpoint& sender);
    // The answer to a probe of ours.
    void receivedProbeAnswer(const ControlMessage& message, std::span<const std::uint8_t> datagram,
                             const asio::ip::udp::endpoint& sender, Clock::time_point now);
    // Forgets the peers whose beacons stopped and hands back those that had been found, for the
    // caller to report lost once it has dropped what it had with them.
    std::vector<PeerInfo> forgetSilent(Clock::time_point now);
    // A peer that said goodbye is forgotten until its beacons find it anew.
    void forget(const PeerId& peerId);
    // A completed handshake shows where the peer really is.
    void rememberEndpoint(const PeerId& peerId, const asio::ip::udp::endpoint& endpoint);

    // Only a confirmed peer: nothing is sent to where an unconfirmed beacon came from but a
    // probe.
    const BrowsedPeer* findConfirmed(const PeerId& peerId);
    std::size_t browsedPeerCount() const { return m_browsed.size(); }

private:
    void admit(const Beacon& beacon, const asio::ip::udp::endpoint& sender, Clock::time_point now);
    void refresh(BrowsedPeer& browsed, const Beacon& beacon, const asio::ip::udp::endpoint& sender,
                 Clock::time_point now);
    void probe(BrowsedPeer& browsed, const asio::ip::udp::endpoint& to, Clock::time_point now);
    std::uint64_t challenge(const PeerId& peerId, const asio::ip::udp::endpoint& at,
                            std::int64_t epoch) const;
    std::int64_t epochOf(Clock::time_point now) const;
    void announce(BrowsedPeer& browsed);

    PeerContext& m_context;
    SourceBudget m_budget;

    bool m_advertising = false;
    std::vector<std::uint8_t> m_beacon;
    Clock::time_point m_nextBeacon;
    int m_quickBeaconsLeft = 0;

    std::string m_serviceType;
    BrowseTable m_browsed;
};

} // namespace platform::peers
