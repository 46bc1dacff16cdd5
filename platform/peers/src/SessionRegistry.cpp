/*
 * Keeps the session's links in one vector and picks which handshake gives way when a new one needs
 * a place. makeRoom is called before add. Both makeRoom and remove can tell the output that an
 * announced peer is no longer connected.
 */
#include "SessionRegistry.h"

#include <algorithm>

namespace platform::peers {

SessionRegistry::SessionRegistry(PeerContext& context)
    : m_context(context)
{
    // With this capacity reserved, add does not reallocate while the count stays within the
    // maximum, so the reference add returns stays valid until a link is removed.
    m_links.reserve(NearbyPeer::maximumRemotePeers);
}

PeerLink* SessionRegistry::find(const PeerId& peerId)
{
    const auto found = std::find_if(m_links.begin(), m_links.end(),
                                    [&](const PeerLink& link) { return link.peer.id == peerId; });
    return found == m_links.end() ? nullptr : &*found;
}

bool SessionRegistry::isFull() const
{
    return m_links.size() >= NearbyPeer::maximumRemotePeers;
}

SessionRegistry::Place SessionRegistry::makeRoom(const asio::ip::address& address, bool inbound)
{
    const auto unconfirmed = [](const PeerLink& link) {
        return link.phase != LinkPhase::connected;
    };
    // Unconfirmed handshakes the remote started, meaning any phase except inviting, that come from
    // this address.
    const auto invitedFrom = [&](const PeerLink& link) {
        return unconfirmed(link) && link.phase != LinkPhase::inviting &&
               link.endpoint.address() == address;
    };
    const auto longestHeld = [&](const auto& qualifies) {
        auto oldest = m_links.end();
        for (auto link = m_links.begin(); link != m_links.end(); ++link) {
            if (qualifies(*link) && (oldest == m_links.end() || link->since < oldest->since)) {
                oldest = link;
            }
        }
        return oldest;
    };
    // When the address already holds its share, its own oldest handshake is replaced and its since
    // is handed on, so the newcomer continues that hold instead of starting a fresh one.
    if (inbound &&
        static_cast<std::size_t>(std::count_if(m_links.begin(), m_links.end(), invitedFrom)) >=
            maximumUnconfirmedPerAddress) {
        const auto own = longestHeld(invitedFrom);
        const Clock::time_point since = own->since;
        remove(own->peer.id);
        return {true, since};
    }
    if (!isFull()) {
        return {true, std::nullopt};
    }
    // An invitation the application has not answered gives way first. A handshake the
    // application chose, by inviting or accepting, gives way only to another it chose.
    auto oldest =
        longestHeld([](const PeerLink& link) { return link.phase == LinkPhase::awaitingReply; });
    // Only a handshake that is not inbound may also push out unconfirmed handshakes other than
    // unanswered invitations.
    if (oldest == m_links.end() && !inbound) {
        oldest = longestHeld(unconfirmed);
    }
    // Nothing can give way, so no place is granted.
    if (oldest == m_links.end()) {
        return {};
    }
    remove(oldest->peer.id);
    return {true, std::nullopt};
}

PeerLink& SessionRegistry::add(PeerLink link)
{
    m_links.push_back(std::move(link));
    return m_links.back();
}

void SessionRegistry::remove(const PeerId& peerId)
{
    const auto found = std::find_if(m_links.begin(), m_links.end(),
                                    [&](const PeerLink& link) { return link.peer.id == peerId; });
    if (found == m_links.end()) {
        return;
    }
    // Copied before erase, because the element is gone afterwards and the output still needs it.
    const PeerInfo peer = found->peer;
    const bool announced = found->announced;
    m_links.erase(found);
    if (announced) {
        m_context.output.peerStateChanged(peer, PeerState::notConnected);
    }
}

SessionRegistry::Links SessionRegistry::takeAll()
{
    // The moved-from vector is cleared, so the registry is certain to be empty afterwards.
    Links links = std::move(m_links);
    m_links.clear();
    return links;
}

std::vector<PeerInfo> SessionRegistry::connectedPeers() const
{
    std::vector<PeerInfo> peers;
    for (const PeerLink& link : m_links) {
        if (link.phase == LinkPhase::connected) {
            peers.push_back(link.peer);
        }
    }
    return peers;
}

} // namespace platform::peers
