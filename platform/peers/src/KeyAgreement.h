#pragma once

// The key agreement of a link: a fresh X25519 key pair per handshake, and the two directions'
// ChaCha20-Poly1305 keys drawn from the shared secret with HKDF-SHA256. The information string
// binds both peer ids and both public keys, in the inviter-first order, so the two sides derive
// the same pair and a key sent by one link cannot be replayed into another.

#include "platform/peers/NearbyWire.h"
#include "platform/peers/PeerId.h"
#include "platform/peers/SealedChannel.h"

#include <memory>
#include <optional>

namespace platform::peers {

enum class HandshakeRole { inviter, invitee };

struct LinkKeys {
    SymmetricKey sendKey{};
    SymmetricKey receiveKey{};
};

class EphemeralKeyPair {
public:
    // Nothing when the system cannot make a key.
    static std::optional<EphemeralKeyPair> generate();

    const PublicKey& publicKey() const { return m_publicKey; }

    // Nothing for a peer key that gives no usable secret (such as a low-order point).
    std::optional<LinkKeys> agree(const PublicKey& remoteKey, HandshakeRole role,
                                  const PeerId& self, const PeerId& remote) const;

private:
    struct PrivateKey;
    EphemeralKeyPair(std::shared_ptr<PrivateKey> privateKey, const PublicKey& publicKey);

    std::shared_ptr<PrivateKey> m_privateKey;
    PublicKey m_publicKey{};
};

} // namespace platform::peers
