#include "SessionRegistry.h"

#include <algorithm>

namespace platform::peers {

SessionRegistry::SessionRegistry(PeerContext& context)
    : m_context(context)
{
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

bool SessionRegistry::makeRoom()
{
    if (!isFull()) {
        return true;
    }
    const auto unanswered = std::find_if(m_links.begin(), m_links.end(), [](const PeerLink& link) {
        return link.phase == LinkPhase::inviting;
    });
    if (unanswered != m_links.end()) {
        remove(unanswered->peer.id);
    }
    return !isFull();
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
    const PeerInfo peer = found->peer;
    const bool announced = found->announced;
    m_links.erase(found);
    if (announced) {
        m_context.output.peerStateChanged(peer, PeerState::notConnected);
    }
}

SessionRegistry::Links SessionRegistry::takeAll()
{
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
