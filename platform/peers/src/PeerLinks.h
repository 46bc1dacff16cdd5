#pragma once

// The traffic of the links the handshake made: datagrams sealed under a link's own keys, both
// ways. A link ends only by its peer's sealed goodbye or its silence: a sealed datagram that is
// malformed, forged or replayed is dropped and counted and changes nothing, and only a fresh
// one shows where its peer now is. The first authentic datagram of a link that accepted an
// invitation completes its handshake. Called on the session's one thread, with the time it is
// now.

#include "PeerContext.h"
#include "PeerDiscovery.h"
#include "SessionRegistry.h"

#include <chrono>
#include <cstdint>
#include <span>

namespace platform::peers {

class PeerLinks {
public:
    using Clock = std::chrono::steady_clock;

    PeerLinks(PeerContext& context, SessionRegistry& registry, PeerDiscovery& discovery);

    // False when the link has no keys yet or the message cannot be sealed.
    bool sendSealed(PeerLink& link, SealedKind kind, std::span<const std::uint8_t> payload);
    // To every connected peer; false when the payload is empty or above maximumPayloadBytes,
    // or nobody is connected.
    bool sendToAll(std::span<const std::uint8_t> payload);
    void becomeConnected(PeerLink& link, Clock::time_point now);

    // A datagram that read as sealed, from `sender`.
    void receivedSealed(const ControlMessage& message, std::span<const std::uint8_t> datagram,
                        const asio::ip::udp::endpoint& sender, Clock::time_point now);

    // Whether a link has gone without news from its peer for too long: a connected one since
    // it last heard from it, any other past its deadline.
    bool hasLapsed(const PeerLink& link, Clock::time_point now) const;
    void keepAlive(PeerLink& link, Clock::time_point now);

private:
    // Counts what a datagram that did not open was; true when it opened.
    bool counted(OpenStatus status);

    PeerContext& m_context;
    SessionRegistry& m_registry;
    PeerDiscovery& m_discovery;
};

} // namespace platform::peers
