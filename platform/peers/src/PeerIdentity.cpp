/*
 * Holds a key pair, shared read-only through a shared_ptr, together with the peer id derived from
 * its public key. Both factories return nullopt when no key pair can be made.
 */
#include "platform/peers/PeerIdentity.h"

#include "KeyAgreement.h"

namespace platform::peers {

std::optional<PeerIdentity> PeerIdentity::generate()
{
    std::optional<PeerKeyPair> keyPair = PeerKeyPair::generate();
    if (!keyPair) {
        return std::nullopt;
    }
    return PeerIdentity(std::make_shared<const PeerKeyPair>(std::move(*keyPair)));
}

std::optional<PeerIdentity> PeerIdentity::fromPrivateBytes(std::span<const std::uint8_t, 32> bytes)
{
    std::optional<PeerKeyPair> keyPair = PeerKeyPair::fromPrivateBytes(bytes);
    if (!keyPair) {
        return std::nullopt;
    }
    return PeerIdentity(std::make_shared<const PeerKeyPair>(std::move(*keyPair)));
}

// The id comes from peerIdOfKey, the same function receivedInvitation uses to check a sender's key
// against its id.
PeerIdentity::PeerIdentity(std::shared_ptr<const PeerKeyPair> keyPair)
    : m_keyPair(std::move(keyPair))
    , m_id(peerIdOfKey(m_keyPair->publicKey()))
{
}

const PublicKey& PeerIdentity::publicKey() const
{
    return m_keyPair->publicKey();
}

} // namespace platform::peers
