#pragma once

// Who a nearby peer is: an identifier drawn from the public half of the peer's identity key
// (PeerIdentity), which keys every link and message, and the display name it shows, which is
// only ever shown.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace platform::peers {

using PeerId = std::array<std::uint8_t, 16>;
// An X25519 public key, as it travels.
using PublicKey = std::array<std::uint8_t, 32>;

struct PeerInfo {
    PeerId id{};
    std::string displayName;

    bool operator==(const PeerInfo&) const = default;
};

enum class PeerState { notConnected, connecting, connected };

// A fresh identifier from the system's random source, bound to no key; nothing when the source
// failed.
std::optional<PeerId> makeRandomPeerId();
// The identifier of whoever holds the private half of `identityKey`: the first 16 bytes of
// its SHA-256, so an identifier cannot be claimed without the key.
PeerId peerIdOfKey(const PublicKey& identityKey);
// Lower-case hexadecimal, 32 characters.
std::string peerIdText(const PeerId& id);

} // namespace platform::peers
