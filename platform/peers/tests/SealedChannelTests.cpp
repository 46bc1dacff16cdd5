/*
 * Tests the sealed link. Two SealedChannel ends are keyed by a real agreement between generated
 * key pairs, and each end must open what the other seals. The tests cover single-bit tampering,
 * replays and the counter window, payload size rules for each kind, and the refusal of degenerate
 * peer keys. They also check that fixed private bytes give the same identity every time, and pin
 * fixed bytes for the derived keys, the handshake tag and the sealed datagrams.
 */
#include "KeyAgreement.h"
#include "platform/peers/PeerIdentity.h"
#include "platform/peers/SealedChannel.h"

#include "platform/crypto/Sha256.h"

#include <gtest/gtest.h>

namespace platform::peers {
namespace {

// Two ends of one link, keyed by a real exchange.
struct LinkEnds {
    PeerId inviterId{0xA1};
    PeerId inviteeId{0xB2};
    std::optional<SealedChannel> inviter;
    std::optional<SealedChannel> invitee;

    // Each side passes the other's public key, its own role and the ids as (self, other), so the
    // two calls name the ids in opposite order. The first test checks that one end's send key
    // pairs with the other end's receive key.
    LinkEnds()
    {
        const auto inviterKey = PeerKeyPair::generate();
        const auto inviteeKey = PeerKeyPair::generate();
        const auto inviterKeys = inviterKey->agree(inviteeKey->publicKey(), HandshakeRole::inviter,
                                                   inviterId, inviteeId);
        const auto inviteeKeys = inviteeKey->agree(inviterKey->publicKey(), HandshakeRole::invitee,
                                                   inviteeId, inviterId);
        inviter.emplace(inviterId, inviteeId, inviterKeys->sendKey, inviterKeys->receiveKey);
        invitee.emplace(inviteeId, inviterId, inviteeKeys->sendKey, inviteeKeys->receiveKey);
    }
};

const std::vector<std::uint8_t> payload{'P', 'C', 'W', 'T', 1, 2, 3};

TEST(SealedChannel, OpensWhatTheOtherEndSealedInBothDirections)
{
    LinkEnds link;
    const OpenedMessage there = link.invitee->open(link.inviter->seal(SealedKind::data, payload));
    EXPECT_EQ(there.status, OpenStatus::opened);
    EXPECT_EQ(there.kind, SealedKind::data);
    EXPECT_EQ(there.payload, payload);
    const OpenedMessage back = link.inviter->open(link.invitee->seal(SealedKind::keepAlive, {}));
    EXPECT_EQ(back.status, OpenStatus::opened);
    EXPECT_EQ(back.kind, SealedKind::keepAlive);
    // A datagram never opens at its own sender.
    EXPECT_NE(link.inviter->open(link.inviter->seal(SealedKind::data, payload)).status,
              OpenStatus::opened);
}

TEST(SealedChannel, EveryFlippedBitIsRefusedAndTheChannelGoesOn)
{
    LinkEnds link;
    const std::vector<std::uint8_t> datagram = link.inviter->seal(SealedKind::data, payload);
    // Every bit of the whole datagram, header included, is flipped once. Because the original
    // still opens afterwards, a refused datagram leaves the replay state unchanged.
    for (std::size_t bit = 0; bit < datagram.size() * 8; ++bit) {
        std::vector<std::uint8_t> changed = datagram;
        changed[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        EXPECT_NE(link.invitee->open(changed).status, OpenStatus::opened) << bit;
    }
    // None of them spent the counter.
    EXPECT_EQ(link.invitee->open(datagram).status, OpenStatus::opened);
}

TEST(SealedChannel, ReplaysAndCountersBelowTheWindowAreRefused)
{
    LinkEnds link;
    std::vector<std::vector<std::uint8_t>> sent;
    // The i-th datagram carries counter i + 1, as the known-answer test's consecutive seals show.
    // None is opened until all 70 are sealed.
    for (int index = 0; index < 70; ++index) {
        sent.push_back(link.inviter->seal(SealedKind::data, payload));
    }
    // Opening the newest first sets the top of the window to counter 70.
    EXPECT_EQ(link.invitee->open(sent[69]).status, OpenStatus::opened);
    EXPECT_EQ(link.invitee->open(sent[69]).status, OpenStatus::replayed);
    // Late but inside the window: still good once, then a replay.
    EXPECT_EQ(link.invitee->open(sent[10]).status, OpenStatus::opened);
    EXPECT_EQ(link.invitee->open(sent[10]).status, OpenStatus::replayed);
    // Counter 6 is 64 behind counter 70.
    EXPECT_EQ(link.invitee->open(sent[5]).status, OpenStatus::replayed);
}

TEST(SealedChannel, RefusesPayloadsItMayNotCarry)
{
    LinkEnds link;
    // Data must carry at least one byte and a keep-alive none; breaking either rule gives an empty
    // vector instead of a datagram.
    EXPECT_TRUE(link.inviter->seal(SealedKind::data, {}).empty());
    EXPECT_TRUE(link.inviter->seal(SealedKind::keepAlive, payload).empty());
    // A payload of exactly maximumPayloadBytes seals and arrives unchanged, while one byte more is
    // refused at sealing.
    const std::vector<std::uint8_t> largest(maximumPayloadBytes, 7);
    EXPECT_EQ(link.invitee->open(link.inviter->seal(SealedKind::data, largest)).payload, largest);
    EXPECT_TRUE(
        link.inviter->seal(SealedKind::data, std::vector<std::uint8_t>(maximumPayloadBytes + 1, 7))
            .empty());
}

TEST(KeyAgreement, LowOrderPeerKeysGiveNoKeys)
{
    const auto key = PeerKeyPair::generate();
    ASSERT_TRUE(key);
    PublicKey zero{};
    PublicKey one{};
    one[0] = 1;
    // agree must return no keys for the all-zero key or for the key whose first byte is 1.
    EXPECT_FALSE(key->agree(zero, HandshakeRole::inviter, PeerId{1}, PeerId{2}));
    EXPECT_FALSE(key->agree(one, HandshakeRole::inviter, PeerId{1}, PeerId{2}));
}

// A fuzzer's or a test's peer must be the same peer on every run, and still a peer whose id
// only its key can claim.
TEST(KeyAgreement, AnIdentityOfFixedBytesIsTheSamePeerEachTime)
{
    std::array<std::uint8_t, 32> bytes{};
    bytes.fill(0x33);
    // The same 32 bytes twice give the same key and id, and one flipped bit in byte 8 gives
    // another id. The id equals peerIdOfKey of the public key, and each side's handshake key from
    // the other's public key is the same.
    const std::optional<PeerIdentity> first = PeerIdentity::fromPrivateBytes(bytes);
    const std::optional<PeerIdentity> again = PeerIdentity::fromPrivateBytes(bytes);
    bytes[8] ^= 1;
    const std::optional<PeerIdentity> other = PeerIdentity::fromPrivateBytes(bytes);
    ASSERT_TRUE(first && again && other);
    EXPECT_EQ(first->publicKey(), again->publicKey());
    EXPECT_EQ(first->id(), again->id());
    EXPECT_EQ(first->id(), peerIdOfKey(first->publicKey()));
    EXPECT_NE(first->id(), other->id());
    EXPECT_EQ(first->keyPair().handshakeKey(other->publicKey()),
              other->keyPair().handshakeKey(first->publicKey()));
}

// Known answers recorded from the link as it shipped: peers of another build must keep opening
// what this one seals, so any change to the keys, nonces or framing shows here.
TEST(SealedChannel, SealsFixedKeysToTheBytesPeersAlreadySpeak)
{
    // Inviter private bytes run 1 to 32 and invitee bytes 0x80 to 0x9F, so every run derives the
    // same keys.
    std::array<std::uint8_t, 32> inviterBytes{};
    std::array<std::uint8_t, 32> inviteeBytes{};
    for (std::size_t index = 0; index < 32; ++index) {
        inviterBytes[index] = static_cast<std::uint8_t>(index + 1);
        inviteeBytes[index] = static_cast<std::uint8_t>(0x80 + index);
    }
    const auto inviterKey = PeerKeyPair::fromPrivateBytes(inviterBytes);
    const auto inviteeKey = PeerKeyPair::fromPrivateBytes(inviteeBytes);
    ASSERT_TRUE(inviterKey && inviteeKey);
    const PeerId inviterId{0xA1};
    const PeerId inviteeId{0xB2};
    const auto keys =
        inviterKey->agree(inviteeKey->publicKey(), HandshakeRole::inviter, inviterId, inviteeId);
    const auto handshake = inviterKey->handshakeKey(inviteeKey->publicKey());
    ASSERT_TRUE(keys && handshake);
    EXPECT_EQ(crypto::hexText(keys->sendKey),
              "1df46623eebf8c85155de8fa3f5784771a4dd4d8fcca87923ea505692d6b50c0");
    EXPECT_EQ(crypto::hexText(keys->receiveKey),
              "783c344679c1ddb7db208ffd897432f863d9034ab1a9d595e49c7131d46d2f0f");
    EXPECT_EQ(crypto::hexText(*handshake),
              "c7f6ad6ec41b455a16bfedf925bb5ad5bd8ad36137ebf820574fa8d19b633470");
    EXPECT_EQ(crypto::hexText(handshakeTag(*handshake, payload)),
              "8988b660b2e244b3278d6b9548e1edc2");

    SealedChannel channel(inviterId, inviteeId, keys->sendKey, keys->receiveKey);
    EXPECT_EQ(crypto::hexText(channel.seal(SealedKind::data, payload)),
              "54574e5002040000a1000000000000000000000000000000b20000000000000000000000000000000100"
              "00000000000000c80c800e7ff3b21806707feda0b0a74536060988b7b1c9");
    // The same channel seals a second time, so this expected string belongs to the second seal and
    // depends on the call before it.
    EXPECT_EQ(crypto::hexText(channel.seal(SealedKind::keepAlive, {})),
              "54574e5002040000a1000000000000000000000000000000b20000000000000000000000000000000200"
              "000000000000e91dd991573de4d47e160613c1b969780e");
}

} // namespace
} // namespace platform::peers
