#include "PeerSockets.h"

#include <asio/ip/multicast.hpp>

#include <utility>

namespace platform::peers {

namespace {

using asio::ip::udp;

// What the kernel may hold of beacons not yet read.
constexpr int discoveryQueueBytes = 2 << 20;

} // namespace

PeerSockets::PeerSockets(asio::io_context& context, NearbyConfiguration configuration)
    : m_configuration(std::move(configuration))
    , m_socket(context)
    , m_discoverySocket(context)
    , m_timer(context)
{
}

bool PeerSockets::open(Handlers handlers)
{
    asio::error_code error;
    const asio::ip::address_v4 interfaceAddress =
        asio::ip::make_address_v4(m_configuration.interfaceAddress, error);
    m_group = asio::ip::make_address_v4(m_configuration.multicastGroup, error);
    if (error || !m_group.is_multicast()) {
        return false;
    }
    m_socket.open(udp::v4(), error);
    m_socket.bind(udp::endpoint(interfaceAddress, 0), error);
    if (!interfaceAddress.is_unspecified()) {
        m_socket.set_option(asio::ip::multicast::outbound_interface(interfaceAddress), error);
    }
    m_socket.set_option(asio::ip::multicast::hops(1), error);
    m_socket.set_option(asio::ip::multicast::enable_loopback(true), error);
    m_socket.non_blocking(true, error);
    if (error) {
        m_socket.close(error);
        return false;
    }
    m_handlers = std::move(handlers);
    m_open = true;
    receive();
    scheduleTick();
    return true;
}

bool PeerSockets::joinDiscovery()
{
    if (m_discoverySocket.is_open()) {
        return true;
    }
    asio::error_code error;
    const asio::ip::address_v4 interfaceAddress =
        asio::ip::make_address_v4(m_configuration.interfaceAddress, error);
    m_discoverySocket.open(udp::v4(), error);
    m_discoverySocket.set_option(udp::socket::reuse_address(true), error);
    // A longer queue rides out the moments a loaded machine does not run the peer, while a
    // flood keeps filling it; the system caps it at its own limit (net.core.rmem_max).
    asio::error_code ignored;
    m_discoverySocket.set_option(asio::socket_base::receive_buffer_size(discoveryQueueBytes),
                                 ignored);
    m_discoverySocket.bind(udp::endpoint(m_group, m_configuration.discoveryPort), error);
    m_discoverySocket.set_option(asio::ip::multicast::join_group(m_group, interfaceAddress), error);
    if (error) {
        m_discoverySocket.close(error);
        return false;
    }
    receiveBeacons();
    return true;
}

void PeerSockets::leaveDiscovery()
{
    asio::error_code error;
    m_discoverySocket.close(error);
}

void PeerSockets::close()
{
    leaveDiscovery();
    asio::error_code error;
    m_socket.close(error);
    m_timer.cancel();
    m_open = false;
    m_handlers = {};
}

void PeerSockets::send(std::span<const std::uint8_t> datagram, const udp::endpoint& to)
{
    if (datagram.empty() || !m_open) {
        return;
    }
    asio::error_code error;
    m_socket.send_to(asio::buffer(datagram.data(), datagram.size()), to, 0, error);
}

void PeerSockets::sendToGroup(std::span<const std::uint8_t> datagram)
{
    send(datagram, udp::endpoint(m_group, m_configuration.discoveryPort));
}

void PeerSockets::receive()
{
    m_socket.async_receive_from(
        asio::buffer(m_buffer), m_sender,
        [self = shared_from_this()](asio::error_code error, std::size_t length) {
            if (error == asio::error::operation_aborted || !self->m_socket.is_open()) {
                return;
            }
            if (!error) {
                self->m_handlers.received(
                    std::span<const std::uint8_t>(self->m_buffer.data(), length), self->m_sender,
                    false);
            }
            self->receive();
        });
}

void PeerSockets::receiveBeacons()
{
    m_discoverySocket.async_wait(
        udp::socket::wait_read, [self = shared_from_this()](asio::error_code error) {
            if (error == asio::error::operation_aborted || !self->m_discoverySocket.is_open()) {
                return;
            }
            if (!error) {
                self->readWaitingBeacons();
            }
            self->receiveBeacons();
        });
}

void PeerSockets::readWaitingBeacons()
{
    // A bounded number a turn, so that the timers and the peer's own socket get theirs.
    constexpr int batchesPerTurn = 16;
    for (int batch = 0; batch < batchesPerTurn; ++batch) {
        const std::size_t count = m_beaconBatch.receive(m_discoverySocket.native_handle());
        for (std::size_t index = 0; index < count && m_open; ++index) {
            m_handlers.received(m_beaconBatch.datagram(index), m_beaconBatch.sender(index), true);
        }
        if (count < DatagramBatch::capacity) {
            return;
        }
    }
}

void PeerSockets::readBeforeTick()
{
    // A tick judges which links and peers went silent. When the actor has not run for a while,
    // what arrived meanwhile still waits in the queues, behind this tick but for one datagram a
    // socket; the silence was then this peer's own, so what waits is read first. A bounded
    // number, so that a flood cannot hold the tick back.
    constexpr int batchesPerTick = 8;
    for (int batch = 0; batch < batchesPerTick && m_open; ++batch) {
        const std::size_t count = m_waitingBatch.receive(m_socket.native_handle());
        for (std::size_t index = 0; index < count && m_open; ++index) {
            m_handlers.received(m_waitingBatch.datagram(index), m_waitingBatch.sender(index),
                                false);
        }
        if (count < DatagramBatch::capacity) {
            break;
        }
    }
    if (m_open && m_discoverySocket.is_open()) {
        readWaitingBeacons();
    }
}

void PeerSockets::scheduleTick()
{
    m_timer.expires_after(m_configuration.timings.tickInterval);
    m_timer.async_wait([self = shared_from_this()](asio::error_code error) {
        if (error || !self->m_open) {
            return;
        }
        self->readBeforeTick();
        if (!self->m_open) {
            return;
        }
        self->m_handlers.tick();
        self->scheduleTick();
    });
}

} // namespace platform::peers
