#pragma once

// What a peer's session does to the world around it: the datagrams it sends and the news it has
// for the application. The session calls it on its own thread, in the middle of its work, so an
// implementation must not call back into the session; the nearby peer queues each piece of news
// as a job of its own on its actor and sends on its socket, the fuzzer records both.

#include "platform/peers/NearbyWire.h"
#include "platform/peers/PeerId.h"

#include <asio/ip/udp.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace platform::peers {

// An invitation from a peer that proved its identity, waiting for the application's answer.
struct PendingInvitation {
    PeerInfo peer;
    std::uint64_t number = 0;
    // The link key the inviter offered.
    PublicKey remoteKey{};
};

class PeerSessionOutput {
public:
    virtual ~PeerSessionOutput() = default;

    // Unreliable: a datagram the network loses is simply lost.
    virtual void send(std::span<const std::uint8_t> datagram,
                      const asio::ip::udp::endpoint& to) = 0;
    // To the discovery group.
    virtual void sendBeacon(std::span<const std::uint8_t> beacon) = 0;

    virtual void peerFound(const PeerInfo& peer, const DiscoveryInfo& discoveryInfo) = 0;
    virtual void peerLost(const PeerInfo& peer) = 0;
    virtual void peerStateChanged(const PeerInfo& peer, PeerState state) = 0;
    virtual void dataReceived(std::vector<std::uint8_t> payload, const PeerInfo& peer) = 0;
    // The answer goes to PeerSession::answer, at most once.
    virtual void invited(const PendingInvitation& invitation) = 0;
};

} // namespace platform::peers
