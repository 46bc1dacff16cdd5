#pragma once

// Reads the datagrams waiting on a UDP socket many at a time, with one system call for up to
// `capacity` of them, so that a peer under a flood empties its queue faster than one sending
// process can fill it, and a beacon from an honest peer is not lost to a full queue. Its
// buffers are made once: its memory does not grow with what arrives.

#include "platform/peers/NearbyWire.h"

#include <asio/ip/udp.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct iovec;
struct mmsghdr;
struct sockaddr_in;

namespace platform::peers {

class DatagramBatch {
public:
    static constexpr std::size_t capacity = 32;
    // One byte more than a datagram may carry, so that a longer one shows as such.
    static constexpr std::size_t bufferBytes = maximumDatagramBytes + 1;

    DatagramBatch();
    ~DatagramBatch();
    DatagramBatch(const DatagramBatch&) = delete;
    DatagramBatch& operator=(const DatagramBatch&) = delete;

    // Reads what is waiting on the non-blocking socket, at most `capacity`; how many were read
    // (0 when none was waiting or the socket failed).
    std::size_t receive(int socketHandle);

    // The index-th datagram of the last receive, cut to bufferBytes, and its sender.
    std::span<const std::uint8_t> datagram(std::size_t index) const;
    asio::ip::udp::endpoint sender(std::size_t index) const;

private:
    std::vector<std::array<std::uint8_t, bufferBytes>> m_buffers;
    std::vector<iovec> m_pieces;
    std::vector<sockaddr_in> m_senders;
    std::vector<mmsghdr> m_messages;
};

} // namespace platform::peers
