#pragma once

// The datagrams of the nearby-peer layer, little-endian and packed, each starting with a magic
// and the protocol version. Readers refuse anything that is not exactly well formed: every
// length is checked against the bytes present and against the limits below before it is used.
//
// Beacon, to the discovery group: "TWNB", version, kind 0, two reserved zero bytes, the peer id
// (16) and the identity key it is drawn from (32), then the service type and display name, each
// with a one-byte length, and the discovery pairs: a count, then key and value with one-byte
// lengths, keys in ascending order.
//
// Control, to a peer's own socket: "TWNP", version, kind, two reserved zero bytes, sender and
// recipient ids (16 each); then for an invitation or an acceptance the invitation number (8),
// the sender's fresh X25519 link key (32), its identity key (32) and its display name; for a
// refusal the invitation number; for a sealed datagram the message counter (8) and the
// ChaCha20-Poly1305 ciphertext with its 16-byte tag; for a probe the browser's challenge (8) and
// its identity key (32); for a probe's answer the challenge it answers. Invitations,
// acceptances, refusals and answers end in a 16-byte handshake tag over every byte before it,
// made with the key the two identities share; a probe carries none, so that a browser spends no
// key agreement on a peer until it has answered. The first 48 bytes of a sealed datagram are its
// associated data.
//
// Probes and answers came after the first four kinds: a peer that does not know them drops them
// as malformed, and every message it does know is as it was.

#include "platform/peers/PeerId.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::peers {

inline constexpr std::uint32_t beaconMagic = 0x424E5754;  // "TWNB"
inline constexpr std::uint32_t controlMagic = 0x504E5754; // "TWNP"
inline constexpr std::uint8_t protocolVersion = 2;

inline constexpr std::size_t maximumServiceTypeBytes = 15;
inline constexpr std::size_t maximumDisplayNameBytes = 63;
inline constexpr std::size_t maximumDiscoveryEntries = 4;
inline constexpr std::size_t maximumDiscoveryKeyBytes = 32;
inline constexpr std::size_t maximumDiscoveryValueBytes = 128;
// What one unreliable send may carry.
inline constexpr std::size_t maximumPayloadBytes = 1200;
// Anything longer is dropped unread.
inline constexpr std::size_t maximumDatagramBytes = 1400;

inline constexpr std::size_t publicKeyBytes = sizeof(PublicKey);
inline constexpr std::size_t handshakeTagBytes = 16;
inline constexpr std::size_t authenticationTagBytes = 16;
inline constexpr std::size_t sealedHeaderBytes = 48;

using HandshakeTag = std::array<std::uint8_t, handshakeTagBytes>;
using DiscoveryInfo = std::map<std::string, std::string>;

struct Beacon {
    PeerId peerId{};
    PublicKey identityKey{};
    std::string serviceType;
    std::string displayName;
    DiscoveryInfo discoveryInfo;

    bool operator==(const Beacon&) const = default;
};

enum class ControlKind : std::uint8_t {
    invitation = 1,
    acceptance = 2,
    refusal = 3,
    sealed = 4,
    probe = 5,
    probeAnswer = 6,
};

struct ControlMessage {
    ControlKind kind = ControlKind::invitation;
    PeerId sender{};
    PeerId recipient{};
    // The invitation number, the counter of a sealed datagram or a probe's challenge.
    std::uint64_t number = 0;
    // Invitations and acceptances only: the link key, the identity key and the name; probes
    // carry the identity key alone.
    PublicKey publicKey{};
    PublicKey identityKey{};
    std::string displayName;
    // Sealed datagrams only: the ciphertext and tag.
    std::vector<std::uint8_t> sealedBody;
    // Every kind but sealed and probe: proves the sender holds the identity its id is drawn
    // from.
    HandshakeTag handshakeTag{};

    bool operator==(const ControlMessage&) const = default;
};

// What sealed datagrams carry once opened: one kind byte, then the payload of a data message.
enum class SealedKind : std::uint8_t { confirmation = 1, keepAlive = 2, goodbye = 3, data = 4 };

// Whether a text fits a field: well-formed UTF-8 of 1 to maximumBytes bytes without control
// characters (maximumBytes 0 also allows the empty text).
bool isFieldText(const std::string& text, std::size_t maximumBytes, bool allowEmpty = false);

// Empty when a field is outside its limits.
std::vector<std::uint8_t> writeBeacon(const Beacon& beacon);
std::optional<Beacon> readBeacon(std::span<const std::uint8_t> datagram);

// Empty when a field is outside its limits. A sealed message takes its body as it stands.
std::vector<std::uint8_t> writeControl(const ControlMessage& message);
// The bytes a handshake tag covers: all of a written invitation, acceptance or refusal but
// its tag.
std::span<const std::uint8_t> handshakeTagCoverage(std::span<const std::uint8_t> written);
std::optional<ControlMessage> readControl(std::span<const std::uint8_t> datagram);

} // namespace platform::peers
