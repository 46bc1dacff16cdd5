#pragma once

// The nearby-peer layer: one local peer that advertises a service with a discovery dictionary,
// browses for others, invites them (with a time-out) or answers their invitations, and keeps
// an encrypted session of at most maximumRemotePeers links, over which it sends unreliable
// datagrams to every connected peer.
//
// Discovery is a beacon sent about once a second to a multicast group (default 239.255.86.9,
// port 48619, one hop) from the peer's own socket; a browser that hears one probes that socket
// with a challenge, and the peer is found once it has answered it there under its identity, and
// lost when its beacons stop. Beacons are not signed and anyone may send or repeat one, so a
// beacon alone makes nobody found and points an invitation nowhere: a forged source never sees
// the challenge, a replayer cannot tag the answer. The first three beacons of an advertisement
// go a quarter interval apart, so that a peer is found within a quarter interval of its start,
// and within two intervals even when some of them are lost.
// Each peer has one UDP socket of its own for the control protocol (probe and answer, invite,
// accept, decline) and the sealed datagrams (confirmation, keep-alive, goodbye, data).
//
// A peer is its identity key (PeerIdentity): its id is drawn from the key, beacons carry the
// key, and invitations, acceptances and refusals are tagged with the key two identities share,
// so only the holder of an id's key can open, answer or decline a link in that id's name. A
// link's own keys come from an X25519 exchange of fresh keys through HKDF-SHA256. A link ends
// only by its peer's sealed goodbye or its silence: no other datagram drops, replaces or
// re-points it, and datagrams that are malformed, oversized, forged or replayed are dropped and
// counted.
//
// Everything a sender can make the peer keep or do is bounded: beacons, probes and handshakes
// are worked on only within a budget per sending address, and the browsed peers are capped in
// all and per address; a browsed peer is forgotten when its beacons stop. Datagrams that do not
// read, and beacons whose id is not drawn from their key, are charged to no address's budget.
//
// Ids cost nothing to make, so the browsed table is shared out by the addresses beacons come
// from, never by ids, and it has room for more addresses than a LAN holds. When it is full, the
// beacon of a new peer takes the place of an entry of an address that holds most entries,
// picked at random among such addresses, unconfirmed and least recently heard first, provided
// its own address holds at least two fewer (shares one apart would trade places with every
// beacon); when every address holds one entry, a newcomer from a new address takes the place of
// an unconfirmed entry drawn at random. So a crowd of k addresses can never keep out, nor push
// out, a peer at a (k+1)-th address while k + 1 is at most maximumBrowsedPeers, and beyond that
// never pushes out a confirmed peer. Peers whose discovery info holds the entries browsing
// prefers (the user's own room) rank ahead of the others: such a peer takes the place of
// another's entry whenever the table holds one, the others never take theirs, and within each
// rank the rule above holds, entries counted within the rank; an address holding its cap makes
// room for such a peer out of its own other entries. A peer pushed out that had been found is
// reported lost.
//
// Peers that never complete a handshake must not hold the session's places either: each
// unconfirmed handshake holds its place from when it took it, renewing it does not start that
// again, one address holds at most two places for invitations it sent, and when the session is
// full a new invitation takes the place of the unanswered one held longest, and one the
// application chose (by inviting or accepting) that of the unconfirmed one held longest.
//
// Everything runs on the main actor's io_context, and every callback is delivered there as a
// job of its own, so a callback may call back into the peer.

#include "platform/core/MainActor.h"
#include "platform/peers/NearbyWire.h"
#include "platform/peers/PeerId.h"
#include "platform/peers/PeerIdentity.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform::peers {

struct NearbyTimings {
    std::chrono::steady_clock::duration beaconInterval = std::chrono::seconds(1);
    // A browsed peer is lost after this long without a beacon.
    std::chrono::steady_clock::duration peerLostAfter = std::chrono::seconds(4);
    // An invitation or acceptance not yet answered is sent again this often.
    std::chrono::steady_clock::duration retryInterval = std::chrono::milliseconds(250);
    std::chrono::steady_clock::duration keepAliveInterval = std::chrono::seconds(1);
    // A link is lost after this long without an authenticated datagram from its peer.
    std::chrono::steady_clock::duration linkLostAfter = std::chrono::seconds(5);
    // How often the peer looks at its timers.
    std::chrono::steady_clock::duration tickInterval = std::chrono::milliseconds(50);
    // How many datagrams of data a second each linked peer may have handed to the application,
    // with a burst of as many, past which they are dropped: several times what a co-op player
    // sends (20 state packets and some 50 voice packets a second).
    double linkDataPerSecond = 256.0;
};

struct NearbyConfiguration {
    std::string multicastGroup = "239.255.86.9";
    std::uint16_t discoveryPort = 48619;
    // The IPv4 address of the interface to bind, send beacons from and join the group on;
    // 0.0.0.0 leaves the choice to the routing table.
    std::string interfaceAddress = "0.0.0.0";
    NearbyTimings timings;
};

struct NearbyPeerStatistics {
    std::uint64_t datagramsReceived = 0;
    std::uint64_t droppedMalformed = 0;
    std::uint64_t droppedOversized = 0;
    std::uint64_t droppedForged = 0;
    std::uint64_t droppedReplayed = 0;
    std::uint64_t droppedFromStrangers = 0;
    std::uint64_t refusedOverCapacity = 0;
    // Beacons and handshakes over their sender's budget, dropped unread.
    std::uint64_t droppedOverBudget = 0;
    // Beacons of new peers while the browsed table, or its share for the sender, was full, and
    // answers from an address that held its share.
    std::uint64_t droppedOverBrowseCapacity = 0;
    // Browsed peers whose place a new peer from an address holding fewer took.
    std::uint64_t displacedFromBrowseTable = 0;
    // Authentic invitations from a peer already connected, which leave the link as it is.
    std::uint64_t ignoredWhileConnected = 0;
    // Authentic data of a linked peer beyond its rate, not handed on.
    std::uint64_t droppedOverDataRate = 0;
};

enum class InvitationReply { decline, accept };

class NearbyPeer {
public:
    // Four players: this one and three remote peers, pending handshakes counted.
    static constexpr std::size_t maximumRemotePeers = 3;
    // Browsed peers kept at once, in all and from one address: room for every address of a
    // /22 network with some to spare, a few hundred kilobytes.
    static constexpr std::size_t maximumBrowsedPeers = 2048;
    static constexpr std::size_t maximumBrowsedPeersPerAddress = 8;
    // How many times the beacon rate of one peer an address may send; probes and handshakes
    // likewise against the retry rate. The burst is twice that.
    static constexpr double budgetPeersPerAddress = 16.0;

    using PeerFoundHandler = std::function<void(const PeerInfo&, const DiscoveryInfo&)>;
    using PeerLostHandler = std::function<void(const PeerInfo&)>;
    // The reply function may be called once, at any later time; an invitation never answered
    // lapses with the inviter's time-out.
    using InvitationHandler =
        std::function<void(const PeerInfo&, std::function<void(InvitationReply)> reply)>;
    using PeerStateHandler = std::function<void(const PeerInfo&, PeerState)>;
    using DataHandler = std::function<void(std::vector<std::uint8_t>, const PeerInfo&)>;

    // Opens the peer's own socket on the configured interface, under a fresh identity; a peer
    // whose socket or identity cannot be made exists but finds, reaches and is reached by
    // nobody. The actor must outlive it.
    NearbyPeer(MainActor& actor, std::string displayName, NearbyConfiguration configuration = {});
    // Keeps an identity made earlier, so that a peer that starts over is still the same peer.
    NearbyPeer(MainActor& actor, const PeerIdentity& identity, std::string displayName,
               NearbyConfiguration configuration = {});
    // Says goodbye to every connected peer and closes the sockets.
    ~NearbyPeer();
    NearbyPeer(const NearbyPeer&) = delete;
    NearbyPeer& operator=(const NearbyPeer&) = delete;

    // The display name as given, cut to maximumDisplayNameBytes whole characters.
    const PeerInfo& self() const;
    bool isOpen() const;

    // False when the service type or a discovery entry is outside the wire's limits.
    bool startAdvertising(const std::string& serviceType, const DiscoveryInfo& discoveryInfo);
    void stopAdvertising();
    // Peers whose discovery info holds every entry of `preferred` are kept ahead of the others
    // when the browsed table is full.
    bool startBrowsing(const std::string& serviceType, const DiscoveryInfo& preferred = {});
    // Forgets every browsed peer without reporting them lost.
    void stopBrowsing();

    // Invites a browsed peer; its state goes to connecting, then to connected or, when it
    // declines, does not answer within the time-out or the session is full, to notConnected.
    void invite(const PeerId& peer, std::chrono::steady_clock::duration timeout);
    // In the order the links were made.
    std::vector<PeerInfo> connectedPeers() const;
    // To every connected peer, without acknowledgement; false when the payload is empty or
    // above maximumPayloadBytes, or nobody is connected.
    bool sendUnreliableToAll(std::span<const std::uint8_t> payload);
    // Says goodbye to every linked peer and drops every link and pending invitation.
    void disconnect();

    NearbyPeerStatistics statistics() const;
    std::size_t browsedPeerCount() const;

    void setPeerFoundHandler(PeerFoundHandler handler);
    void setPeerLostHandler(PeerLostHandler handler);
    void setInvitationHandler(InvitationHandler handler);
    void setPeerStateHandler(PeerStateHandler handler);
    void setDataHandler(DataHandler handler);

private:
    class Impl;
    std::shared_ptr<Impl> m_impl;
};

} // namespace platform::peers
