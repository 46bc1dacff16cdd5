#pragma once

// The handshake that makes a link: an invitation, its acceptance or refusal, and the first
// sealed datagram that confirms it. Every invitation, acceptance and refusal carries a tag under
// the key the two identities share, so only the holder of an id's key can open, answer or
// decline a link in that id's name; the link's own keys come from an X25519 exchange of fresh
// keys. Unanswered messages are sent again every retry interval until the link's deadline.
//
// An authentic invitation from a peer already connected leaves the link as it is (it may be a
// replay); one from a peer with a handshake under way starts it over in the place it holds and
// by the deadline it had, unless both invited at once, when the lower id's invitation goes on.
// Places are shared out by the rule of SessionRegistry; an invitation that finds the session
// full of confirmed links is refused. Only a peer that answered at its address is invited.
// Called on the session's one thread, with the time it is now.

#include "PeerContext.h"
#include "PeerDiscovery.h"
#include "PeerLinks.h"
#include "SessionRegistry.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace platform::peers {

// Where a link's fresh key pairs come from: the system's random source, or the fuzzer's own.
using LinkKeySource = std::function<std::optional<PeerKeyPair>()>;

class PeerHandshake {
public:
    using Clock = std::chrono::steady_clock;

    PeerHandshake(PeerContext& context, SessionRegistry& registry, PeerDiscovery& discovery,
                  PeerLinks& links, LinkKeySource makeKey);

    // Invites a browsed peer not linked yet.
    void invite(const PeerId& peerId, Clock::duration timeout, Clock::time_point now);
    // The application's answer to an invitation it was told of.
    void answer(const PendingInvitation& invitation, InvitationReply reply, Clock::time_point now);

    void receivedInvitation(const ControlMessage& message, std::span<const std::uint8_t> datagram,
                            const asio::ip::udp::endpoint& sender, Clock::time_point now);
    void receivedAcceptance(const ControlMessage& message, std::span<const std::uint8_t> datagram,
                            Clock::time_point now);
    void receivedRefusal(const ControlMessage& message, std::span<const std::uint8_t> datagram);

    // Sends the link's invitation or acceptance again.
    void resend(PeerLink& link, Clock::time_point now);
    // Tells the inviter of a link still waiting for the application that there will be none.
    void refuse(const PeerLink& link);

private:
    void sendHandshake(PeerLink& link, ControlKind kind, Clock::time_point now);
    void sendRefusal(const PeerId& to, const asio::ip::udp::endpoint& endpoint,
                     std::uint64_t number, const SymmetricKey& handshakeKey);
    void sendTagged(const ControlMessage& message, const SymmetricKey& handshakeKey,
                    const asio::ip::udp::endpoint& to);
    // Whether an invitation is a new one this peer should work on; false for a retransmission,
    // a replay or the losing side of a crossing.
    bool startsOver(const ControlMessage& message, Clock::time_point now);
    // `since` is when the handshake took its place, for one that has none yet.
    void awaitAnswer(const ControlMessage& message, const asio::ip::udp::endpoint& sender,
                     const SymmetricKey& handshakeKey, Clock::time_point since);

    PeerContext& m_context;
    SessionRegistry& m_registry;
    PeerDiscovery& m_discovery;
    PeerLinks& m_links;
    LinkKeySource m_makeKey;
    std::uint64_t m_lastInvitationNumber = 0;
};

} // namespace platform::peers
