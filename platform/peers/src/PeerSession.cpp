/*
 * Owns the shared PeerContext and the parts that work on it, and routes to them. received sends
 * discovery-group datagrams to PeerDiscovery; others pass admission and go by kind to the
 * handshake, the links or discovery. tick sends due beacons, forgets silent browsed peers, then
 * removes lapsed links and keeps alive or resends the rest. Calls from the application are
 * forwarded directly, and nothing is received without an identity.
 */
#include "PeerSession.h"

#include "platform/text/TextForms.h"

#include <string_view>
#include <utility>

namespace platform::peers {

namespace {

// A display name without control characters, cut to whole characters within the wire's limit.
std::string fieldDisplayName(const std::string& name)
{
    std::string printable;
    // Each character is kept only when isFieldText accepts it; the rest is then cut to whole
    // characters, so no character is split at the limit.
    for (const std::string& character : text::characters(name)) {
        if (isFieldText(character, maximumDisplayNameBytes)) {
            printable += character;
        }
    }
    const std::string_view cut = text::wholeCharactersWithin(printable, maximumDisplayNameBytes);
    // For example, a name made only of rejected characters becomes "Peer".
    return cut.empty() ? std::string("Peer") : std::string(cut);
}

} // namespace

// Every part holds m_context by reference. Without an identity the self id is a default PeerId,
// and received ignores every datagram.
PeerSession::PeerSession(std::optional<PeerIdentity> identity, const std::string& displayName,
                         const NearbyTimings& timings, PeerSessionOutput& output,
                         LinkKeySource makeKey, const SymmetricKey& secret)
    : m_context{{identity ? identity->id() : PeerId{}, fieldDisplayName(displayName)},
                std::move(identity),
                timings,
                secret,
                {},
                output}
    , m_registry(m_context)
    , m_discovery(m_context)
    , m_admission(m_context)
    , m_links(m_context, m_registry, m_discovery)
    , m_handshake(m_context, m_registry, m_discovery, m_links, std::move(makeKey))
{
}

void PeerSession::received(std::span<const std::uint8_t> datagram,
                           const asio::ip::udp::endpoint& sender, bool isDiscovery,
                           Clock::time_point now)
{
    if (!m_context.identity) {
        return;
    }
    ++m_context.statistics.datagramsReceived;
    // Oversized datagrams are dropped before any parsing.
    if (datagram.size() > maximumDatagramBytes) {
        ++m_context.statistics.droppedOversized;
        return;
    }
    if (isDiscovery) {
        m_discovery.receivedBeacon(datagram, sender, now);
    } else {
        receivedControl(datagram, sender, now);
    }
}

void PeerSession::receivedControl(std::span<const std::uint8_t> datagram,
                                  const asio::ip::udp::endpoint& sender, Clock::time_point now)
{
    // admit returns nothing for a datagram it drops.
    const std::optional<ControlMessage> message = m_admission.admit(datagram, sender, now);
    if (!message) {
        return;
    }
    switch (message->kind) {
    case ControlKind::invitation:
        m_handshake.receivedInvitation(*message, datagram, sender, now);
        break;
    case ControlKind::acceptance:
        m_handshake.receivedAcceptance(*message, datagram, now);
        break;
    case ControlKind::refusal:
        m_handshake.receivedRefusal(*message, datagram);
        break;
    case ControlKind::sealed:
        m_links.receivedSealed(*message, datagram, sender, now);
        break;
    case ControlKind::probe:
        m_discovery.receivedProbe(*message, sender);
        break;
    case ControlKind::probeAnswer:
        m_discovery.receivedProbeAnswer(*message, datagram, sender, now);
        break;
    }
}

void PeerSession::tick(Clock::time_point now)
{
    // Silent peers are forgotten before links are ticked, so an inviting link to such a peer is
    // removed, not resent.
    m_discovery.sendBeaconWhenDue(now);
    forgetSilentPeers(now);
    tickLinks(now);
}

void PeerSession::forgetSilentPeers(Clock::time_point now)
{
    for (const PeerInfo& peer : m_discovery.forgetSilent(now)) {
        // Nobody is left to answer an invitation to a peer that stopped beaconing.
        const PeerLink* const link = m_registry.find(peer.id);
        // Only inviting links go; links in other phases keep their own deadlines.
        if (link && link->phase == LinkPhase::inviting) {
            m_registry.remove(peer.id);
        }
        m_context.output.peerLost(peer);
    }
}

void PeerSession::tickLinks(Clock::time_point now)
{
    SessionRegistry::Links& links = m_registry.links();
    // index moves on only when the link stays, since remove takes this link out of links.
    for (std::size_t index = 0; index < links.size();) {
        PeerLink& link = links[index];
        if (m_links.hasLapsed(link, now)) {
            m_registry.remove(link.peer.id);
            continue;
        }
        // Connected links send a keep-alive; others resend their invitation or acceptance, which
        // an awaitingReply link skips.
        if (now >= link.nextSend) {
            if (link.phase == LinkPhase::connected) {
                m_links.keepAlive(link, now);
            } else {
                m_handshake.resend(link, now);
            }
        }
        ++index;
    }
}

bool PeerSession::startAdvertising(const std::string& serviceType,
                                   const DiscoveryInfo& discoveryInfo, Clock::time_point now)
{
    return m_discovery.startAdvertising(serviceType, discoveryInfo, now);
}

void PeerSession::stopAdvertising()
{
    m_discovery.stopAdvertising();
}

bool PeerSession::browse(const std::string& serviceType, const DiscoveryInfo& preferred)
{
    return m_discovery.browse(serviceType, preferred);
}

void PeerSession::stopBrowsing()
{
    m_discovery.stopBrowsing();
}

void PeerSession::invite(const PeerId& peerId, Clock::duration timeout, Clock::time_point now)
{
    m_handshake.invite(peerId, timeout, now);
}

void PeerSession::answer(const PendingInvitation& invitation, InvitationReply reply,
                         Clock::time_point now)
{
    m_handshake.answer(invitation, reply, now);
}

bool PeerSession::sendToAll(std::span<const std::uint8_t> payload)
{
    return m_links.sendToAll(payload);
}

void PeerSession::disconnect()
{
    // takeAll empties the registry first. A link with a channel gets a goodbye, one awaiting the
    // application gets a refusal, and an inviting one gets nothing.
    for (PeerLink& link : m_registry.takeAll()) {
        if (link.channel) {
            m_links.sendSealed(link, SealedKind::goodbye, {});
        } else if (link.phase == LinkPhase::awaitingReply) {
            m_handshake.refuse(link);
        }
        // Only links whose connecting was reported are reported as notConnected.
        if (link.announced) {
            m_context.output.peerStateChanged(link.peer, PeerState::notConnected);
        }
    }
}

} // namespace platform::peers
