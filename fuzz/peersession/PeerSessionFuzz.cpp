// Drives one nearby peer through whole sessions with remote peers the fuzzer plays, each with
// its own identity and fresh link keys (RemotePeerCrypto.h), over real sockets in a private network
// namespace: beacons, invitations both ways, acceptances, refusals, sealed datagrams under the
// agreed keys, and any of them replayed, altered, truncated or sent from another socket; the
// local peer invites, answers, sends, disconnects and lets its timers run out. After every step:
// no more links than the session allows, no link to a peer that never completed a handshake,
// every datagram the peer sends well formed, tagged and sealed under keys its remote agreed,
// only data the remote really sealed delivered and each at most once, and after a silence
// longer than every time-out no link and no browsed peer left.
//
// The input is a byte of options, then steps: a byte naming the step, then its arguments.

#include "FuzzInput.h"
#include "PrivateNetworkNamespace.h"
#include "RemotePeerCrypto.h"
#include "SmallQuarantine.h"

#include "platform/core/MainActor.h"
#include "platform/peers/NearbyPeer.h"
#include "platform/peers/PeerIdentity.h"

#include <asio/io_context.hpp>
#include <asio/ip/multicast.hpp>
#include <asio/ip/udp.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace platform::peers;
using namespace platform::peers::testing;
using asio::ip::udp;

constexpr std::size_t remoteCount = 5;
constexpr std::size_t maximumSteps = 64;
constexpr std::size_t maximumWaits = 2;
constexpr std::size_t historyLength = 32;
constexpr std::uint16_t discoveryPort = 48619;
const std::string serviceType = "tw-fuzz-peers";
const std::string groupAddress = "239.255.86.9";
const std::string loopback = "127.0.0.1";
// The time-outs of a hasty run, and a silence that outlasts every one of them (a handshake
// waiting for its answer lapses after twice the link's).
constexpr auto hastyTimeout = 2ms;
constexpr auto silenceBeyondTimeouts = 7ms;
// Long enough for a loopback datagram on a loaded machine, never reached otherwise.
constexpr auto deliveryLimit = 5s;

const std::array<std::string, 4> displayNames = {
    "Ada", "The fuzzer's remote player with a long name", "Bea \xc3\xa9t\xc3\xa9", "x"};

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "peersession: %s\n", what);
        std::abort();
    }
}

struct Invitation {
    std::uint64_t number = 0;
    std::shared_ptr<KeyPair> linkKey;
};

// What one remote peer knows within a run.
struct RemoteRun {
    std::optional<ControlMessage> localInvitation;
    std::vector<Invitation> ownInvitations;
    std::vector<Channel> channels;
    // Whether it ever sent what completes a handshake: an acceptance with agreed keys, or a
    // datagram sealed under them.
    bool completedHandshake = false;
    std::vector<std::vector<std::uint8_t>> sealedPayloads;
    std::size_t delivered = 0;
    std::vector<std::vector<std::uint8_t>> receivedData;
    std::uint32_t keysMade = 0;
};

struct Remote {
    KeyPair identity;
    PeerId id{};
    std::string name;
    Key handshakeKey{};
    std::unique_ptr<udp::socket> socket;
    RemoteRun run;
};

struct Sent {
    std::size_t remote = 0;
    std::vector<std::uint8_t> bytes;
};

class Harness {
public:
    bool start()
    {
        if (const std::optional<std::string> reason =
                platform::peers::testing::enterPrivateNetworkNamespace()) {
            std::fprintf(stderr, "peersession: no private network namespace: %s\n",
                         reason->c_str());
            return false;
        }
        m_identity = PeerIdentity::generate();
        if (!m_identity) {
            return false;
        }
        const auto group = asio::ip::make_address_v4(groupAddress);
        const auto interfaceAddress = asio::ip::make_address_v4(loopback);
        m_listener = std::make_unique<udp::socket>(m_context, udp::v4());
        m_listener->set_option(udp::socket::reuse_address(true));
        m_listener->bind(udp::endpoint(group, discoveryPort));
        m_listener->set_option(asio::ip::multicast::join_group(group, interfaceAddress));
        m_listener->non_blocking(true);
        for (std::size_t index = 0; index < remoteCount; ++index) {
            Key privateBytes{};
            privateBytes.fill(static_cast<std::uint8_t>(0x41 + index));
            Remote remote{keyPairFrom(privateBytes), {}, displayNames[index % 4], {}, {}, {}};
            remote.id = peerIdOfKey(remote.identity.publicKey);
            const std::optional<Key> handshakeKey =
                handshakeKeyOf(remote.identity, m_identity->publicKey());
            check(handshakeKey.has_value(), "no handshake key with a sound identity");
            remote.handshakeKey = *handshakeKey;
            remote.socket = openSocket();
            m_remotes.push_back(std::move(remote));
        }
        m_stranger = openSocket();
        return true;
    }

    void run(FuzzInput& input);

private:
    std::unique_ptr<udp::socket> openSocket()
    {
        auto socket = std::make_unique<udp::socket>(m_context, udp::v4());
        socket->bind(udp::endpoint(asio::ip::make_address_v4(loopback), 0));
        socket->set_option(
            asio::ip::multicast::outbound_interface(asio::ip::make_address_v4(loopback)));
        socket->non_blocking(true);
        return socket;
    }

    // Everything a socket holds, each datagram to `handle`.
    template <typename Handler> static void drain(udp::socket& socket, Handler&& handle)
    {
        std::array<std::uint8_t, 2048> buffer{};
        for (;;) {
            udp::endpoint sender;
            asio::error_code error;
            const std::size_t length = socket.receive_from(asio::buffer(buffer), sender, 0, error);
            if (error) {
                return;
            }
            handle(std::span<const std::uint8_t>(buffer.data(), length), sender);
        }
    }

    void drainAll()
    {
        const auto handle = [this](std::span<const std::uint8_t> datagram, const udp::endpoint&) {
            fromLocal(datagram);
        };
        for (Remote& remote : m_remotes) {
            drain(*remote.socket, handle);
        }
        drain(*m_stranger, handle);
    }

    // Sends and waits until the local peer has taken the datagram and run what it queued.
    void sendToLocal(udp::socket& socket, std::span<const std::uint8_t> datagram,
                     const udp::endpoint& to)
    {
        const std::uint64_t before = m_local->statistics().datagramsReceived;
        asio::error_code error;
        socket.send_to(asio::buffer(datagram.data(), datagram.size()), to, 0, error);
        if (error) {
            return;
        }
        const bool taken = m_actor.runUntil(
            [&] { return m_local->statistics().datagramsReceived > before; }, deliveryLimit);
        m_allTaken = m_allTaken && taken;
        settle();
    }

    void settle()
    {
        m_actor.runUntilIdle();
        drainAll();
        m_actor.runUntilIdle();
    }

    void remember(std::size_t remote, std::span<const std::uint8_t> datagram)
    {
        if (m_history.size() == historyLength) {
            m_history.erase(m_history.begin());
        }
        m_history.push_back({remote, {datagram.begin(), datagram.end()}});
    }

    void sendFromRemote(std::size_t remote, std::span<const std::uint8_t> datagram)
    {
        remember(remote, datagram);
        sendToLocal(*m_remotes[remote].socket, datagram, m_localEndpoint);
    }

    std::shared_ptr<KeyPair> freshLinkKey(std::size_t remote)
    {
        Key privateBytes{};
        privateBytes.fill(static_cast<std::uint8_t>(0x61 + remote));
        const std::uint32_t made = m_remotes[remote].run.keysMade++;
        for (std::size_t index = 0; index < 4; ++index) {
            privateBytes[index] = static_cast<std::uint8_t>(made >> (8 * index));
        }
        return std::make_shared<KeyPair>(keyPairFrom(privateBytes));
    }

    std::vector<std::uint8_t> tagged(const ControlMessage& message, const Key& key)
    {
        std::vector<std::uint8_t> datagram = writeControl(message);
        if (!datagram.empty()) {
            const HandshakeTag tag = tagOf(key, handshakeTagCoverage(datagram));
            std::copy(tag.begin(), tag.end(), datagram.end() - handshakeTagBytes);
        }
        return datagram;
    }

    std::string nameFrom(FuzzInput& input, std::size_t remote)
    {
        const std::uint8_t choice = input.byte();
        if (choice < 200) {
            return m_remotes[remote].name;
        }
        return std::string(input.text(80));
    }

    void fromLocal(std::span<const std::uint8_t> datagram);
    void sendBeacon(FuzzInput& input, std::size_t remote);
    void sendInvitation(FuzzInput& input, std::size_t remote);
    void sendAcceptance(FuzzInput& input, std::size_t remote);
    void sendRefusal(FuzzInput& input, std::size_t remote);
    void sendSealed(FuzzInput& input, std::size_t remote);
    void resend(FuzzInput& input, bool altered);
    void localSends(FuzzInput& input);
    void checkInvariants();
    void checkSilence();
    void startRun(bool hasty, bool acceptsAtOnce);
    void endRun();

    platform::MainActor m_actor;
    asio::io_context m_context;
    std::optional<PeerIdentity> m_identity;
    std::unique_ptr<udp::socket> m_listener;
    std::vector<Remote> m_remotes;
    std::unique_ptr<udp::socket> m_stranger;

    std::unique_ptr<NearbyPeer> m_local;
    udp::endpoint m_localEndpoint;
    std::vector<Sent> m_history;
    std::vector<std::function<void(InvitationReply)>> m_pendingReplies;
    std::map<PeerId, PeerState> m_states;
    // Whether the local peer took every datagram sent to it within the limit.
    bool m_allTaken = true;
};

std::size_t remoteIndexOf(const std::vector<Remote>& remotes, const PeerId& id)
{
    const auto found =
        std::find_if(remotes.begin(), remotes.end(), [&](const Remote& r) { return r.id == id; });
    return static_cast<std::size_t>(found - remotes.begin());
}

void Harness::fromLocal(std::span<const std::uint8_t> datagram)
{
    const std::optional<ControlMessage> message = readControl(datagram);
    check(message.has_value(), "the peer sent a malformed datagram");
    check(message->sender == m_identity->id(), "the peer sent under another id");
    const std::size_t index = remoteIndexOf(m_remotes, message->recipient);
    check(index < m_remotes.size(), "the peer wrote to a peer nobody played");
    Remote& remote = m_remotes[index];
    if (message->kind != ControlKind::sealed) {
        check(tagOf(remote.handshakeKey, handshakeTagCoverage(datagram)) == message->handshakeTag,
              "the peer's handshake carries a wrong tag");
        check(message->kind == ControlKind::refusal ||
                  message->identityKey == m_identity->publicKey(),
              "the peer's handshake names another identity");
    }
    switch (message->kind) {
    case ControlKind::invitation:
        remote.run.localInvitation = message;
        break;
    case ControlKind::acceptance: {
        // Invitations of one number may have gone out with different keys: any may be the one.
        bool invited = false;
        for (const Invitation& invitation : remote.run.ownInvitations) {
            if (invitation.number != message->number) {
                continue;
            }
            invited = true;
            const std::optional<LinkKeys> keys =
                linkKeysOf(*invitation.linkKey, message->publicKey, remote.id, m_identity->id(),
                           invitation.linkKey->publicKey, message->publicKey);
            check(keys.has_value(), "the peer accepted with a key that agrees on nothing");
            remote.run.channels.push_back(
                {remote.id, m_identity->id(), keys->inviterToInvitee, keys->inviteeToInviter});
        }
        check(invited, "the peer accepted an invitation nobody sent");
        break;
    }
    case ControlKind::refusal:
        break;
    case ControlKind::sealed: {
        std::optional<std::vector<std::uint8_t>> plaintext;
        for (const Channel& channel : remote.run.channels) {
            if ((plaintext = open(channel, datagram))) {
                break;
            }
        }
        check(plaintext.has_value(), "the peer sealed under keys its remote never agreed");
        check(!plaintext->empty() && plaintext->front() >= 1 && plaintext->front() <= 4,
              "the peer sealed a message of no kind");
        if (plaintext->front() == static_cast<std::uint8_t>(SealedKind::data)) {
            remote.run.receivedData.emplace_back(plaintext->begin() + 1, plaintext->end());
        }
        break;
    }
    }
}

void Harness::sendBeacon(FuzzInput& input, std::size_t remote)
{
    const std::uint8_t variant = input.byte();
    DiscoveryInfo discovery;
    if ((variant & 1) != 0) {
        discovery["room"] = std::string(input.text(maximumDiscoveryValueBytes));
    }
    const Beacon beacon{m_remotes[remote].id, m_remotes[remote].identity.publicKey,
                        (variant & 2) != 0 ? std::string("tw-other") : serviceType,
                        nameFrom(input, remote), discovery};
    const std::vector<std::uint8_t> datagram = writeBeacon(beacon);
    if (datagram.empty()) {
        return;
    }
    remember(remote, datagram);
    sendToLocal(*m_remotes[remote].socket, datagram,
                udp::endpoint(asio::ip::make_address_v4(groupAddress), discoveryPort));
}

void Harness::sendInvitation(FuzzInput& input, std::size_t remote)
{
    Remote& peer = m_remotes[remote];
    const std::shared_ptr<KeyPair> linkKey = freshLinkKey(remote);
    const std::uint64_t number = input.integerFavouringEdges<std::uint64_t>();
    peer.run.ownInvitations.push_back({number, linkKey});
    const ControlMessage message =
        controlMessage(ControlKind::invitation, peer.id, m_identity->id(), number,
                       {linkKey->publicKey, peer.identity.publicKey, nameFrom(input, remote)});
    sendFromRemote(remote, tagged(message, peer.handshakeKey));
}

void Harness::sendAcceptance(FuzzInput& input, std::size_t remote)
{
    Remote& peer = m_remotes[remote];
    const std::shared_ptr<KeyPair> linkKey = freshLinkKey(remote);
    std::uint64_t number = input.integerFavouringEdges<std::uint64_t>();
    if (const std::optional<ControlMessage>& invitation = peer.run.localInvitation) {
        number = invitation->number;
        const std::optional<LinkKeys> keys =
            linkKeysOf(*linkKey, invitation->publicKey, m_identity->id(), peer.id,
                       invitation->publicKey, linkKey->publicKey);
        check(keys.has_value(), "the peer invited with a key that agrees on nothing");
        peer.run.channels.push_back(
            {peer.id, m_identity->id(), keys->inviteeToInviter, keys->inviterToInvitee});
        peer.run.completedHandshake = true;
    }
    const ControlMessage message =
        controlMessage(ControlKind::acceptance, peer.id, m_identity->id(), number,
                       {linkKey->publicKey, peer.identity.publicKey, nameFrom(input, remote)});
    sendFromRemote(remote, tagged(message, peer.handshakeKey));
}

void Harness::sendRefusal(FuzzInput& input, std::size_t remote)
{
    Remote& peer = m_remotes[remote];
    const std::uint64_t number = peer.run.localInvitation && input.byte() < 200
                                     ? peer.run.localInvitation->number
                                     : input.integerFavouringEdges<std::uint64_t>();
    sendFromRemote(remote,
                   tagged(controlMessage(ControlKind::refusal, peer.id, m_identity->id(), number),
                          peer.handshakeKey));
}

void Harness::sendSealed(FuzzInput& input, std::size_t remote)
{
    Remote& peer = m_remotes[remote];
    const std::uint8_t choice = input.byte();
    const std::uint8_t kind = input.oneOf(std::array<std::uint8_t, 6>{1, 2, 3, 4, 4, 0});
    const std::string_view text = input.text(maximumPayloadBytes + 8);
    const std::span<const std::uint8_t> payload(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                text.size());
    Channel unagreed{peer.id, m_identity->id(), {}, {}, 1};
    const bool agreed = !peer.run.channels.empty();
    Channel& channel = agreed ? peer.run.channels[choice % peer.run.channels.size()] : unagreed;
    const std::vector<std::uint8_t> datagram = seal(channel, kind, payload);
    if (datagram.empty()) {
        return;
    }
    const bool isData = kind == static_cast<std::uint8_t>(SealedKind::data);
    const bool wellFormed = kind >= 1 && kind <= 4 && isData == !payload.empty() &&
                            payload.size() <= maximumPayloadBytes;
    if (agreed && wellFormed) {
        peer.run.completedHandshake = true;
        if (isData) {
            peer.run.sealedPayloads.emplace_back(payload.begin(), payload.end());
        }
    }
    sendFromRemote(remote, datagram);
}

void Harness::resend(FuzzInput& input, bool altered)
{
    if (m_history.empty()) {
        return;
    }
    const Sent& sent = m_history[input.byte() % m_history.size()];
    std::vector<std::uint8_t> datagram = sent.bytes;
    const std::size_t remote = sent.remote;
    if (altered) {
        const std::uint8_t how = input.byte();
        const std::size_t at = input.integer<std::uint16_t>() % (datagram.size() + 1);
        if (how % 3 == 0 && at < datagram.size()) {
            datagram[at] ^= static_cast<std::uint8_t>(input.byte() | 1);
        } else if (how % 3 == 1) {
            datagram.resize(at);
        } else {
            const std::string_view tail = input.text(64);
            datagram.insert(datagram.begin() + static_cast<std::ptrdiff_t>(at), tail.begin(),
                            tail.end());
        }
    }
    const bool isBeacon = sent.bytes.size() >= 4 && sent.bytes[0] == 'T' && sent.bytes[3] == 'B';
    udp::socket& from = input.byte() < 192 ? *m_remotes[remote].socket : *m_stranger;
    sendToLocal(from, datagram,
                isBeacon ? udp::endpoint(asio::ip::make_address_v4(groupAddress), discoveryPort)
                         : m_localEndpoint);
}

void Harness::localSends(FuzzInput& input)
{
    const std::string_view text = input.text(maximumPayloadBytes + 8);
    const std::span<const std::uint8_t> payload(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                text.size());
    for (Remote& remote : m_remotes) {
        remote.run.receivedData.clear();
    }
    const std::vector<PeerInfo> connected = m_local->connectedPeers();
    const bool sent = m_local->sendUnreliableToAll(payload);
    const bool sendable = !payload.empty() && payload.size() <= maximumPayloadBytes;
    check(sent == (sendable && !connected.empty()), "a send reports what it did not do");
    settle();
    if (!sent) {
        return;
    }
    for (const PeerInfo& peer : connected) {
        const RemoteRun& run = m_remotes[remoteIndexOf(m_remotes, peer.id)].run;
        check(std::count(run.receivedData.begin(), run.receivedData.end(),
                         std::vector<std::uint8_t>(payload.begin(), payload.end())) == 1,
              "a connected peer did not get the data sent to all once");
    }
}

void Harness::checkInvariants()
{
    const std::vector<PeerInfo> connected = m_local->connectedPeers();
    check(connected.size() <= NearbyPeer::maximumRemotePeers, "more links than the session holds");
    for (const PeerInfo& peer : connected) {
        const std::size_t index = remoteIndexOf(m_remotes, peer.id);
        check(index < m_remotes.size(), "linked to a peer nobody played");
        check(m_remotes[index].run.completedHandshake,
              "linked to a peer that never completed a handshake");
        check(m_states[peer.id] == PeerState::connected, "a link its owner was never told of");
    }
    const auto open = std::count_if(m_states.begin(), m_states.end(), [](const auto& entry) {
        return entry.second != PeerState::notConnected;
    });
    check(static_cast<std::size_t>(open) <= NearbyPeer::maximumRemotePeers,
          "more peers connecting or connected than the session holds");
    check(m_local->browsedPeerCount() <= NearbyPeer::maximumBrowsedPeers,
          "more browsed peers than the table holds");
}

void Harness::checkSilence()
{
    std::this_thread::sleep_for(silenceBeyondTimeouts);
    m_actor.runFor(2ms);
    settle();
    if (!m_allTaken) {
        return;
    }
    check(m_local->connectedPeers().empty(), "a link outlived its time-out");
    check(m_local->browsedPeerCount() == 0, "a browsed peer outlived its beacons");
    check(std::none_of(m_states.begin(), m_states.end(),
                       [](const auto& entry) { return entry.second != PeerState::notConnected; }),
          "a handshake outlived its time-out");
}

void Harness::startRun(bool hasty, bool acceptsAtOnce)
{
    NearbyConfiguration configuration;
    configuration.interfaceAddress = loopback;
    configuration.discoveryPort = discoveryPort;
    configuration.multicastGroup = groupAddress;
    // The beacon interval stays as it is: it sets the budget of beacons an address may send.
    if (hasty) {
        configuration.timings.peerLostAfter = hastyTimeout;
        configuration.timings.linkLostAfter = hastyTimeout;
        configuration.timings.tickInterval = 1ms;
    } else {
        configuration.timings.tickInterval = 1h;
    }
    m_local = std::make_unique<NearbyPeer>(m_actor, *m_identity, "Local", configuration);
    m_local->setPeerStateHandler(
        [this](const PeerInfo& peer, PeerState state) { m_states[peer.id] = state; });
    m_local->setInvitationHandler(
        [this, acceptsAtOnce](const PeerInfo&, std::function<void(InvitationReply)> reply) {
            if (acceptsAtOnce) {
                reply(InvitationReply::accept);
            } else {
                m_pendingReplies.push_back(std::move(reply));
            }
        });
    m_local->setDataHandler([this](std::vector<std::uint8_t> payload, const PeerInfo& peer) {
        const std::size_t index = remoteIndexOf(m_remotes, peer.id);
        check(index < m_remotes.size(), "data delivered from a peer nobody played");
        RemoteRun& run = m_remotes[index].run;
        check(std::find(run.sealedPayloads.begin(), run.sealedPayloads.end(), payload) !=
                  run.sealedPayloads.end(),
              "data delivered that its peer never sealed");
        check(++run.delivered <= run.sealedPayloads.size(), "data delivered twice");
    });
    for (Remote& remote : m_remotes) {
        remote.run = {};
    }
    check(m_local->startBrowsing(serviceType), "the peer does not browse");
    check(m_local->startAdvertising(serviceType, {}), "the peer does not advertise");
    // The listener hears the local beacon at once; the local peer hears its own as well.
    bool found = false;
    for (int attempt = 0; attempt < 1000 && !found; ++attempt) {
        drain(*m_listener,
              [&](std::span<const std::uint8_t> datagram, const udp::endpoint& sender) {
                  const std::optional<Beacon> beacon = readBeacon(datagram);
                  if (beacon && beacon->peerId == m_identity->id()) {
                      m_localEndpoint = sender;
                      found = true;
                  }
              });
        if (!found) {
            std::this_thread::sleep_for(100us);
        }
    }
    check(found, "the peer's beacon never came");
    m_actor.runUntil([&] { return m_local->statistics().datagramsReceived > 0; }, deliveryLimit);
    settle();
}

void Harness::endRun()
{
    m_local.reset();
    m_pendingReplies.clear();
    m_actor.runUntilIdle();
    drainAll();
    drain(*m_listener, [](std::span<const std::uint8_t>, const udp::endpoint&) {});
    m_history.clear();
    m_states.clear();
    m_allTaken = true;
}

void Harness::run(FuzzInput& input)
{
    const std::uint8_t options = input.byte();
    const bool hasty = (options & 1) != 0;
    startRun(hasty, (options & 2) != 0);
    std::size_t waits = 0;
    for (std::size_t step = 0; step < maximumSteps && !input.isEmpty(); ++step) {
        const std::uint8_t what = input.byte();
        const std::size_t remote = input.byte() % remoteCount;
        switch (what % 13) {
        case 0:
            sendBeacon(input, remote);
            break;
        case 1:
            m_local->invite(m_remotes[remote].id, hasty ? hastyTimeout : std::chrono::hours(1));
            settle();
            break;
        case 2:
            sendInvitation(input, remote);
            break;
        case 3:
            sendAcceptance(input, remote);
            break;
        case 4:
            sendRefusal(input, remote);
            break;
        case 5:
            sendSealed(input, remote);
            break;
        case 6:
            resend(input, false);
            break;
        case 7:
            resend(input, true);
            break;
        case 8: {
            const std::string_view bytes = input.text(maximumDatagramBytes + 8);
            sendFromRemote(remote, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size()));
            break;
        }
        case 9:
            m_local->disconnect();
            settle();
            break;
        case 10:
            localSends(input);
            break;
        case 11:
            if (hasty && waits < maximumWaits) {
                ++waits;
                checkSilence();
            }
            break;
        case 12:
            if (!m_pendingReplies.empty()) {
                const auto reply = std::move(m_pendingReplies.front());
                m_pendingReplies.erase(m_pendingReplies.begin());
                reply(input.byte() % 2 == 0 ? InvitationReply::accept : InvitationReply::decline);
                settle();
            }
            break;
        default:
            break;
        }
        checkInvariants();
    }
    endRun();
}

Harness* harness = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static Harness made;
    if (made.start()) {
        harness = &made;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (harness == nullptr) {
        return 0;
    }
    FuzzInput input(std::span<const std::uint8_t>(data, size));
    harness->run(input);
    return 0;
}
