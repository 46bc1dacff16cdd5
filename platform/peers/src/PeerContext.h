#pragma once

// What every part of a peer's session shares: who the peer is, its timings, its counters of
// what it dropped, and where its datagrams and news go. Made once by the session and lent to
// each part, all on the session's one thread.

#include "PeerSessionOutput.h"

#include "platform/peers/NearbyPeer.h"
#include "platform/peers/PeerIdentity.h"

#include <optional>

namespace platform::peers {

struct PeerContext {
    PeerInfo self;
    // Without one, the peer finds, reaches and is reached by nobody.
    std::optional<PeerIdentity> identity;
    NearbyTimings timings;
    NearbyPeerStatistics statistics;
    PeerSessionOutput& output;
};

} // namespace platform::peers
