#pragma once

// The session's links, one for each remote peer it is inviting, answering or linked with, in
// the order they were made, never more than NearbyPeer::maximumRemotePeers, pending handshakes
// counted. Ids and ports cost nothing to make, so peers that never complete a handshake must
// not hold the session's places: each unconfirmed handshake holds its place from when it took
// it, and neither a renewed invitation nor another identity from the same address starts that
// hold again; one address holds at most maximumUnconfirmedPerAddress places for invitations it
// sent; and when the session is full, the invitation the application has not answered that has
// held its place longest gives way to a new one, or, for a handshake the application chose (by
// inviting or accepting), the unconfirmed one held longest. So a peer the user or the lobby's
// rule chose always gets a place unless every place is linked. Only links whose peer confirmed
// them are never pushed out. A link
// leaves only through remove(), which tells the application when it had been told of the link.
// Called on the session's one thread.

#include "PeerContext.h"

#include "KeyAgreement.h"
#include "platform/peers/SealedChannel.h"

#include "platform/core/RateAllowance.h"

#include <asio/ip/udp.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::peers {

enum class LinkPhase { inviting, awaitingReply, accepting, connected };

struct PeerLink {
    using Clock = std::chrono::steady_clock;

    PeerInfo peer;
    asio::ip::udp::endpoint endpoint;
    LinkPhase phase = LinkPhase::inviting;
    std::uint64_t invitationNumber = 0;
    std::optional<PeerKeyPair> ownKey;
    // The peer's identity key and the key that tags the handshake with it.
    PublicKey remoteIdentity{};
    SymmetricKey handshakeKey{};
    std::optional<SealedChannel> channel;
    // Invitations expire, handshakes and links lapse without news from the peer.
    Clock::time_point deadline;
    // When the handshake took its place; renewing it keeps this.
    Clock::time_point since;
    Clock::time_point nextSend;
    Clock::time_point lastHeard;
    // Whether the application has been told about this link at all.
    bool announced = false;
    // How many of the peer's data datagrams may still be handed on; made full with the first.
    std::optional<RateAllowance> dataAllowance;
};

class SessionRegistry {
public:
    using Clock = std::chrono::steady_clock;
    using Links = std::vector<PeerLink>;

    // What one address may hold of invitations it sent and no peer confirmed yet: less than
    // the session, so that one address never holds all of it.
    static constexpr std::size_t maximumUnconfirmedPerAddress = NearbyPeer::maximumRemotePeers - 1;

    explicit SessionRegistry(PeerContext& context);

    // A place granted to a new handshake, and when its hold began: a handshake that takes the
    // place of another from the same address goes on with that one's hold.
    struct Place {
        bool granted = false;
        std::optional<Clock::time_point> since;
    };

    PeerLink* find(const PeerId& peerId);
    bool isFull() const;
    // Makes room for a new handshake with a peer at `address`, `inbound` when the peer invited:
    // the address's own oldest invitation gives way when it holds its share, else, when the
    // session is full, as the rule above says.
    Place makeRoom(const asio::ip::address& address, bool inbound);
    // Takes a place; the caller has made sure there is one.
    PeerLink& add(PeerLink link);
    void remove(const PeerId& peerId);
    // Removes every link, handing them back for their goodbyes.
    Links takeAll();

    std::vector<PeerInfo> connectedPeers() const;
    Links& links() { return m_links; }
    const Links& links() const { return m_links; }

private:
    PeerContext& m_context;
    Links m_links;
};

} // namespace platform::peers
