#pragma once

// The sockets of a nearby peer on its actor's io_context: its own UDP socket for the control
// protocol and sealed datagrams, the discovery group's socket while it browses, and the timer
// that ticks its session. It reads, sends and ticks and decides nothing: every datagram read
// and every tick goes to the handlers. Beacons are read many at a time, so that a flood from
// one process empties from the queue faster than it fills it. Reads and ticks keep this object
// alive until close() ends them. Called on the actor only, and calls its handlers there.

#include "DatagramBatch.h"

#include "platform/peers/NearbyPeer.h"

#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace platform::peers {

class PeerSockets : public std::enable_shared_from_this<PeerSockets> {
public:
    struct Handlers {
        std::function<void(std::span<const std::uint8_t>, const asio::ip::udp::endpoint& sender,
                           bool isDiscovery)>
            received;
        std::function<void()> tick;
    };

    PeerSockets(asio::io_context& context, NearbyConfiguration configuration);

    // Opens the peer's own socket on the configured interface and starts reading and ticking;
    // false when the configuration or the system leaves it without one.
    bool open(Handlers handlers);
    // Joins the discovery group; true when it is joined now.
    bool joinDiscovery();
    void leaveDiscovery();
    void close();
    bool isOpen() const { return m_open; }

    // Unreliable by design: a full send buffer or an unreachable peer loses the datagram.
    void send(std::span<const std::uint8_t> datagram, const asio::ip::udp::endpoint& to);
    void sendToGroup(std::span<const std::uint8_t> datagram);

private:
    void receive();
    void receiveBeacons();
    void readWaitingBeacons();
    void readBeforeTick();
    void scheduleTick();

    NearbyConfiguration m_configuration;
    Handlers m_handlers;
    bool m_open = false;
    asio::ip::address_v4 m_group;
    asio::ip::udp::socket m_socket;
    asio::ip::udp::socket m_discoverySocket;
    asio::steady_timer m_timer;
    std::array<std::uint8_t, maximumDatagramBytes + 1> m_buffer{};
    asio::ip::udp::endpoint m_sender;
    DatagramBatch m_beaconBatch;
    // Its own, since a read already done may wait in m_buffer for its handler.
    DatagramBatch m_waitingBatch;
};

} // namespace platform::peers
