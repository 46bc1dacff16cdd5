/*
 * Carries the traffic of links whose channel PeerHandshake created. receivedSealed finds the link
 * by its sender id, opens the datagram and counts failures by kind. On success it refreshes
 * lastHeard and endpoint and completes an accepting link, then either removes the link on a
 * goodbye or hands data to the application within a per-link rate. PeerSession's tick drives
 * hasLapsed and keepAlive.
 */
#include "PeerLinks.h"

namespace platform::peers {

namespace {

// Each datagram handed on may cost the application a voice decode on its main thread, so a
// linked peer, which anyone claiming the room may become, gets only so many a second.
bool spendDataAllowance(PeerLink& link, double perSecond, std::chrono::steady_clock::time_point now)
{
    // The allowance is made on a link's first data datagram; each datagram spends one unit.
    if (!link.dataAllowance) {
        link.dataAllowance.emplace(perSecond, perSecond, now);
    }
    return link.dataAllowance->trySpend(1.0, now);
}

} // namespace

PeerLinks::PeerLinks(PeerContext& context, SessionRegistry& registry, PeerDiscovery& discovery)
    : m_context(context)
    , m_registry(registry)
    , m_discovery(discovery)
{
}

bool PeerLinks::sendSealed(PeerLink& link, SealedKind kind, std::span<const std::uint8_t> payload)
{
    if (!link.channel) {
        return false;
    }
    const std::vector<std::uint8_t> datagram = link.channel->seal(kind, payload);
    if (datagram.empty()) {
        return false;
    }
    m_context.output.send(datagram, link.endpoint);
    return true;
}

bool PeerLinks::sendToAll(std::span<const std::uint8_t> payload)
{
    if (payload.empty() || payload.size() > maximumPayloadBytes) {
        return false;
    }
    bool sent = false;
    for (PeerLink& link : m_registry.links()) {
        if (link.phase == LinkPhase::connected) {
            // The call comes before `|| sent` so that every connected link gets the payload even
            // after one send succeeded.
            sent = sendSealed(link, SealedKind::data, payload) || sent;
        }
    }
    return sent;
}

void PeerLinks::becomeConnected(PeerLink& link, Clock::time_point now)
{
    // Discovery then follows the address that the handshake proved.
    m_discovery.rememberEndpoint(link.peer.id, link.endpoint);
    link.phase = LinkPhase::connected;
    link.lastHeard = now;
    // The first keep-alive falls due one interval after connecting.
    link.nextSend = now + m_context.timings.keepAliveInterval;
    link.announced = true;
    m_context.output.peerStateChanged(link.peer, PeerState::connected);
}

bool PeerLinks::counted(OpenStatus status)
{
    NearbyPeerStatistics& statistics = m_context.statistics;
    switch (status) {
    case OpenStatus::malformed:
        ++statistics.droppedMalformed;
        return false;
    case OpenStatus::forged:
        ++statistics.droppedForged;
        return false;
    case OpenStatus::replayed:
        ++statistics.droppedReplayed;
        return false;
    case OpenStatus::opened:
        break;
    }
    return true;
}

void PeerLinks::receivedSealed(const ControlMessage& message,
                               std::span<const std::uint8_t> datagram,
                               const asio::ip::udp::endpoint& sender, Clock::time_point now)
{
    PeerLink* const link = m_registry.find(message.sender);
    // A link still inviting or awaiting its reply has no channel and cannot open sealed datagrams.
    if (!link || !link->channel) {
        ++m_context.statistics.droppedFromStrangers;
        return;
    }
    OpenedMessage opened = link->channel->open(datagram);
    if (!counted(opened.status)) {
        return;
    }
    link->lastHeard = now;
    // Only a fresh datagram sealed under the link's keys shows where its peer now is.
    link->endpoint = sender;
    // The first authentic datagram, usually the inviter's confirmation, completes an accepting
    // link.
    if (link->phase == LinkPhase::accepting) {
        becomeConnected(*link, now);
    }
    if (opened.kind == SealedKind::goodbye) {
        // A peer that says goodbye leaves the lobby: its beacon, if any, finds it anew.
        const PeerId leaving = link->peer.id;
        m_registry.remove(leaving);
        m_discovery.forget(leaving);
    } else if (opened.kind == SealedKind::data) {
        // lastHeard and endpoint were already refreshed above; over the rate, only the hand-on to
        // the application is dropped.
        if (!spendDataAllowance(*link, m_context.timings.linkDataPerSecond, now)) {
            ++m_context.statistics.droppedOverDataRate;
            return;
        }
        m_context.output.dataReceived(std::move(opened.payload), link->peer);
    }
}

bool PeerLinks::hasLapsed(const PeerLink& link, Clock::time_point now) const
{
    if (link.phase == LinkPhase::connected) {
        // For example, with linkLostAfter at 10 s and a peer last heard at t, the link lapses
        // after t + 10 s.
        return now - link.lastHeard > m_context.timings.linkLostAfter;
    }
    return now > link.deadline;
}

void PeerLinks::keepAlive(PeerLink& link, Clock::time_point now)
{
    sendSealed(link, SealedKind::keepAlive, {});
    // nextSend moves on whether or not the send went out.
    link.nextSend = now + m_context.timings.keepAliveInterval;
}

} // namespace platform::peers
