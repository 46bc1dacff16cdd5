#pragma once

// Everything a nearby peer decides, without its sockets and timers: it takes the datagrams that
// came in, the application's requests and the passing of time, and hands what it sends and has
// to tell to a PeerSessionOutput. Its parts, each with the rule it keeps:
//   PeerDiscovery     its beacon and the browsed peers, shared out by sending address;
//   PeerAdmission     which datagrams to its own socket are read at all;
//   PeerHandshake     invitations, acceptances and refusals, tagged between identities;
//   PeerLinks         the sealed traffic of the links the handshake made;
//   SessionRegistry   the links themselves, at most maximumRemotePeers of them.
// Every datagram is hostile until checked, and every one that is dropped is counted once.
//
// Not thread-safe: one thread calls it, with a steady time that never goes back (the nearby
// peer's actor, or the fuzzer). The output must not call back into it.

#include "PeerAdmission.h"
#include "PeerContext.h"
#include "PeerDiscovery.h"
#include "PeerHandshake.h"
#include "PeerLinks.h"
#include "SessionRegistry.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::peers {

class PeerSession {
public:
    using Clock = std::chrono::steady_clock;

    // The display name is cut to maximumDisplayNameBytes whole characters without control
    // characters. Without an identity the session neither advertises nor takes any datagram.
    // The secret must be unknown to everyone else and fresh for the session.
    PeerSession(std::optional<PeerIdentity> identity, const std::string& displayName,
                const NearbyTimings& timings, PeerSessionOutput& output, LinkKeySource makeKey,
                const SymmetricKey& secret);
    PeerSession(const PeerSession&) = delete;
    PeerSession& operator=(const PeerSession&) = delete;

    const PeerInfo& self() const { return m_context.self; }
    const std::optional<PeerIdentity>& identity() const { return m_context.identity; }
    const NearbyPeerStatistics& statistics() const { return m_context.statistics; }

    // A datagram from `sender`, to the discovery group or to the peer's own socket.
    void received(std::span<const std::uint8_t> datagram, const asio::ip::udp::endpoint& sender,
                  bool isDiscovery, Clock::time_point now);
    // Sends what is due and forgets what lapsed.
    void tick(Clock::time_point now);

    bool startAdvertising(const std::string& serviceType, const DiscoveryInfo& discoveryInfo,
                          Clock::time_point now);
    void stopAdvertising();
    bool browse(const std::string& serviceType, const DiscoveryInfo& preferred);
    void stopBrowsing();

    void invite(const PeerId& peerId, Clock::duration timeout, Clock::time_point now);
    void answer(const PendingInvitation& invitation, InvitationReply reply, Clock::time_point now);
    bool sendToAll(std::span<const std::uint8_t> payload);
    // Says goodbye to every linked peer and drops every link and pending invitation.
    void disconnect();

    std::vector<PeerInfo> connectedPeers() const { return m_registry.connectedPeers(); }
    std::size_t browsedPeerCount() const { return m_discovery.browsedPeerCount(); }

private:
    void receivedControl(std::span<const std::uint8_t> datagram,
                         const asio::ip::udp::endpoint& sender, Clock::time_point now);
    void forgetSilentPeers(Clock::time_point now);
    void tickLinks(Clock::time_point now);

    PeerContext m_context;
    SessionRegistry m_registry;
    PeerDiscovery m_discovery;
    PeerAdmission m_admission;
    PeerLinks m_links;
    PeerHandshake m_handshake;
};

} // namespace platform::peers
