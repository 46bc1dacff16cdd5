#include "DiscoveryUnderFlood.h"
#include "KeyAgreement.h"
#include "PrivateNetworkNamespace.h"
#include "platform/peers/NearbyPeer.h"
#include "platform/peers/PeerIdentity.h"
#include "platform/peers/SealedChannel.h"

#include <asio/ip/multicast.hpp>
#include <asio/ip/udp.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

namespace platform::peers {
namespace {

using namespace std::chrono_literals;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;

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
        : EagerPeer(std::make_unique<NearbyPeer>(actor, name, configuration))
    {
    }

    EagerPeer(MainActor& actor, const PeerIdentity& identity, const std::string& name,
              const NearbyConfiguration& configuration)
        : EagerPeer(std::make_unique<NearbyPeer>(actor, identity, name, configuration))
    {
    }

    explicit EagerPeer(std::unique_ptr<NearbyPeer> made)
        : peer(std::move(made))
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

// An eager peer on a thread and actor of its own, as on another machine, so that it goes on
// sending while the test's actor does not run.
class EagerPeerThread {
public:
    EagerPeerThread(const std::string& name, const NearbyConfiguration& configuration)
        : m_thread([this, name, configuration] {
            MainActor actor;
            const EagerPeer eager(actor, name, configuration);
            m_actor = &actor;
            m_actor.notify_all();
            actor.run();
        })
    {
        m_actor.wait(nullptr);
    }

    ~EagerPeerThread()
    {
        m_actor.load()->stop();
        m_thread.join();
    }

    EagerPeerThread(const EagerPeerThread&) = delete;
    EagerPeerThread& operator=(const EagerPeerThread&) = delete;

private:
    std::atomic<MainActor*> m_actor = nullptr;
    std::thread m_thread;
};

// A peer whose actor did not run for longer than a link may be silent finds its partners'
// keep-alives of that time waiting and keeps the links: the silence was its own.
TEST_F(NearbyPeerTest, APeerThatDidNotRunReadsWhatWaitsBeforeItJudgesSilence)
{
    // The far ends keep a silent link for long, so that only this end's judgement is tested.
    NearbyConfiguration patient = configuration();
    patient.timings.linkLostAfter = generous;
    const EagerPeerThread first("Far", patient);
    const EagerPeerThread second("Farther", patient);
    EagerPeer near(m_actor, "Near", configuration());
    ASSERT_TRUE(waitFor([&] { return near.peer->connectedPeers().size() == 2; }));

    // The stall itself, not a wait for anything: a loaded machine does not run the actor.
    std::this_thread::sleep_for(configuration().timings.linkLostAfter * 2);
    m_actor.runFor(configuration().timings.keepAliveInterval);
    EXPECT_EQ(near.lostLinks, 0);
    EXPECT_EQ(near.peer->connectedPeers().size(), 2u);
}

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

    // Remembers every advertiser heard, by display name; true once `name` has been heard.
    bool heardBeaconOf(const std::string& name)
    {
        std::array<std::uint8_t, 2048> buffer{};
        udp::endpoint sender;
        asio::error_code error;
        for (;;) {
            const std::size_t length =
                m_discovery.receive_from(asio::buffer(buffer), sender, 0, error);
            if (error) {
                break;
            }
            if (const std::optional<Beacon> beacon = readBeacon(std::span(buffer.data(), length))) {
                m_heard[beacon->displayName] = {*beacon, sender};
            }
        }
        return m_heard.contains(name);
    }

    const Beacon& beaconOf(const std::string& name) { return m_heard.at(name).first; }
    const udp::endpoint& target() const { return m_target; }
    void aimAt(const std::string& name)
    {
        m_target = m_heard.at(name).second;
        m_targetBeacon = m_heard.at(name).first;
    }

    void invite()
    {
        ControlMessage invitation{ControlKind::invitation,
                                  m_identity->id(),
                                  m_targetBeacon.peerId,
                                  7,
                                  m_key->publicKey(),
                                  m_identity->publicKey(),
                                  "Hand",
                                  {},
                                  {}};
        sendRaw(tagged(invitation, *m_identity, m_targetBeacon.identityKey));
    }

    bool heardAcceptance()
    {
        const std::optional<ControlMessage> message = receiveControl();
        if (!message || message->kind != ControlKind::acceptance) {
            return false;
        }
        const std::optional<LinkKeys> keys = m_key->agree(
            message->publicKey, HandshakeRole::inviter, m_identity->id(), m_targetBeacon.peerId);
        m_channel.emplace(m_identity->id(), m_targetBeacon.peerId, keys->sendKey, keys->receiveKey);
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

    // A handshake message written and tagged as the holder of `identity` would.
    static std::vector<std::uint8_t> tagged(const ControlMessage& message,
                                            const PeerIdentity& identity,
                                            const PublicKey& recipientIdentity)
    {
        std::vector<std::uint8_t> datagram = writeControl(message);
        const std::optional<SymmetricKey> key = identity.keyPair().handshakeKey(recipientIdentity);
        const HandshakeTag tag = handshakeTag(*key, handshakeTagCoverage(datagram));
        std::copy(tag.begin(), tag.end(), datagram.end() - handshakeTagBytes);
        return datagram;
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
    std::map<std::string, std::pair<Beacon, udp::endpoint>> m_heard;
    udp::endpoint m_target;
    Beacon m_targetBeacon;
    std::optional<PeerIdentity> m_identity = PeerIdentity::generate();
    std::optional<PeerKeyPair> m_key = PeerKeyPair::generate();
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
    ASSERT_TRUE(waitFor([&] { return hand.heardBeaconOf("Target"); }));
    hand.aimAt("Target");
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

TEST_F(NearbyPeerTest, ForgedAndReplayedHandshakesAndGoodbyesLeaveAConnectedLinkAlone)
{
    // The test keeps Ada's identity, so that it can write what Ada wrote in an earlier session.
    const std::optional<PeerIdentity> adaIdentity = PeerIdentity::generate();
    ASSERT_TRUE(adaIdentity);
    EagerPeer ada(m_actor, *adaIdentity, "Ada", configuration());
    EagerPeer bea(m_actor, "Bea", configuration());
    ASSERT_TRUE(waitFor([&] {
        return ada.peer->connectedPeers().size() == 1 && bea.peer->connectedPeers().size() == 1;
    }));

    HandPlayedPeer hand(m_actor);
    ASSERT_TRUE(waitFor([&] { return hand.heardBeaconOf("Ada") && hand.heardBeaconOf("Bea"); }));
    hand.aimAt("Bea");
    const Beacon adaBeacon = hand.beaconOf("Ada");
    const Beacon beaBeacon = hand.beaconOf("Bea");
    const std::optional<PeerIdentity> forger = PeerIdentity::generate();
    const std::optional<PeerKeyPair> linkKey = PeerKeyPair::generate();
    const auto fromAda = [&](ControlKind kind, const PublicKey& identityKey) {
        return ControlMessage{kind,
                              adaBeacon.peerId,
                              beaBeacon.peerId,
                              1,
                              linkKey->publicKey(),
                              identityKey,
                              "HIJACK",
                              {},
                              {}};
    };
    // A goodbye sealed under keys the forger made up.
    SealedChannel madeUp(adaBeacon.peerId, beaBeacon.peerId, SymmetricKey{9}, SymmetricKey{9});

    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> forgeries = {
        {"invitation under the forger's own key",
         HandPlayedPeer::tagged(fromAda(ControlKind::invitation, forger->publicKey()), *forger,
                                beaBeacon.identityKey)},
        {"invitation carrying Ada's key, tagged by the forger",
         HandPlayedPeer::tagged(fromAda(ControlKind::invitation, adaBeacon.identityKey), *forger,
                                beaBeacon.identityKey)},
        {"acceptance carrying Ada's key, tagged by the forger",
         HandPlayedPeer::tagged(fromAda(ControlKind::acceptance, adaBeacon.identityKey), *forger,
                                beaBeacon.identityKey)},
        {"goodbye under made-up keys", madeUp.seal(SealedKind::goodbye, {})},
        {"invitation Ada wrote in an earlier session, replayed",
         HandPlayedPeer::tagged(fromAda(ControlKind::invitation, adaBeacon.identityKey),
                                *adaIdentity, beaBeacon.identityKey)},
    };
    const NearbyPeerStatistics before = bea.peer->statistics();
    for (const auto& [name, datagram] : forgeries) {
        ASSERT_FALSE(datagram.empty()) << name;
        hand.sendRaw(datagram);
    }
    // A made-up goodbye whose counter the link has already seen counts as replayed.
    const auto dropped = [](const NearbyPeerStatistics& statistics) {
        return statistics.droppedForged + statistics.droppedReplayed;
    };
    ASSERT_TRUE(waitFor([&] {
        const NearbyPeerStatistics now = bea.peer->statistics();
        return dropped(now) == dropped(before) + 4 &&
               now.ignoredWhileConnected == before.ignoredWhileConnected + 1;
    }));

    // Both ends still hold the one link they made, and it still carries data both ways.
    EXPECT_EQ(ada.lostLinks, 0);
    EXPECT_EQ(bea.lostLinks, 0);
    ASSERT_EQ(bea.peer->connectedPeers().size(), 1u);
    EXPECT_EQ(bea.peer->connectedPeers().front(), ada.peer->self());
    const std::vector<std::uint8_t> payload{7, 7};
    EXPECT_TRUE(ada.peer->sendUnreliableToAll(payload));
    EXPECT_TRUE(bea.peer->sendUnreliableToAll(payload));
    ASSERT_TRUE(waitFor([&] { return ada.received.size() == 1 && bea.received.size() == 1; }));
    EXPECT_EQ(ada.lostLinks + bea.lostLinks, 0);
}

TEST_F(NearbyPeerTest, OnlyAPeerThatAnswersAtItsAddressIsFoundAndReplaysPointNowhere)
{
    NearbyPeer browser(m_actor, "Browser", configuration());
    ASSERT_TRUE(browser.startBrowsing(service));
    std::vector<PeerInfo> found;
    browser.setPeerFoundHandler(
        [&](const PeerInfo& peer, const DiscoveryInfo&) { found.push_back(peer); });

    // Beacons sent by hand from a socket that answers nothing: one claiming an id without its
    // key, one of a made-up identity nobody holds, and the honest peer's own beacon, repeated
    // from elsewhere before the peer itself is heard.
    udp::socket sender(m_actor.context(), udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    const NearbyConfiguration defaults;
    const udp::endpoint group(asio::ip::make_address_v4(defaults.multicastGroup),
                              defaults.discoveryPort);
    const std::optional<PeerIdentity> honestIdentity = PeerIdentity::generate();
    const std::optional<PeerIdentity> madeUp = PeerIdentity::generate();
    const std::optional<PeerId> randomId = makeRandomPeerId();
    ASSERT_TRUE(honestIdentity && madeUp && randomId);
    const Beacon claimed{*randomId, honestIdentity->publicKey(), service, "Claimed", {}};
    const Beacon unheld{madeUp->id(), madeUp->publicKey(), service, "Unheld", {}};
    const Beacon replayed{honestIdentity->id(), honestIdentity->publicKey(), service, "Bound", {}};
    const auto sendByHand = [&] {
        for (const Beacon* beacon : {&claimed, &unheld, &replayed}) {
            sender.send_to(asio::buffer(writeBeacon(*beacon)), group);
        }
    };
    sendByHand();
    ASSERT_TRUE(waitFor([&] { return browser.browsedPeerCount() == 2; }));

    NearbyPeer honest(m_actor, *honestIdentity, "Bound", configuration());
    ASSERT_TRUE(honest.startAdvertising(service, {}));
    ASSERT_TRUE(waitFor([&] {
        sendByHand();
        return !found.empty();
    }));
    EXPECT_EQ(found, (std::vector<PeerInfo>{{honestIdentity->id(), "Bound"}}));
    EXPECT_GE(browser.statistics().droppedForged, 1u);

    // The browser's invitation goes where the peer answered, not where the replay came from.
    std::vector<PeerState> states;
    browser.setPeerStateHandler([&](const PeerInfo&, PeerState state) { states.push_back(state); });
    honest.setInvitationHandler([](const PeerInfo&, std::function<void(InvitationReply)> reply) {
        reply(InvitationReply::accept);
    });
    browser.invite(honestIdentity->id(), 10s);
    ASSERT_TRUE(waitFor([&] { return states.size() == 2; }));
    EXPECT_EQ(states, (std::vector<PeerState>{PeerState::connecting, PeerState::connected}));
    EXPECT_EQ(browser.connectedPeers().size(), 1u);
}

TEST_F(NearbyPeerTest, AFloodOfValidBeaconsFromFewAddressesHidesNoPeerAtAnother)
{
    // A flood of the victim's own room, sent as fast as one process can, from 4 to 16
    // addresses; each honest peer starts while it goes on and must be found and linked. How soon
    // (within two beacon intervals of its start, on a machine that gives the victim a core) is
    // bench_peers's to measure: here the victim shares a loaded machine with the flood.
    NearbyConfiguration network = configuration();
    network.timings.beaconInterval = 300ms;
    network.timings.peerLostAfter = 1200ms;
    for (const std::size_t addresses : {4u, 8u, 16u}) {
        SCOPED_TRACE(std::to_string(addresses) + " flooding addresses");
        testing::DiscoveryUnderFlood scenario(m_actor, network, service, "ABC");
        ASSERT_TRUE(scenario.flood(addresses, 16, generous));
        for (int round = 0; round < 5; ++round) {
            const testing::HonestPeerMeeting meeting = scenario.meetHonestPeer(generous);
            ASSERT_TRUE(meeting.linked) << "round " << round;
        }
        // Each flooding address holds its share, and its further peers are turned away.
        EXPECT_GT(scenario.victim().statistics().droppedOverBrowseCapacity, 0u);
    }
}

TEST_F(NearbyPeerTest, ACrowdOfAddressesHidesNoPeer)
{
    // One made-up peer of the victim's own room at each address, beaconing twice an interval,
    // or as many addresses sending junk; an honest peer must still be found and linked (how
    // soon is bench_peers's to measure).
    NearbyConfiguration network = configuration();
    network.timings.beaconInterval = 300ms;
    network.timings.peerLostAfter = 1200ms;
    struct Crowd {
        std::size_t addresses;
        bool junk;
    };
    for (const Crowd crowd :
         {Crowd{32, false}, Crowd{256, false}, Crowd{1024, false}, Crowd{1024, true}}) {
        SCOPED_TRACE(std::to_string(crowd.addresses) + (crowd.junk ? " junk" : " valid-id") +
                     " addresses");
        testing::DiscoveryUnderFlood scenario(m_actor, network, service, "ABC");
        testing::BeaconFloodPlan plan;
        plan.addresses = crowd.addresses;
        plan.peersPerAddress = 1;
        plan.beaconsPerSecond =
            2.0 / std::chrono::duration<double>(network.timings.beaconInterval).count();
        plan.junk = crowd.junk;
        ASSERT_TRUE(scenario.flood(plan, generous));
        // The crowd beacons on as it would, the victim probing every newcomer of it.
        m_actor.runFor(network.timings.beaconInterval * 2);
        for (int round = 0; round < 2; ++round) {
            const testing::HonestPeerMeeting meeting = scenario.meetHonestPeer(generous);
            ASSERT_TRUE(meeting.linked) << "round " << round;
        }
        // The crowd never answered, so none of it was ever found.
        EXPECT_GT(scenario.floodBeaconsSent(), crowd.addresses);
        EXPECT_EQ(scenario.foundPeers(), 2u);
    }
}

TEST_F(NearbyPeerTest, UnconfirmedInvitationsHoldNoPlaceFromAnHonestPeer)
{
    // Three identities, at one address or at three, invite the victim, which accepts every
    // invitation as the co-op lobby does, renew their invitations with new numbers and never
    // confirm a link.
    for (const bool oneAddress : {true, false}) {
        SCOPED_TRACE(oneAddress ? "one address" : "three addresses");
        NearbyConfiguration network = configuration();
        network.timings.beaconInterval = 300ms;
        network.timings.peerLostAfter = 1200ms;
        // An unconfirmed handshake holds its place for twice this: long, so that an honest peer
        // that got a place only once a holder's lapsed would miss a meeting's patience of
        // a quarter of that however slow the machine.
        network.timings.linkLostAfter = 10s;
        const auto patience = network.timings.linkLostAfter / 2;
        testing::DiscoveryUnderFlood scenario(m_actor, network, service, "ABC");
        HandPlayedPeer listener(m_actor);
        ASSERT_TRUE(waitFor([&] { return listener.heardBeaconOf("Victim"); }));
        const Beacon victim = listener.beaconOf("Victim");
        listener.aimAt("Victim");

        struct Holder {
            std::optional<PeerIdentity> identity = PeerIdentity::generate();
            std::optional<PeerKeyPair> key = PeerKeyPair::generate();
            std::unique_ptr<udp::socket> socket;
        };
        std::vector<Holder> holders(3);
        std::uint64_t number = 1;
        const auto renew = [&] {
            for (Holder& holder : holders) {
                const ControlMessage invitation{ControlKind::invitation,
                                                holder.identity->id(),
                                                victim.peerId,
                                                ++number,
                                                holder.key->publicKey(),
                                                holder.identity->publicKey(),
                                                "Holder",
                                                {},
                                                {}};
                const std::vector<std::uint8_t> datagram =
                    HandPlayedPeer::tagged(invitation, *holder.identity, victim.identityKey);
                asio::error_code error;
                holder.socket->send_to(asio::buffer(datagram), listener.target(), 0, error);
            }
        };
        for (std::size_t index = 0; index < holders.size(); ++index) {
            Holder& holder = holders[index];
            ASSERT_TRUE(holder.identity && holder.key);
            const asio::ip::address_v4 address(0x7F000032u + (oneAddress ? 0 : index));
            holder.socket =
                std::make_unique<udp::socket>(m_actor.context(), udp::endpoint(address, 0));
        }
        renew();
        m_actor.runFor(network.timings.retryInterval * 2);

        Clock::time_point renewed = Clock::now();
        for (int round = 0; round < 3; ++round) {
            // The holders renew all through the honest peer's meeting with the victim.
            const testing::HonestPeerMeeting meeting = scenario.meetHonestPeer(patience, [&] {
                if (Clock::now() - renewed >= network.timings.retryInterval) {
                    renewed = Clock::now();
                    renew();
                }
            });
            ASSERT_TRUE(meeting.linked) << "round " << round;
        }
    }
}

// A linked peer that sends as fast as it can is handed on only within its rate, since each
// datagram may cost the application a voice decode on its main thread: the rest is dropped and
// counted, and the link and what the peer sends afterwards go on.
TEST_F(NearbyPeerTest, ALinkedPeerFloodingDataIsHandedOnOnlyWithinItsRate)
{
    EagerPeer honest(m_actor, "Ada", configuration());
    std::atomic<bool> linked = false;
    std::atomic<bool> flooded = false;
    std::atomic<std::uint64_t> sent = 0;
    std::thread flooder([&] {
        MainActor actor;
        EagerPeer peer(actor, "Bea", configuration());
        if (!actor.runUntil([&] { return !peer.peer->connectedPeers().empty(); }, generous)) {
            flooded = true;
            return;
        }
        linked = true;
        const std::vector<std::uint8_t> payload(48, 7);
        const auto until = Clock::now() + 500ms;
        while (Clock::now() < until) {
            for (int each = 0; each < 100; ++each) {
                sent += peer.peer->sendUnreliableToAll(payload) ? 1 : 0;
            }
            actor.runUntilIdle();
        }
        flooded = true;
        // What it sends once its rate allows again arrives.
        actor.runFor(1s);
        peer.peer->sendUnreliableToAll(std::vector<std::uint8_t>{1, 2, 3});
        actor.runFor(200ms);
    });
    ASSERT_TRUE(waitFor([&] { return linked.load() || flooded.load(); }));
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(waitFor([&] { return flooded.load(); }));
    m_actor.runUntilIdle();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::size_t handedOn = honest.received.size();
    EXPECT_TRUE(waitFor([&] {
        return !honest.received.empty() &&
               honest.received.back() == std::vector<std::uint8_t>{1, 2, 3};
    }));
    flooder.join();

    ASSERT_TRUE(linked);
    EXPECT_GT(sent.load(), 10'000u);
    EXPECT_GT(handedOn, 0u);
    EXPECT_LE(static_cast<double>(handedOn),
              configuration().timings.linkDataPerSecond * (1.0 + seconds));
    EXPECT_GT(honest.peer->statistics().droppedOverDataRate, 0u);
    EXPECT_EQ(honest.lostLinks, 0);
}

} // namespace
} // namespace platform::peers
