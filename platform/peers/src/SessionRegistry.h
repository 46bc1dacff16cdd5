#pragma once

// The session's links, one for each remote peer it is inviting, answering or linked with, in
// the order they were made, never more than NearbyPeer::maximumRemotePeers, pending handshakes
// counted. Ids cost nothing to make, so peers that never answer must not hold the session's
// places: when it is full, the invitation of ours unanswered longest gives way. A link leaves
// only through remove(), which tells the application when it had been told of the link.
// Called on the session's one thread.

#include "PeerContext.h"

#include "KeyAgreement.h"
#include "platform/peers/SealedChannel.h"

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
    Clock::time_point nextSend;
    Clock::time_point lastHeard;
    // Whether the application has been told about this link at all.
    bool announced = false;
};

class SessionRegistry {
public:
    using Links = std::vector<PeerLink>;

    explicit SessionRegistry(PeerContext& context);

    PeerLink* find(const PeerId& peerId);
    bool isFull() const;
    // When full, removes the invitation of ours unanswered longest, if any; whether there is a
    // place now.
    bool makeRoom();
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
