#pragma once

// The hosting table's listener: the socket on the configured address and port, the pairing code
// made for it, and the task that accepts connections and hands each on as it comes, under a flood
// a batch at a time. What is said to a connection is TableLinkHostPairing's.
//
// I/O thread only.

#include "platform/session/TableLinkTypes.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace platform::session {

class TableLinkListener : public std::enable_shared_from_this<TableLinkListener> {
public:
    using AcceptHandler = std::function<void(asio::ip::tcp::socket)>;

    TableLinkListener(asio::io_context& io, AcceptHandler onAccepted);

    // Listens at the configuration under a fresh pairing code, closing what listened before;
    // hosting() then says where and under which code.
    TableLinkActivation listen(const HostConfiguration& configuration);
    bool isListeningAt(const HostConfiguration& configuration) const;
    const std::optional<TableLinkHosting>& hosting() const { return m_hosting; }
    void close();
    // Once the I/O thread has stopped: accepts nothing more.
    void shutDown();

private:
    struct Listening {
        HostConfiguration configuration;
        std::shared_ptr<asio::ip::tcp::acceptor> acceptor;
    };

    static asio::awaitable<void> acceptLoop(std::shared_ptr<TableLinkListener> self,
                                            std::shared_ptr<asio::ip::tcp::acceptor> acceptor);
    void acceptQueued(asio::ip::tcp::acceptor& acceptor);

    asio::io_context& m_io;
    AcceptHandler m_onAccepted;
    std::optional<Listening> m_listening;
    std::optional<TableLinkHosting> m_hosting;
    bool m_isShutDown = false;
};

} // namespace platform::session
