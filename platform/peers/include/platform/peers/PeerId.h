#pragma once

// Who a nearby peer is: a random identifier made once per process, which keys every link and
// message, and the display name it shows, which is only ever shown.

#include <array>
#include <cstdint>
#include <string>

namespace platform::peers {

using PeerId = std::array<std::uint8_t, 16>;

struct PeerInfo {
    PeerId id{};
    std::string displayName;

    bool operator==(const PeerInfo&) const = default;
};

enum class PeerState { notConnected, connecting, connected };

// A fresh identifier from the system's random source.
PeerId makeRandomPeerId();
// Lower-case hexadecimal, 32 characters.
std::string peerIdText(const PeerId& id);

} // namespace platform::peers
