#pragma once

// Who a nearby peer is, provably: an X25519 key pair kept for as long as the peer is the same
// peer. Its public half travels in every beacon and handshake and the peer id is drawn from it
// (peerIdOfKey), so a datagram can only speak for an id when its sender holds the private half.

#include "platform/peers/PeerId.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace platform::peers {

class PeerKeyPair;

class PeerIdentity {
public:
    // Nothing when the system cannot make a key.
    static std::optional<PeerIdentity> generate();
    // The identity of known private bytes, for tests and fuzzers whose runs must repeat;
    // nothing for bytes the library refuses.
    static std::optional<PeerIdentity> fromPrivateBytes(std::span<const std::uint8_t, 32> bytes);

    const PeerId& id() const { return m_id; }
    const PublicKey& publicKey() const;
    // For the layer's own use; the type is not part of the interface.
    const PeerKeyPair& keyPair() const { return *m_keyPair; }

private:
    explicit PeerIdentity(std::shared_ptr<const PeerKeyPair> keyPair);

    std::shared_ptr<const PeerKeyPair> m_keyPair;
    PeerId m_id{};
};

} // namespace platform::peers
