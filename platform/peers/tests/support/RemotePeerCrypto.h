#pragma once

// The keys and seals of a remote peer that a test or fuzz target plays: an identity made from
// fixed private bytes, fresh link keys per handshake, and its own sealing of a link's datagrams.
// It is written from the wire format alone, not with the layer's own key code, so that a fault
// there cannot hide itself by agreeing with itself.

#include "platform/peers/NearbyWire.h"
#include "platform/peers/PeerId.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::peers::testing {

using Key = std::array<std::uint8_t, 32>;

// An X25519 pair from 32 private bytes.
struct KeyPair {
    struct PrivateKey;
    std::shared_ptr<const PrivateKey> privateKey;
    PublicKey publicKey{};
};
KeyPair keyPairFrom(const Key& privateBytes);

// The secret of two X25519 keys; nothing for a key that gives none.
std::optional<Key> sharedSecret(const KeyPair& own, const PublicKey& remote);

// The key that tags the handshakes of two identities.
std::optional<Key> handshakeKeyOf(const KeyPair& ownIdentity, const PublicKey& remoteIdentity);

// HMAC-SHA256 over the covered bytes, cut to the tag's length.
HandshakeTag tagOf(const Key& key, std::span<const std::uint8_t> covered);

// What an invitation or an acceptance carries besides its ids and number.
struct HandshakeOffer {
    PublicKey linkKey{};
    PublicKey identityKey{};
    std::string displayName;
};

// A control message of `kind` from `sender` to `recipient`, with every field its kind does not
// carry left empty: a handshake's tag comes from tagging it, a sealed datagram's body from
// sealing it, and a refusal offers nothing.
ControlMessage controlMessage(ControlKind kind, const PeerId& sender, const PeerId& recipient,
                              std::uint64_t number, HandshakeOffer offer = {});

// The two directions of a link as the inviter sees them.
struct LinkKeys {
    Key inviterToInvitee{};
    Key inviteeToInviter{};
};
std::optional<LinkKeys> linkKeysOf(const KeyPair& ownLinkKey, const PublicKey& remoteLinkKey,
                                   const PeerId& inviter, const PeerId& invitee,
                                   const PublicKey& inviterKey, const PublicKey& inviteeKey);

// One direction pair of a link, with its own counter.
struct Channel {
    PeerId self{};
    PeerId remote{};
    Key sendKey{};
    Key receiveKey{};
    std::uint64_t nextCounter = 1;
};

// A sealed datagram of `kind` (the plaintext's first byte) and payload.
std::vector<std::uint8_t> seal(Channel& channel, std::uint8_t kind,
                               std::span<const std::uint8_t> payload);
// The plaintext (kind byte first) of a sealed datagram from the channel's remote peer.
std::optional<std::vector<std::uint8_t>> open(const Channel& channel,
                                              std::span<const std::uint8_t> datagram);

} // namespace platform::peers::testing
