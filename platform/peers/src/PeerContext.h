#pragma once

// What every part of a peer's session shares: who the peer is, its timings, its counters of
// what it dropped, and where its datagrams and news go. Made once by the session and lent to
// each part, all on the session's one thread.

#include "PeerSessionOutput.h"

#include "platform/peers/NearbyPeer.h"
#include "platform/peers/PeerIdentity.h"
#include "platform/peers/SealedChannel.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::peers {

struct PeerContext {
    PeerInfo self;
    // Without one, the peer finds, reaches and is reached by nobody.
    std::optional<PeerIdentity> identity;
    NearbyTimings timings;
    // Known to this peer alone, made afresh for each session: keys the challenges of its probes
    // and seeds its random choices.
    SymmetricKey secret{};

    // One of the secret's four 64-bit words, each for one use.
    std::uint64_t secretWord(std::size_t word) const
    {
        std::uint64_t value = 0;
        for (std::size_t index = 0; index < 8; ++index) {
            value |= std::uint64_t{secret[(word % 4) * 8 + index]} << (8 * index);
        }
        return value;
    }
    NearbyPeerStatistics statistics;
    PeerSessionOutput& output;
};

} // namespace platform::peers
