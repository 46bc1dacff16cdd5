/*
 * Runs the handshake that turns a confirmed browsed peer into a link, working on links held in
 * SessionRegistry. On the inviting side, invite adds a link in the inviting phase and sends a
 * tagged invitation. receivedAcceptance then builds the channel from agreed keys and hands the
 * link to PeerLinks::becomeConnected. On the invited side, receivedInvitation checks the tag and
 * startsOver, and awaitAnswer puts the link in awaitingReply and tells the application. answer
 * then either moves the link to accepting with its channel or refuses and removes it. Every
 * outgoing message passes through sendTagged under the link's handshakeKey, and sendHandshake
 * moves nextSend on so that the session's tick resends after retryInterval.
 */
#include "PeerHandshake.h"

#include <algorithm>
#include <utility>

namespace platform::peers {

// makeKey is called once per invite and once per accepting answer; when it yields nothing, that
// attempt ends with notConnected or a refusal.
PeerHandshake::PeerHandshake(PeerContext& context, SessionRegistry& registry,
                             PeerDiscovery& discovery, PeerLinks& links, LinkKeySource makeKey)
    : m_context(context)
    , m_registry(registry)
    , m_discovery(discovery)
    , m_links(links)
    , m_makeKey(std::move(makeKey))
{
}

void PeerHandshake::invite(const PeerId& peerId, Clock::duration timeout, Clock::time_point now)
{
    // findConfirmed yields only a peer that answered a probe at its address. An existing link in
    // any phase, or a missing identity, ends the call with nothing reported.
    const BrowsedPeer* const found = m_discovery.findConfirmed(peerId);
    if (!found || !m_context.identity || m_registry.find(peerId)) {
        return;
    }
    // Copied, so the fields used below do not rest on the pointer from discovery across the calls
    // that follow.
    const BrowsedPeer browsed = *found;
    // Passes false where receivedInvitation passes true; when no place is granted, the attempt is
    // counted and reported as notConnected without any link being added.
    if (!m_registry.makeRoom(browsed.endpoint.address(), false).granted) {
        ++m_context.statistics.refusedOverCapacity;
        m_context.output.peerStateChanged(browsed.info, PeerState::notConnected);
        return;
    }
    // Both a fresh key pair and the key the two identity keys share are needed; without either, no
    // link is made.
    std::optional<PeerKeyPair> key = m_makeKey();
    const std::optional<SymmetricKey> handshakeKey =
        m_context.identity->keyPair().handshakeKey(browsed.identityKey);
    if (!key || !handshakeKey) {
        m_context.output.peerStateChanged(browsed.info, PeerState::notConnected);
        return;
    }
    PeerLink link;
    link.peer = browsed.info;
    link.endpoint = browsed.endpoint;
    link.remoteIdentity = browsed.identityKey;
    link.handshakeKey = *handshakeKey;
    link.phase = LinkPhase::inviting;
    // Numbers start at 1 and rise with each invite, so an acceptance or refusal is matched to this
    // exact attempt.
    link.invitationNumber = ++m_lastInvitationNumber;
    link.ownKey = std::move(key);
    // hasLapsed removes the link once now passes this deadline. For example, with a 10 s timeout
    // and a 1 s retry interval, the invitation is sent about ten times.
    link.deadline = now + timeout;
    link.since = now;
    link.nextSend = now;
    // Connecting is reported just below, so disconnect must later report notConnected for this
    // link.
    link.announced = true;
    // add hands back the stored link, which must be used from here on because `link` was moved
    // from.
    PeerLink& added = m_registry.add(std::move(link));
    m_context.output.peerStateChanged(browsed.info, PeerState::connecting);
    sendHandshake(added, ControlKind::invitation, now);
}

void PeerHandshake::answer(const PendingInvitation& invitation, InvitationReply reply,
                           Clock::time_point now)
{
    const PeerInfo& peer = invitation.peer;
    PeerLink* const link = m_registry.find(peer.id);
    // Only an answer to the invitation the link still waits on counts; an answer to one superseded
    // by a renewed number, or after disconnect, is ignored.
    if (!link || link->phase != LinkPhase::awaitingReply ||
        link->invitationNumber != invitation.number) {
        return;
    }
    // Declining, a failed key source and a failed agreement all take the same path: a tagged
    // refusal, then the link is removed.
    std::optional<PeerKeyPair> key = reply == InvitationReply::accept ? m_makeKey() : std::nullopt;
    std::optional<LinkKeys> keys;
    if (key) {
        // The inviter calls agree with HandshakeRole::inviter in receivedAcceptance, so each side
        // takes its own role with the same pair of ids.
        keys = key->agree(invitation.remoteKey, HandshakeRole::invitee, m_context.self.id, peer.id);
    }
    if (!keys) {
        sendRefusal(peer.id, link->endpoint, invitation.number, link->handshakeKey);
        m_registry.remove(peer.id);
        return;
    }
    link->ownKey = std::move(key);
    // Still not connected: PeerLinks::receivedSealed completes the link on the first authentic
    // datagram under these keys.
    link->channel.emplace(m_context.self.id, peer.id, keys->sendKey, keys->receiveKey);
    link->phase = LinkPhase::accepting;
    link->lastHeard = now;
    // Accepting again after a renewed invitation gives no more time than the first did.
    link->deadline = std::min(link->deadline, now + m_context.timings.linkLostAfter);
    // A link made by awaitAnswer starts unannounced, so connecting is reported once, here.
    if (!link->announced) {
        link->announced = true;
        m_context.output.peerStateChanged(peer, PeerState::connecting);
    }
    sendHandshake(*link, ControlKind::acceptance, now);
}

void PeerHandshake::receivedInvitation(const ControlMessage& message,
                                       std::span<const std::uint8_t> datagram,
                                       const asio::ip::udp::endpoint& sender, Clock::time_point now)
{
    std::optional<SymmetricKey> handshakeKey;
    // The identity key must hash to the claimed sender id; otherwise no key is derived and the
    // datagram counts as forged.
    if (peerIdOfKey(message.identityKey) == message.sender) {
        handshakeKey = m_context.identity->keyPair().handshakeKey(message.identityKey);
    }
    // A failed tag is counted and left unanswered, so only the holder of the sender's key can open
    // a handshake.
    if (!handshakeKey ||
        !handshakeTagMatches(*handshakeKey, handshakeTagCoverage(datagram), message.handshakeTag)) {
        ++m_context.statistics.droppedForged;
        return;
    }
    if (!startsOver(message, now)) {
        return;
    }
    // A new link takes place.since when makeRoom gives one, and its deadline is then counted from
    // that time rather than from now.
    Clock::time_point since = now;
    if (!m_registry.find(message.sender)) {
        const SessionRegistry::Place place = m_registry.makeRoom(sender.address(), true);
        if (!place.granted) {
            ++m_context.statistics.refusedOverCapacity;
            // The refusal is tagged, so the inviter's receivedRefusal accepts it and drops its
            // link.
            sendRefusal(message.sender, sender, message.number, *handshakeKey);
            return;
        }
        since = place.since.value_or(now);
    }
    awaitAnswer(message, sender, *handshakeKey, since);
}

bool PeerHandshake::startsOver(const ControlMessage& message, Clock::time_point now)
{
    PeerLink* const link = m_registry.find(message.sender);
    if (!link) {
        return true;
    }
    if (link->phase == LinkPhase::connected) {
        // Even an authentic invitation may be a replay: a connected link ends only by a goodbye
        // sealed under its own keys or by its peer's silence.
        ++m_context.statistics.ignoredWhileConnected;
        return false;
    }
    // For example, a link in awaitingReply for invitation 7 that gets invitation 7 again sends
    // nothing, since the application has not answered yet. Invitation numbers in the inviting
    // phase come from our own counter, so a match there says nothing.
    if (link->invitationNumber == message.number && link->phase != LinkPhase::inviting) {
        // A retransmission: our acceptance may have been lost.
        if (link->phase == LinkPhase::accepting) {
            sendHandshake(*link, ControlKind::acceptance, now);
        }
        return false;
    }
    // The peer with the higher id finds this test false on its own side and starts over with our
    // invitation.
    if (link->phase == LinkPhase::inviting && m_context.self.id < message.sender) {
        // Both invited at once: the lower id's invitation goes on, the other waits.
        return false;
    }
    // A handshake not yet confirmed starts over, in the place it holds.
    return true;
}

void PeerHandshake::awaitAnswer(const ControlMessage& message,
                                const asio::ip::udp::endpoint& sender,
                                const SymmetricKey& handshakeKey, Clock::time_point since)
{
    PeerLink* link = m_registry.find(message.sender);
    if (!link) {
        link = &m_registry.add(PeerLink{});
        link->since = since;
        // For example, with linkLostAfter at 10 s and a place taken at t, the link lapses after t
        // + 20 s.
        link->deadline = since + m_context.timings.linkLostAfter * 2;
    } else if (link->phase == LinkPhase::inviting) {
        // Our own invitation gives way to theirs: the handshake keeps the place it took.
        link->deadline = link->since + m_context.timings.linkLostAfter * 2;
    }
    // A renewed invitation keeps the deadline of the first, so that renewing holds no place
    // for longer.
    link->peer = {message.sender, message.displayName};
    link->endpoint = sender;
    link->phase = LinkPhase::awaitingReply;
    link->invitationNumber = message.number;
    link->remoteIdentity = message.identityKey;
    link->handshakeKey = handshakeKey;
    // Any earlier accepting state is dropped, since answer makes fresh keys. Without ownKey,
    // resend sends nothing in this phase.
    link->ownKey.reset();
    link->channel.reset();
    // The application must pass this number back to answer for it to match.
    m_context.output.invited({link->peer, message.number, message.publicKey});
}

void PeerHandshake::receivedAcceptance(const ControlMessage& message,
                                       std::span<const std::uint8_t> datagram,
                                       Clock::time_point now)
{
    PeerLink* const link = m_registry.find(message.sender);
    // Only a link inviting under this number, or one already connected by it, accepts; anything
    // else counts as coming from a stranger.
    if (!link || (link->phase != LinkPhase::inviting && link->phase != LinkPhase::connected) ||
        link->invitationNumber != message.number) {
        ++m_context.statistics.droppedFromStrangers;
        return;
    }
    // The identity key must be the one taken from the browsed peer when it was invited.
    if (message.identityKey != link->remoteIdentity ||
        !handshakeTagMatches(link->handshakeKey, handshakeTagCoverage(datagram),
                             message.handshakeTag)) {
        ++m_context.statistics.droppedForged;
        return;
    }
    if (link->phase == LinkPhase::connected) {
        // Our confirmation was lost: the peer still waits for it.
        m_links.sendSealed(*link, SealedKind::confirmation, {});
        return;
    }
    // In the inviting phase ownKey holds the key invite made; awaitAnswer, which clears it, also
    // moves the link out of that phase.
    const std::optional<LinkKeys> keys = link->ownKey->agree(
        message.publicKey, HandshakeRole::inviter, m_context.self.id, message.sender);
    if (!keys) {
        ++m_context.statistics.droppedForged;
        m_registry.remove(message.sender);
        return;
    }
    link->peer.displayName = message.displayName;
    link->channel.emplace(m_context.self.id, message.sender, keys->sendKey, keys->receiveKey);
    m_links.becomeConnected(*link, now);
    // This first sealed datagram is what completes the acceptor's side in receivedSealed.
    m_links.sendSealed(*link, SealedKind::confirmation, {});
}

void PeerHandshake::receivedRefusal(const ControlMessage& message,
                                    std::span<const std::uint8_t> datagram)
{
    const PeerLink* const link = m_registry.find(message.sender);
    // A refusal counts only while the matching invitation is still outstanding.
    if (!link || link->phase != LinkPhase::inviting || link->invitationNumber != message.number) {
        ++m_context.statistics.droppedFromStrangers;
        return;
    }
    if (!handshakeTagMatches(link->handshakeKey, handshakeTagCoverage(datagram),
                             message.handshakeTag)) {
        ++m_context.statistics.droppedForged;
        return;
    }
    m_registry.remove(message.sender);
}

void PeerHandshake::resend(PeerLink& link, Clock::time_point now)
{
    // An awaitingReply link has nothing to send; it waits for the application.
    if (link.phase == LinkPhase::inviting) {
        sendHandshake(link, ControlKind::invitation, now);
    } else if (link.phase == LinkPhase::accepting) {
        sendHandshake(link, ControlKind::acceptance, now);
    }
}

void PeerHandshake::refuse(const PeerLink& link)
{
    // disconnect uses this for links still waiting for the application.
    sendRefusal(link.peer.id, link.endpoint, link.invitationNumber, link.handshakeKey);
}

void PeerHandshake::sendHandshake(PeerLink& link, ControlKind kind, Clock::time_point now)
{
    const ControlMessage message{kind,
                                 m_context.self.id,
                                 link.peer.id,
                                 link.invitationNumber,
                                 link.ownKey->publicKey(),
                                 m_context.identity->publicKey(),
                                 m_context.self.displayName,
                                 {},
                                 {}};
    sendTagged(message, link.handshakeKey, link.endpoint);
    // tickLinks compares now with nextSend, so each send puts off the next by retryInterval.
    link.nextSend = now + m_context.timings.retryInterval;
}

void PeerHandshake::sendRefusal(const PeerId& to, const asio::ip::udp::endpoint& endpoint,
                                std::uint64_t number, const SymmetricKey& handshakeKey)
{
    const ControlMessage message{
        ControlKind::refusal, m_context.self.id, to, number, {}, {}, {}, {}, {}};
    sendTagged(message, handshakeKey, endpoint);
}

void PeerHandshake::sendTagged(const ControlMessage& message, const SymmetricKey& handshakeKey,
                               const asio::ip::udp::endpoint& to)
{
    const std::vector<std::uint8_t> datagram = taggedControl(message, handshakeKey);
    // When taggedControl returns an empty datagram, nothing is sent.
    if (!datagram.empty()) {
        m_context.output.send(datagram, to);
    }
}

} // namespace platform::peers
