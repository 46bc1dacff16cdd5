#include "platform/peers/NearbyPeer.h"

#include "BrowseTable.h"
#include "DatagramBatch.h"
#include "KeyAgreement.h"
#include "SourceBudget.h"
#include "platform/peers/SealedChannel.h"

#include "platform/text/TextForms.h"

#include <asio/ip/multicast.hpp>
#include <asio/ip/udp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <optional>

namespace platform::peers {

namespace {

using asio::ip::udp;
using Clock = std::chrono::steady_clock;

enum class LinkPhase { inviting, awaitingReply, accepting, connected };

struct Link {
    PeerInfo peer;
    udp::endpoint endpoint;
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

// A display name without control characters, cut to whole characters within the wire's limit.
std::string fieldDisplayName(const std::string& name)
{
    std::string printable;
    for (const std::string& character : text::characters(name)) {
        if (isFieldText(character, maximumDisplayNameBytes)) {
            printable += character;
        }
    }
    const std::string_view cut = text::wholeCharactersWithin(printable, maximumDisplayNameBytes);
    return cut.empty() ? std::string("Peer") : std::string(cut);
}

double perSecond(std::chrono::steady_clock::duration interval)
{
    const double seconds = std::chrono::duration<double>(interval).count();
    return seconds > 0.0 ? 1.0 / seconds : 1000.0;
}

// How many beacons after the first of an advertisement follow it a quarter interval apart.
constexpr int quickBeacons = 2;
// What the kernel may hold of beacons not yet read.
constexpr int discoveryQueueBytes = 2 << 20;

SourceBudget budgetFor(std::chrono::steady_clock::duration interval)
{
    const double rate = NearbyPeer::budgetPeersPerAddress * perSecond(interval);
    return SourceBudget(rate, 2.0 * rate);
}

} // namespace

class NearbyPeer::Impl : public std::enable_shared_from_this<Impl> {
public:
    Impl(MainActor& actor, std::optional<PeerIdentity> identity, std::string displayName,
         NearbyConfiguration configuration)
        : m_self{identity ? identity->id() : PeerId{}, fieldDisplayName(displayName)}
        , m_identity(std::move(identity))
        , m_actor(actor)
        , m_configuration(std::move(configuration))
        , m_beaconBudget(budgetFor(m_configuration.timings.beaconInterval))
        , m_handshakeBudget(budgetFor(m_configuration.timings.retryInterval))
        , m_socket(actor.context())
        , m_discoverySocket(actor.context())
        , m_timer(actor.context())
    {
    }

    void open()
    {
        asio::error_code error;
        const asio::ip::address_v4 interfaceAddress =
            asio::ip::make_address_v4(m_configuration.interfaceAddress, error);
        m_group = asio::ip::make_address_v4(m_configuration.multicastGroup, error);
        if (error || !m_group.is_multicast() || !m_identity) {
            return;
        }
        m_socket.open(udp::v4(), error);
        m_socket.bind(udp::endpoint(interfaceAddress, 0), error);
        if (!interfaceAddress.is_unspecified()) {
            m_socket.set_option(asio::ip::multicast::outbound_interface(interfaceAddress), error);
        }
        m_socket.set_option(asio::ip::multicast::hops(1), error);
        m_socket.set_option(asio::ip::multicast::enable_loopback(true), error);
        m_socket.non_blocking(true, error);
        if (error) {
            m_socket.close(error);
            return;
        }
        m_open = true;
        receive(m_socket, m_buffer, m_sender);
        scheduleTick();
    }

    void close()
    {
        disconnect();
        // Jobs already queued may outlive the owner whose handlers they would call.
        m_onFound = nullptr;
        m_onLost = nullptr;
        m_onInvitation = nullptr;
        m_onState = nullptr;
        m_onData = nullptr;
        stopBrowsing();
        m_advertising = false;
        asio::error_code error;
        m_socket.close(error);
        m_timer.cancel();
        m_open = false;
    }

    bool startAdvertising(const std::string& serviceType, const DiscoveryInfo& discoveryInfo)
    {
        if (!m_identity) {
            return false;
        }
        const Beacon beacon{m_self.id, m_identity->publicKey(), serviceType, m_self.displayName,
                            discoveryInfo};
        std::vector<std::uint8_t> bytes = writeBeacon(beacon);
        if (bytes.empty()) {
            return false;
        }
        m_beacon = std::move(bytes);
        m_advertising = true;
        m_nextBeacon = Clock::now();
        m_quickBeaconsLeft = quickBeacons;
        sendBeaconWhenDue();
        return true;
    }

    void stopAdvertising() { m_advertising = false; }

    bool startBrowsing(const std::string& serviceType, const DiscoveryInfo& preferred)
    {
        if (!isFieldText(serviceType, maximumServiceTypeBytes) || !m_open) {
            return false;
        }
        m_browsedServiceType = serviceType;
        m_browsed.setPreferred(preferred);
        if (m_browsing) {
            return true;
        }
        asio::error_code error;
        const asio::ip::address_v4 interfaceAddress =
            asio::ip::make_address_v4(m_configuration.interfaceAddress, error);
        m_discoverySocket.open(udp::v4(), error);
        m_discoverySocket.set_option(udp::socket::reuse_address(true), error);
        // A longer queue rides out the moments a loaded machine does not run the peer, while a
        // flood keeps filling it; the system caps it at its own limit (net.core.rmem_max).
        asio::error_code ignored;
        m_discoverySocket.set_option(asio::socket_base::receive_buffer_size(discoveryQueueBytes),
                                     ignored);
        m_discoverySocket.bind(udp::endpoint(m_group, m_configuration.discoveryPort), error);
        m_discoverySocket.set_option(asio::ip::multicast::join_group(m_group, interfaceAddress),
                                     error);
        if (error) {
            m_discoverySocket.close(error);
            return false;
        }
        m_browsing = true;
        receiveBeacons();
        return true;
    }

    void stopBrowsing()
    {
        asio::error_code error;
        m_discoverySocket.close(error);
        m_browsing = false;
        m_browsed.clear();
    }

    void invite(const PeerId& peerId, Clock::duration timeout)
    {
        const BrowsedPeer* browsed = m_browsed.find(peerId);
        if (!browsed || findLink(peerId) != m_links.end()) {
            return;
        }
        if (m_links.size() >= maximumRemotePeers) {
            // Ids cost nothing, so peers that never answer must not hold the session's places:
            // the invitation unanswered longest gives way.
            const auto unanswered =
                std::find_if(m_links.begin(), m_links.end(),
                             [](const Link& each) { return each.phase == LinkPhase::inviting; });
            if (unanswered != m_links.end()) {
                removeLink(unanswered);
            }
        }
        if (m_links.size() >= maximumRemotePeers) {
            ++m_statistics.refusedOverCapacity;
            announceState(browsed->info, PeerState::notConnected);
            return;
        }
        std::optional<PeerKeyPair> key = PeerKeyPair::generate();
        const std::optional<SymmetricKey> handshakeKey =
            m_identity->keyPair().handshakeKey(browsed->identityKey);
        if (!key || !handshakeKey) {
            announceState(browsed->info, PeerState::notConnected);
            return;
        }
        Link link;
        link.peer = browsed->info;
        link.endpoint = browsed->endpoint;
        link.remoteIdentity = browsed->identityKey;
        link.handshakeKey = *handshakeKey;
        link.phase = LinkPhase::inviting;
        link.invitationNumber = ++m_lastInvitationNumber;
        link.ownKey = std::move(key);
        link.deadline = Clock::now() + timeout;
        link.nextSend = Clock::now();
        link.announced = true;
        m_links.push_back(std::move(link));
        announceState(browsed->info, PeerState::connecting);
        sendHandshake(m_links.back(), ControlKind::invitation);
    }

    std::vector<PeerInfo> connectedPeers() const
    {
        std::vector<PeerInfo> peers;
        for (const Link& link : m_links) {
            if (link.phase == LinkPhase::connected) {
                peers.push_back(link.peer);
            }
        }
        return peers;
    }

    bool sendUnreliableToAll(std::span<const std::uint8_t> payload)
    {
        if (payload.empty() || payload.size() > maximumPayloadBytes) {
            return false;
        }
        bool sent = false;
        for (Link& link : m_links) {
            if (link.phase == LinkPhase::connected) {
                sent = sendSealed(link, SealedKind::data, payload) || sent;
            }
        }
        return sent;
    }

    void disconnect()
    {
        std::vector<Link> links = std::move(m_links);
        m_links.clear();
        for (Link& link : links) {
            if (link.channel) {
                sendSealed(link, SealedKind::goodbye, {});
            } else if (link.phase == LinkPhase::awaitingReply) {
                sendRefusal(link.peer.id, link.endpoint, link.invitationNumber, link.handshakeKey);
            }
            if (link.announced) {
                announceState(link.peer, PeerState::notConnected);
            }
        }
    }

    NearbyPeerStatistics m_statistics;
    PeerFoundHandler m_onFound;
    PeerLostHandler m_onLost;
    InvitationHandler m_onInvitation;
    PeerStateHandler m_onState;
    DataHandler m_onData;
    PeerInfo m_self;
    std::optional<PeerIdentity> m_identity;
    bool m_open = false;

    std::size_t browsedPeerCount() const { return m_browsed.size(); }

private:
    using Buffer = std::array<std::uint8_t, maximumDatagramBytes + 1>;

    std::vector<Link>::iterator findLink(const PeerId& peerId)
    {
        return std::find_if(m_links.begin(), m_links.end(),
                            [&](const Link& link) { return link.peer.id == peerId; });
    }

    // Every callback is a job of its own on the actor, dropped once the peer is gone.
    void deliver(std::function<void(Impl&)> job)
    {
        m_actor.post([weak = weak_from_this(), job = std::move(job)] {
            if (const std::shared_ptr<Impl> self = weak.lock()) {
                job(*self);
            }
        });
    }

    void announceState(const PeerInfo& peer, PeerState state)
    {
        deliver([peer, state](Impl& self) {
            if (self.m_onState) {
                self.m_onState(peer, state);
            }
        });
    }

    void send(std::span<const std::uint8_t> datagram, const udp::endpoint& to)
    {
        if (datagram.empty() || !m_open) {
            return;
        }
        // Unreliable by design: a full send buffer or an unreachable peer loses the datagram.
        asio::error_code error;
        m_socket.send_to(asio::buffer(datagram.data(), datagram.size()), to, 0, error);
    }

    // Writes a handshake message with its tag under the key shared with the recipient.
    void sendTagged(const ControlMessage& message, const SymmetricKey& handshakeKey,
                    const udp::endpoint& to)
    {
        std::vector<std::uint8_t> datagram = writeControl(message);
        if (datagram.empty()) {
            return;
        }
        const HandshakeTag tag = handshakeTag(handshakeKey, handshakeTagCoverage(datagram));
        std::copy(tag.begin(), tag.end(), datagram.end() - handshakeTagBytes);
        send(datagram, to);
    }

    void sendHandshake(Link& link, ControlKind kind)
    {
        ControlMessage message{kind,
                               m_self.id,
                               link.peer.id,
                               link.invitationNumber,
                               link.ownKey->publicKey(),
                               m_identity->publicKey(),
                               m_self.displayName,
                               {},
                               {}};
        sendTagged(message, link.handshakeKey, link.endpoint);
        link.nextSend = Clock::now() + m_configuration.timings.retryInterval;
    }

    void sendRefusal(const PeerId& to, const udp::endpoint& endpoint, std::uint64_t number,
                     const SymmetricKey& handshakeKey)
    {
        const ControlMessage message{
            ControlKind::refusal, m_self.id, to, number, {}, {}, {}, {}, {}};
        sendTagged(message, handshakeKey, endpoint);
    }

    // Whether a handshake message is what the holder of `identityKey` wrote to this peer.
    static bool isTaggedWith(const SymmetricKey& handshakeKey, const ControlMessage& message,
                             std::span<const std::uint8_t> datagram)
    {
        return handshakeTagMatches(handshakeKey, handshakeTagCoverage(datagram),
                                   message.handshakeTag);
    }

    bool sendSealed(Link& link, SealedKind kind, std::span<const std::uint8_t> payload)
    {
        if (!link.channel) {
            return false;
        }
        const std::vector<std::uint8_t> datagram = link.channel->seal(kind, payload);
        send(datagram, link.endpoint);
        return !datagram.empty();
    }

    void removeLink(std::vector<Link>::iterator link)
    {
        const PeerInfo peer = link->peer;
        const bool announced = link->announced;
        m_links.erase(link);
        if (announced) {
            announceState(peer, PeerState::notConnected);
        }
    }

    template <class Socket> void receive(Socket& socket, Buffer& buffer, udp::endpoint& sender)
    {
        socket.async_receive_from(
            asio::buffer(buffer), sender,
            [self = shared_from_this(), &socket, &buffer, &sender](asio::error_code error,
                                                                   std::size_t length) {
                if (error == asio::error::operation_aborted || !socket.is_open()) {
                    return;
                }
                if (!error) {
                    self->received(std::span<const std::uint8_t>(buffer.data(), length), sender,
                                   false);
                }
                self->receive(socket, buffer, sender);
            });
    }

    // Beacons are read many at a time: a flood from one process must not keep the queue full,
    // or an honest peer's beacon finds no room in it.
    void receiveBeacons()
    {
        m_discoverySocket.async_wait(
            udp::socket::wait_read, [self = shared_from_this()](asio::error_code error) {
                if (error == asio::error::operation_aborted || !self->m_discoverySocket.is_open()) {
                    return;
                }
                if (!error) {
                    self->readWaitingBeacons();
                }
                self->receiveBeacons();
            });
    }

    void readWaitingBeacons()
    {
        // A bounded number a turn, so that the timers and the peer's own socket get theirs.
        constexpr int batchesPerTurn = 16;
        for (int batch = 0; batch < batchesPerTurn; ++batch) {
            const std::size_t count = m_beaconBatch.receive(m_discoverySocket.native_handle());
            for (std::size_t index = 0; index < count; ++index) {
                received(m_beaconBatch.datagram(index), m_beaconBatch.sender(index), true);
            }
            if (count < DatagramBatch::capacity) {
                return;
            }
        }
    }

    void received(std::span<const std::uint8_t> datagram, const udp::endpoint& sender,
                  bool isDiscovery)
    {
        ++m_statistics.datagramsReceived;
        if (datagram.size() > maximumDatagramBytes) {
            ++m_statistics.droppedOversized;
            return;
        }
        const Clock::time_point now = Clock::now();
        const std::uint32_t address =
            sender.address().is_v4() ? sender.address().to_v4().to_uint() : 0;
        if (isDiscovery) {
            if (!m_beaconBudget.spend(address, now)) {
                ++m_statistics.droppedOverBudget;
                return;
            }
            receivedBeacon(datagram, sender, now);
            return;
        }
        // Handshakes cost a key agreement each; sealed datagrams are cheap to refuse.
        constexpr std::size_t kindOffset = 5;
        if (datagram.size() > kindOffset &&
            datagram[kindOffset] != static_cast<std::uint8_t>(ControlKind::sealed) &&
            !m_handshakeBudget.spend(address, now)) {
            ++m_statistics.droppedOverBudget;
            return;
        }
        const std::optional<ControlMessage> message = readControl(datagram);
        if (!message || message->recipient != m_self.id) {
            ++m_statistics.droppedMalformed;
            return;
        }
        switch (message->kind) {
        case ControlKind::invitation:
            receivedInvitation(*message, datagram, sender);
            break;
        case ControlKind::acceptance:
            receivedAcceptance(*message, datagram);
            break;
        case ControlKind::refusal:
            receivedRefusal(*message, datagram);
            break;
        case ControlKind::sealed:
            receivedSealed(*message, datagram, sender);
            break;
        }
    }

    void receivedBeacon(std::span<const std::uint8_t> datagram, const udp::endpoint& sender,
                        Clock::time_point now)
    {
        const std::optional<Beacon> beacon = readBeacon(datagram);
        if (!beacon) {
            ++m_statistics.droppedMalformed;
            return;
        }
        if (beacon->peerId == m_self.id || beacon->serviceType != m_browsedServiceType) {
            return;
        }
        if (peerIdOfKey(beacon->identityKey) != beacon->peerId) {
            ++m_statistics.droppedForged;
            return;
        }
        const PeerInfo info{beacon->peerId, beacon->displayName};
        BrowsedPeer* const browsed = m_browsed.find(beacon->peerId);
        if (!browsed) {
            BrowseTable::Admission admission = m_browsed.admit(
                {info, beacon->identityKey, sender, beacon->discoveryInfo, now, false});
            if (!admission.admitted) {
                ++m_statistics.droppedOverBrowseCapacity;
            } else if (admission.displaced) {
                ++m_statistics.displacedFromBrowseTable;
                if (admission.displaced->announced) {
                    announceLost(admission.displaced->info);
                }
            }
            return;
        }
        if (browsed->endpoint != sender) {
            // Beacons are not signed, so anyone may repeat a peer's beacon from elsewhere: the
            // peer moves only once it has gone quiet where it was, or by a handshake it tagged.
            if (now - browsed->lastSeen <= m_configuration.timings.peerLostAfter) {
                ++m_statistics.droppedFromStrangers;
                return;
            }
            browsed->endpoint = sender;
        }
        const bool changed = !browsed->announced || browsed->info != info ||
                             browsed->discoveryInfo != beacon->discoveryInfo;
        browsed->announced = true;
        browsed->info = info;
        browsed->discoveryInfo = beacon->discoveryInfo;
        browsed->lastSeen = now;
        if (changed) {
            announceFound(info, beacon->discoveryInfo);
        }
    }

    void announceFound(const PeerInfo& info, const DiscoveryInfo& discoveryInfo)
    {
        deliver([info, discoveryInfo](Impl& self) {
            if (self.m_onFound) {
                self.m_onFound(info, discoveryInfo);
            }
        });
    }

    void announceLost(const PeerInfo& peer)
    {
        deliver([peer](Impl& self) {
            if (self.m_onLost) {
                self.m_onLost(peer);
            }
        });
    }

    // A completed handshake shows where the peer really is.
    void rememberEndpoint(const PeerId& peerId, const udp::endpoint& endpoint)
    {
        if (BrowsedPeer* const browsed = m_browsed.find(peerId)) {
            browsed->endpoint = endpoint;
        }
    }

    void receivedInvitation(const ControlMessage& message, std::span<const std::uint8_t> datagram,
                            const udp::endpoint& sender)
    {
        std::optional<SymmetricKey> handshakeKey;
        if (peerIdOfKey(message.identityKey) == message.sender) {
            handshakeKey = m_identity->keyPair().handshakeKey(message.identityKey);
        }
        if (!handshakeKey || !isTaggedWith(*handshakeKey, message, datagram)) {
            ++m_statistics.droppedForged;
            return;
        }
        auto link = findLink(message.sender);
        if (link != m_links.end()) {
            if (link->phase == LinkPhase::connected) {
                // Even an authentic invitation may be a replay: a connected link ends only by a
                // goodbye sealed under its own keys or by its peer's silence.
                ++m_statistics.ignoredWhileConnected;
                return;
            }
            if (link->invitationNumber == message.number && link->phase != LinkPhase::inviting) {
                // A retransmission: our acceptance may have been lost.
                if (link->phase == LinkPhase::accepting) {
                    sendHandshake(*link, ControlKind::acceptance);
                }
                return;
            }
            if (link->phase == LinkPhase::inviting && m_self.id < message.sender) {
                // Both invited at once: the lower id's invitation goes on, the other waits.
                return;
            }
            if (link->channel) {
                // A handshake not yet confirmed starts over.
                removeLink(link);
                link = m_links.end();
            }
        }
        if (link == m_links.end() && m_links.size() >= maximumRemotePeers) {
            // A peer that proved who it is goes before one of ours that never answered.
            const auto unanswered =
                std::find_if(m_links.begin(), m_links.end(),
                             [](const Link& each) { return each.phase == LinkPhase::inviting; });
            if (unanswered != m_links.end()) {
                removeLink(unanswered);
                // The erase moved the end: the old one no longer says "no link yet".
                link = m_links.end();
            }
        }
        if (link == m_links.end() && m_links.size() >= maximumRemotePeers) {
            ++m_statistics.refusedOverCapacity;
            sendRefusal(message.sender, sender, message.number, *handshakeKey);
            return;
        }
        if (link == m_links.end()) {
            m_links.push_back(Link{});
            link = std::prev(m_links.end());
        }
        link->peer = {message.sender, message.displayName};
        link->endpoint = sender;
        link->phase = LinkPhase::awaitingReply;
        link->invitationNumber = message.number;
        link->remoteIdentity = message.identityKey;
        link->handshakeKey = *handshakeKey;
        link->ownKey.reset();
        link->deadline = Clock::now() + m_configuration.timings.linkLostAfter * 2;
        const PublicKey remoteKey = message.publicKey;
        const PeerInfo peer = link->peer;
        const std::uint64_t number = message.number;
        deliver([peer, number, remoteKey](Impl& self) {
            auto reply = [weak = self.weak_from_this(), peer, number,
                          remoteKey](InvitationReply answer) {
                if (const std::shared_ptr<Impl> strong = weak.lock()) {
                    strong->answer(peer, number, remoteKey, answer);
                }
            };
            if (self.m_onInvitation) {
                self.m_onInvitation(peer, reply);
            } else {
                reply(InvitationReply::decline);
            }
        });
    }

    void answer(const PeerInfo& peer, std::uint64_t number, const PublicKey& remoteKey,
                InvitationReply reply)
    {
        const auto link = findLink(peer.id);
        if (link == m_links.end() || link->phase != LinkPhase::awaitingReply ||
            link->invitationNumber != number) {
            return;
        }
        std::optional<PeerKeyPair> key =
            reply == InvitationReply::accept ? PeerKeyPair::generate() : std::nullopt;
        std::optional<LinkKeys> keys;
        if (key) {
            keys = key->agree(remoteKey, HandshakeRole::invitee, m_self.id, peer.id);
        }
        if (!keys) {
            sendRefusal(peer.id, link->endpoint, number, link->handshakeKey);
            removeLink(link);
            return;
        }
        link->ownKey = std::move(key);
        link->channel.emplace(m_self.id, peer.id, keys->sendKey, keys->receiveKey);
        link->phase = LinkPhase::accepting;
        link->lastHeard = Clock::now();
        link->deadline = Clock::now() + m_configuration.timings.linkLostAfter;
        if (!link->announced) {
            link->announced = true;
            announceState(peer, PeerState::connecting);
        }
        sendHandshake(*link, ControlKind::acceptance);
    }

    void receivedAcceptance(const ControlMessage& message, std::span<const std::uint8_t> datagram)
    {
        const auto link = findLink(message.sender);
        if (link == m_links.end() ||
            (link->phase != LinkPhase::inviting && link->phase != LinkPhase::connected) ||
            link->invitationNumber != message.number) {
            ++m_statistics.droppedFromStrangers;
            return;
        }
        if (message.identityKey != link->remoteIdentity ||
            !isTaggedWith(link->handshakeKey, message, datagram)) {
            ++m_statistics.droppedForged;
            return;
        }
        if (link->phase == LinkPhase::connected) {
            // Our confirmation was lost: the peer still waits for it.
            sendSealed(*link, SealedKind::confirmation, {});
            return;
        }
        const std::optional<LinkKeys> keys = link->ownKey->agree(
            message.publicKey, HandshakeRole::inviter, m_self.id, message.sender);
        if (!keys) {
            ++m_statistics.droppedForged;
            removeLink(link);
            return;
        }
        link->peer.displayName = message.displayName;
        link->channel.emplace(m_self.id, message.sender, keys->sendKey, keys->receiveKey);
        becomeConnected(*link);
        sendSealed(*link, SealedKind::confirmation, {});
    }

    void receivedRefusal(const ControlMessage& message, std::span<const std::uint8_t> datagram)
    {
        const auto link = findLink(message.sender);
        if (link == m_links.end() || link->phase != LinkPhase::inviting ||
            link->invitationNumber != message.number) {
            ++m_statistics.droppedFromStrangers;
            return;
        }
        if (!isTaggedWith(link->handshakeKey, message, datagram)) {
            ++m_statistics.droppedForged;
            return;
        }
        removeLink(link);
    }

    void receivedSealed(const ControlMessage& message, std::span<const std::uint8_t> datagram,
                        const udp::endpoint& sender)
    {
        const auto link = findLink(message.sender);
        if (link == m_links.end() || !link->channel) {
            ++m_statistics.droppedFromStrangers;
            return;
        }
        OpenedMessage opened = link->channel->open(datagram);
        switch (opened.status) {
        case OpenStatus::malformed:
            ++m_statistics.droppedMalformed;
            return;
        case OpenStatus::forged:
            ++m_statistics.droppedForged;
            return;
        case OpenStatus::replayed:
            ++m_statistics.droppedReplayed;
            return;
        case OpenStatus::opened:
            break;
        }
        link->lastHeard = Clock::now();
        // Only a fresh datagram sealed under the link's keys shows where its peer now is.
        link->endpoint = sender;
        if (link->phase == LinkPhase::accepting) {
            becomeConnected(*link);
        }
        if (opened.kind == SealedKind::goodbye) {
            // A peer that says goodbye leaves the lobby: its beacon, if any, finds it anew.
            const PeerId leaving = link->peer.id;
            removeLink(link);
            forgetBrowsed(leaving);
        } else if (opened.kind == SealedKind::data) {
            deliver([payload = std::move(opened.payload), peer = link->peer](Impl& self) mutable {
                if (self.m_onData) {
                    self.m_onData(std::move(payload), peer);
                }
            });
        }
    }

    void becomeConnected(Link& link)
    {
        rememberEndpoint(link.peer.id, link.endpoint);
        link.phase = LinkPhase::connected;
        link.lastHeard = Clock::now();
        link.nextSend = Clock::now() + m_configuration.timings.keepAliveInterval;
        link.announced = true;
        announceState(link.peer, PeerState::connected);
    }

    void forgetBrowsed(const PeerId& peerId)
    {
        const std::optional<BrowsedPeer> browsed = m_browsed.remove(peerId);
        if (browsed && browsed->announced) {
            announceLost(browsed->info);
        }
    }

    void scheduleTick()
    {
        m_timer.expires_after(m_configuration.timings.tickInterval);
        m_timer.async_wait([weak = weak_from_this()](asio::error_code error) {
            const std::shared_ptr<Impl> self = weak.lock();
            if (error || !self || !self->m_open) {
                return;
            }
            self->tick();
            self->scheduleTick();
        });
    }

    void tick()
    {
        sendBeaconWhenDue();
        const Clock::time_point now = Clock::now();
        for (const BrowsedPeer& browsed :
             m_browsed.removeHeardBefore(now - m_configuration.timings.peerLostAfter)) {
            if (!browsed.announced) {
                continue;
            }
            const PeerInfo& peer = browsed.info;
            // Nobody is left to answer an invitation to a peer that stopped beaconing.
            const auto link = findLink(peer.id);
            if (link != m_links.end() && link->phase == LinkPhase::inviting) {
                removeLink(link);
            }
            announceLost(peer);
        }
        for (auto link = m_links.begin(); link != m_links.end();) {
            const bool lapsed = link->phase == LinkPhase::connected
                                    ? now - link->lastHeard > m_configuration.timings.linkLostAfter
                                    : now > link->deadline;
            if (lapsed) {
                const auto index = link - m_links.begin();
                removeLink(link);
                link = m_links.begin() + index;
                continue;
            }
            if (now >= link->nextSend) {
                if (link->phase == LinkPhase::inviting) {
                    sendHandshake(*link, ControlKind::invitation);
                } else if (link->phase == LinkPhase::accepting) {
                    sendHandshake(*link, ControlKind::acceptance);
                } else if (link->phase == LinkPhase::connected) {
                    sendSealed(*link, SealedKind::keepAlive, {});
                    link->nextSend = now + m_configuration.timings.keepAliveInterval;
                }
            }
            ++link;
        }
    }

    void sendBeaconWhenDue()
    {
        if (!m_advertising || Clock::now() < m_nextBeacon) {
            return;
        }
        send(m_beacon, udp::endpoint(m_group, m_configuration.discoveryPort));
        // The first beacons come closer together: a peer is found on its second, and one lost
        // to a full queue or a lossy network must not hold it back a whole interval.
        const bool quick = m_quickBeaconsLeft > 0;
        m_quickBeaconsLeft -= quick ? 1 : 0;
        m_nextBeacon = Clock::now() + (quick ? m_configuration.timings.beaconInterval / 4
                                             : m_configuration.timings.beaconInterval);
    }

    MainActor& m_actor;
    NearbyConfiguration m_configuration;
    SourceBudget m_beaconBudget;
    SourceBudget m_handshakeBudget;
    asio::ip::address_v4 m_group;
    udp::socket m_socket;
    udp::socket m_discoverySocket;
    asio::steady_timer m_timer;
    Buffer m_buffer{};
    DatagramBatch m_beaconBatch;
    udp::endpoint m_sender;

    bool m_advertising = false;
    std::vector<std::uint8_t> m_beacon;
    Clock::time_point m_nextBeacon;
    int m_quickBeaconsLeft = 0;
    bool m_browsing = false;
    std::string m_browsedServiceType;
    BrowseTable m_browsed{NearbyPeer::maximumBrowsedPeers,
                          NearbyPeer::maximumBrowsedPeersPerAddress};
    std::vector<Link> m_links;
    std::uint64_t m_lastInvitationNumber = 0;
};

NearbyPeer::NearbyPeer(MainActor& actor, std::string displayName, NearbyConfiguration configuration)
    : m_impl(std::make_shared<Impl>(actor, PeerIdentity::generate(), std::move(displayName),
                                    std::move(configuration)))
{
    m_impl->open();
}

NearbyPeer::NearbyPeer(MainActor& actor, const PeerIdentity& identity, std::string displayName,
                       NearbyConfiguration configuration)
    : m_impl(
          std::make_shared<Impl>(actor, identity, std::move(displayName), std::move(configuration)))
{
    m_impl->open();
}

NearbyPeer::~NearbyPeer()
{
    m_impl->close();
}

const PeerInfo& NearbyPeer::self() const
{
    return m_impl->m_self;
}

bool NearbyPeer::isOpen() const
{
    return m_impl->m_open;
}

bool NearbyPeer::startAdvertising(const std::string& serviceType,
                                  const DiscoveryInfo& discoveryInfo)
{
    return m_impl->startAdvertising(serviceType, discoveryInfo);
}

void NearbyPeer::stopAdvertising()
{
    m_impl->stopAdvertising();
}

bool NearbyPeer::startBrowsing(const std::string& serviceType, const DiscoveryInfo& preferred)
{
    return m_impl->startBrowsing(serviceType, preferred);
}

void NearbyPeer::stopBrowsing()
{
    m_impl->stopBrowsing();
}

void NearbyPeer::invite(const PeerId& peer, std::chrono::steady_clock::duration timeout)
{
    m_impl->invite(peer, timeout);
}

std::vector<PeerInfo> NearbyPeer::connectedPeers() const
{
    return m_impl->connectedPeers();
}

bool NearbyPeer::sendUnreliableToAll(std::span<const std::uint8_t> payload)
{
    return m_impl->sendUnreliableToAll(payload);
}

void NearbyPeer::disconnect()
{
    m_impl->disconnect();
}

NearbyPeerStatistics NearbyPeer::statistics() const
{
    return m_impl->m_statistics;
}

std::size_t NearbyPeer::browsedPeerCount() const
{
    return m_impl->browsedPeerCount();
}

void NearbyPeer::setPeerFoundHandler(PeerFoundHandler handler)
{
    m_impl->m_onFound = std::move(handler);
}

void NearbyPeer::setPeerLostHandler(PeerLostHandler handler)
{
    m_impl->m_onLost = std::move(handler);
}

void NearbyPeer::setInvitationHandler(InvitationHandler handler)
{
    m_impl->m_onInvitation = std::move(handler);
}

void NearbyPeer::setPeerStateHandler(PeerStateHandler handler)
{
    m_impl->m_onState = std::move(handler);
}

void NearbyPeer::setDataHandler(DataHandler handler)
{
    m_impl->m_onData = std::move(handler);
}

} // namespace platform::peers
