#pragma once

// One direction pair of a peer link: seals outgoing messages and opens incoming ones with
// ChaCha20-Poly1305 under the keys the handshake agreed. The nonce is the message counter,
// which never repeats in one direction; a sliding window of the last 64 counters drops
// replayed datagrams, and a datagram is only taken into the window once its tag has checked.

#include "platform/peers/NearbyWire.h"
#include "platform/peers/PeerId.h"

#include "platform/crypto/SealedChannelCrypto.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform::peers {

using SymmetricKey = crypto::SymmetricKey;

enum class OpenStatus { opened, malformed, forged, replayed };

struct OpenedMessage {
    OpenStatus status = OpenStatus::malformed;
    SealedKind kind = SealedKind::keepAlive;
    std::vector<std::uint8_t> payload;
};

class SealedChannel {
public:
    static constexpr std::size_t replayWindow = crypto::ReplayWindow::length;

    SealedChannel(const PeerId& self, const PeerId& remote, const SymmetricKey& sendKey,
                  const SymmetricKey& receiveKey);

    // The whole datagram; empty for a payload above maximumPayloadBytes, for a payload on any
    // kind but data, or once the counter is spent.
    std::vector<std::uint8_t> seal(SealedKind kind, std::span<const std::uint8_t> payload);
    // Takes a datagram that readControl read as sealed, from the remote peer to this one.
    OpenedMessage open(std::span<const std::uint8_t> datagram);

private:
    PeerId m_self;
    PeerId m_remote;
    SymmetricKey m_sendKey;
    SymmetricKey m_receiveKey;
    std::uint64_t m_nextSendCounter = 1;
    crypto::ReplayWindow m_received;
};

} // namespace platform::peers
