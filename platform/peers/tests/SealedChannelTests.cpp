#include "KeyAgreement.h"
#include "platform/peers/SealedChannel.h"

#include <gtest/gtest.h>

namespace platform::peers {
namespace {

// Two ends of one link, keyed by a real exchange.
struct LinkEnds {
    PeerId inviterId{0xA1};
    PeerId inviteeId{0xB2};
    std::optional<SealedChannel> inviter;
    std::optional<SealedChannel> invitee;

    LinkEnds()
    {
        const auto inviterKey = X25519KeyPair::generate();
        const auto inviteeKey = X25519KeyPair::generate();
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
    for (int index = 0; index < 70; ++index) {
        sent.push_back(link.inviter->seal(SealedKind::data, payload));
    }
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
    EXPECT_TRUE(link.inviter->seal(SealedKind::data, {}).empty());
    EXPECT_TRUE(link.inviter->seal(SealedKind::keepAlive, payload).empty());
    const std::vector<std::uint8_t> largest(maximumPayloadBytes, 7);
    EXPECT_EQ(link.invitee->open(link.inviter->seal(SealedKind::data, largest)).payload, largest);
    EXPECT_TRUE(
        link.inviter->seal(SealedKind::data, std::vector<std::uint8_t>(maximumPayloadBytes + 1, 7))
            .empty());
}

TEST(KeyAgreement, LowOrderPeerKeysGiveNoKeys)
{
    const auto key = X25519KeyPair::generate();
    ASSERT_TRUE(key);
    PublicKey zero{};
    PublicKey one{};
    one[0] = 1;
    EXPECT_FALSE(key->agree(zero, HandshakeRole::inviter, PeerId{1}, PeerId{2}));
    EXPECT_FALSE(key->agree(one, HandshakeRole::inviter, PeerId{1}, PeerId{2}));
}

} // namespace
} // namespace platform::peers
