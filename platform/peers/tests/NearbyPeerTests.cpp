#include "KeyAgreement.h"
#include "PrivateNetworkNamespace.h"
#include "platform/peers/NearbyPeer.h"
#include "platform/peers/SealedChannel.h"

#include <asio/ip/multicast.hpp>
#include <asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace platform::peers {
namespace {

using namespace std::chrono_literals;
using asio::ip::udp;

constexpr auto generous = 20s;
const std::string service = "tw-test-peers";

class NearbyPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::optional<std::string> reason = testing::enterPrivateNetworkNamespace()) {
            GTEST_SKIP() << "no private network namespace for multicast: " << *reason;
        }
    }

    static NearbyConfiguration configuration()
    {
        NearbyConfiguration configuration;
        configuration.interfaceAddress = "127.0.0.1";
        configuration.timings.beaconInterval = 100ms;
        configuration.timings.peerLostAfter = 600ms;
        configuration.timings.retryInterval = 50ms;
        configuration.timings.keepAliveInterval = 100ms;
        configuration.timings.linkLostAfter = 600ms;
        configuration.timings.tickInterval = 10ms;
        return configuration;
    }

    bool waitFor(const std::function<bool()>& condition)
    {
        return m_actor.runUntil(condition, generous);
    }

    MainActor m_actor;
};

// A peer that invites everyone it finds and accepts every invitation, remembering what it saw.
struct EagerPeer {
    std::unique_ptr<NearbyPeer> peer;
    std::vector<std::vector<std::uint8_t>> received;
    int lostLinks = 0;

    EagerPeer(MainActor& actor, const std::string& name, const NearbyConfiguration& configuration)
        : peer(std::make_unique<NearbyPeer>(actor, name, configuration))
    {
        NearbyPeer* raw = peer.get();
        raw->setPeerFoundHandler(
            [raw](const PeerInfo& found, const DiscoveryInfo&) { raw->invite(found.id, 10s); });
        raw->setInvitationHandler([](const PeerInfo&, std::function<void(InvitationReply)> reply) {
            reply(InvitationReply::accept);
        });
        raw->setPeerStateHandler([this](const PeerInfo&, PeerState state) {
            lostLinks += state == PeerState::notConnected ? 1 : 0;
        });
        raw->setDataHandler([this](std::vector<std::uint8_t> bytes, const PeerInfo&) {
            received.push_back(std::move(bytes));
        });
        raw->startAdvertising(service, {{"room", "ABC"}});
        raw->startBrowsing(service);
    }
};

TEST_F(NearbyPeerTest, FourPeersFormOneSessionAndAFifthIsRefused)
{
    std::vector<std::unique_ptr<EagerPeer>> peers;
    for (const char* name : {"Ada", "Bea", "Cy", "Dee"}) {
        peers.push_back(std::make_unique<EagerPeer>(m_actor, name, configuration()));
    }
    const auto fullMesh = [&] {
        return std::all_of(peers.begin(), peers.end(), [](const auto& eager) {
            return eager->peer->connectedPeers().size() == NearbyPeer::maximumRemotePeers;
        });
    };
    ASSERT_TRUE(waitFor(fullMesh));

    EagerPeer fifth(m_actor, "Eve", configuration());
    // The fifth invites all four and is refused by each; the four find it and cannot invite.
    ASSERT_TRUE(waitFor([&] { return fifth.lostLinks >= 4; }));
    EXPECT_TRUE(fifth.peer->connectedPeers().empty());
    EXPECT_TRUE(fullMesh());

    for (std::size_t index = 0; index < peers.size(); ++index) {
        const std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(index), 42};
        EXPECT_TRUE(peers[index]->peer->sendUnreliableToAll(payload));
    }
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(peers.begin(), peers.end(),
                           [](const auto& eager) { return eager->received.size() == 3; });
    }));
    EXPECT_TRUE(fifth.received.empty());
    EXPECT_TRUE(fullMesh());
}

// Plays the other end of a link by hand, so the test can send what no honest peer would.
class HandPlayedPeer {
public:
    explicit HandPlayedPeer(MainActor& actor)
        : m_socket(actor.context(), udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0))
        , m_discovery(actor.context())
    {
        m_socket.non_blocking(true);
        const NearbyConfiguration defaults;
        const auto group = asio::ip::make_address_v4(defaults.multicastGroup);
        m_discovery.open(udp::v4());
        m_discovery.set_option(udp::socket::reuse_address(true));
        m_discovery.bind(udp::endpoint(group, defaults.discoveryPort));
        m_discovery.set_option(
            asio::ip::multicast::join_group(group, asio::ip::make_address_v4("127.0.0.1")));
        m_discovery.non_blocking(true);
    }

    // The endpoint and id of the first advertiser heard.
    bool heardBeacon()
    {
        std::array<std::uint8_t, 2048> buffer{};
        udp::endpoint sender;
        asio::error_code error;
        const std::size_t length = m_discovery.receive_from(asio::buffer(buffer), sender, 0, error);
        if (error) {
            return false;
        }
        const std::optional<Beacon> beacon = readBeacon(std::span(buffer.data(), length));
        if (!beacon) {
            return false;
        }
        m_target = sender;
        m_targetId = beacon->peerId;
        return true;
    }

    void invite()
    {
        const ControlMessage invitation{ControlKind::invitation, m_id,   m_targetId, 7,
                                        m_key->publicKey(),      "Hand", {}};
        sendRaw(writeControl(invitation));
    }

    bool heardAcceptance()
    {
        const std::optional<ControlMessage> message = receiveControl();
        if (!message || message->kind != ControlKind::acceptance) {
            return false;
        }
        const std::optional<LinkKeys> keys =
            m_key->agree(message->publicKey, HandshakeRole::inviter, m_id, m_targetId);
        m_channel.emplace(m_id, m_targetId, keys->sendKey, keys->receiveKey);
        return true;
    }

    std::vector<std::uint8_t> seal(SealedKind kind, std::span<const std::uint8_t> payload)
    {
        return m_channel->seal(kind, payload);
    }

    void sendRaw(std::span<const std::uint8_t> datagram)
    {
        asio::error_code error;
        m_socket.send_to(asio::buffer(datagram.data(), datagram.size()), m_target, 0, error);
    }

private:
    std::optional<ControlMessage> receiveControl()
    {
        std::array<std::uint8_t, 2048> buffer{};
        udp::endpoint sender;
        asio::error_code error;
        const std::size_t length = m_socket.receive_from(asio::buffer(buffer), sender, 0, error);
        return error ? std::nullopt : readControl(std::span(buffer.data(), length));
    }

    udp::socket m_socket;
    udp::socket m_discovery;
    udp::endpoint m_target;
    PeerId m_id = makeRandomPeerId();
    PeerId m_targetId{};
    std::optional<EphemeralKeyPair> m_key = EphemeralKeyPair::generate();
    std::optional<SealedChannel> m_channel;
};

TEST_F(NearbyPeerTest, TamperedDatagramsAreDroppedAndCountedAndALostPeerIsNoticed)
{
    NearbyPeer peer(m_actor, "Target", configuration());
    std::vector<PeerState> states;
    std::vector<std::vector<std::uint8_t>> received;
    peer.setInvitationHandler([](const PeerInfo& from, std::function<void(InvitationReply)> reply) {
        EXPECT_EQ(from.displayName, "Hand");
        reply(InvitationReply::accept);
    });
    peer.setPeerStateHandler([&](const PeerInfo&, PeerState state) { states.push_back(state); });
    peer.setDataHandler(
        [&](std::vector<std::uint8_t> bytes, const PeerInfo&) { received.push_back(bytes); });
    ASSERT_TRUE(peer.startAdvertising(service, {}));

    HandPlayedPeer hand(m_actor);
    ASSERT_TRUE(waitFor([&] { return hand.heardBeacon(); }));
    hand.invite();
    ASSERT_TRUE(waitFor([&] { return hand.heardAcceptance(); }));
    hand.sendRaw(hand.seal(SealedKind::confirmation, {}));
    ASSERT_TRUE(waitFor([&] { return peer.connectedPeers().size() == 1; }));

    const std::vector<std::uint8_t> first{1, 2, 3};
    const std::vector<std::uint8_t> good = hand.seal(SealedKind::data, first);
    std::vector<std::uint8_t> flipping = hand.seal(SealedKind::data, first);
    flipping[sealedHeaderBytes + 1] ^= 0x10;
    const std::vector<std::uint8_t> flipped = flipping;
    const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + 30);
    const std::vector<std::uint8_t> oversized(maximumDatagramBytes + 1, 0x54);
    for (const auto* datagram : {&good, &flipped, &good, &truncated, &oversized}) {
        hand.sendRaw(*datagram);
    }
    const std::vector<std::uint8_t> second{4, 5};
    hand.sendRaw(hand.seal(SealedKind::data, second));
    ASSERT_TRUE(waitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (std::vector<std::vector<std::uint8_t>>{first, second}));

    const NearbyPeerStatistics statistics = peer.statistics();
    EXPECT_EQ(statistics.droppedForged, 1u);
    EXPECT_EQ(statistics.droppedReplayed, 1u);
    EXPECT_EQ(statistics.droppedMalformed, 1u);
    EXPECT_EQ(statistics.droppedOversized, 1u);
    EXPECT_EQ(peer.connectedPeers().size(), 1u);

    // The hand goes silent: the link lapses after linkLostAfter.
    ASSERT_TRUE(
        waitFor([&] { return !states.empty() && states.back() == PeerState::notConnected; }));
    EXPECT_TRUE(peer.connectedPeers().empty());
}

} // namespace
} // namespace platform::peers
