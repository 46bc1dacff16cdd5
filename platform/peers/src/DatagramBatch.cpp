/*
 * Receives up to capacity datagrams per recvmmsg call into fixed buffers, each header's single
 * iovec pointing at its own buffer; datagram and sender read what the last receive left at an
 * index.
 */
#include "DatagramBatch.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace platform::peers {

DatagramBatch::DatagramBatch()
    : m_buffers(capacity)
    , m_pieces(capacity)
    , m_senders(capacity)
    , m_messages(capacity)
{
    for (std::size_t index = 0; index < capacity; ++index) {
        m_pieces[index] = {m_buffers[index].data(), bufferBytes};
    }
}

DatagramBatch::~DatagramBatch() = default;

std::size_t DatagramBatch::receive(int socketHandle)
{
    for (std::size_t index = 0; index < capacity; ++index) {
        msghdr& header = m_messages[index].msg_hdr;
        // Headers are reset every call because the kernel overwrites msg_namelen and msg_len with
        // what each datagram carried.
        header = {};
        header.msg_name = &m_senders[index];
        header.msg_namelen = sizeof(sockaddr_in);
        header.msg_iov = &m_pieces[index];
        header.msg_iovlen = 1;
        m_messages[index].msg_len = 0;
    }
    const int count = recvmmsg(socketHandle, m_messages.data(), capacity, MSG_DONTWAIT, nullptr);
    // A failed call, as when nothing waits on the non-blocking socket, returns -1 and is reported
    // as 0.
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

std::span<const std::uint8_t> DatagramBatch::datagram(std::size_t index) const
{
    return {m_buffers[index].data(), m_messages[index].msg_len};
}

asio::ip::udp::endpoint DatagramBatch::sender(std::size_t index) const
{
    const sockaddr_in& sender = m_senders[index];
    // A sender that is not IPv4, or whose address did not fill a sockaddr_in, gives a default
    // endpoint.
    if (m_messages[index].msg_hdr.msg_namelen < sizeof(sockaddr_in) ||
        sender.sin_family != AF_INET) {
        return {};
    }
    return {asio::ip::address_v4(ntohl(sender.sin_addr.s_addr)), ntohs(sender.sin_port)};
}

} // namespace platform::peers
