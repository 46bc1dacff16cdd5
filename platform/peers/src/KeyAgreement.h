#pragma once

// The key agreement of a link: a fresh X25519 key pair per handshake, and the two directions'
// ChaCha20-Poly1305 keys drawn from the shared secret with HKDF-SHA256. The information string
// binds both peer ids and both public keys, in the inviter-first order, so the two sides derive
// the same pair and a key sent by one link cannot be replayed into another.
//
// The handshake itself is authenticated by the peers' identity keys, X25519 pairs kept for a
// peer's life: the secret two identities share gives an HMAC-SHA256 key that only they can
// make, and every invitation, acceptance and refusal carries a tag under it.

#include "platform/peers/NearbyWire.h"
#include "platform/peers/PeerId.h"
#include "platform/peers/SealedChannel.h"

#include "platform/crypto/SealedChannelCrypto.h"

#include <optional>
#include <vector>

namespace platform::peers {

enum class HandshakeRole { inviter, invitee };

struct LinkKeys {
    SymmetricKey sendKey{};
    SymmetricKey receiveKey{};
};

// The crypto layer's X25519 key pair with what a link makes of it: the two directions' keys
// and the handshake key between two identities.
class PeerKeyPair {
public:
    explicit PeerKeyPair(crypto::X25519KeyPair key);

    // Nothing when the system cannot make a key.
    static std::optional<PeerKeyPair> generate();
    // A key from known private bytes, for tests.
    static std::optional<PeerKeyPair> fromPrivateBytes(std::span<const std::uint8_t, 32> bytes);

    const PublicKey& publicKey() const { return m_key.publicKey(); }

    // Nothing for a peer key that gives no usable secret (such as a low-order point).
    std::optional<LinkKeys> agree(const PublicKey& remoteKey, HandshakeRole role,
                                  const PeerId& self, const PeerId& remote) const;
    // The key that tags handshakes between this identity and the remote one; both sides get the
    // same key. Nothing for a remote key that gives no usable secret.
    std::optional<SymmetricKey> handshakeKey(const PublicKey& remoteIdentity) const;

private:
    crypto::X25519KeyPair m_key;
};

HandshakeTag handshakeTag(const SymmetricKey& key, std::span<const std::uint8_t> covered);
// Compared in constant time.
bool handshakeTagMatches(const SymmetricKey& key, std::span<const std::uint8_t> covered,
                         const HandshakeTag& tag);
// A written handshake message with its tag in place; empty when a field is outside its limits.
std::vector<std::uint8_t> taggedControl(const ControlMessage& message, const SymmetricKey& key);

} // namespace platform::peers
