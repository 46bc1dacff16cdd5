#pragma once

// Which datagrams to a peer's own socket are worked on at all. Everything a sender can make
// the peer do is bounded: a handshake, a probe or its answer costs a key agreement, so they are
// worked on only within a budget per sending address (budgetPeersPerAddress times the retry rate
// of one peer, twice that as a burst); sealed datagrams are cheap to refuse and are taken as
// they come. What does not read as a control message to this peer is dropped as malformed and
// charged to no address; what is over budget is dropped before any key is used; each counted.
// Called on the session's one thread, with the time it is now.

#include "PeerContext.h"
#include "SourceBudget.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::peers {

class PeerAdmission {
public:
    explicit PeerAdmission(PeerContext& context);

    // The message a datagram carries, when it is to be worked on.
    std::optional<ControlMessage> admit(std::span<const std::uint8_t> datagram,
                                        const asio::ip::udp::endpoint& sender,
                                        std::chrono::steady_clock::time_point now);

private:
    PeerContext& m_context;
    SourceBudget m_handshakeBudget;
};

} // namespace platform::peers
