#pragma once

// The joining table's side of pairing: connects to the host, reads its key share, answers with
// the hello made under the pairing code and waits for the host's first sealed frame, the session
// it plays; all of it within the handshake time-out. A refusal comes in the clear, the session
// only sealed under the code's keys. A join that does not pair says why, as far as the socket
// and the host told.
//
// I/O thread only, one join at a time; shutDown() from the main actor once the I/O thread has
// stopped.

#include "platform/session/TableLinkTypes.h"
#include "platform/session/TableLinkHandshake.h"
#include "platform/session/TableLinkSeal.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace platform::session {

class TableLinkJoin {
public:
    struct Paired {
        asio::ip::tcp::socket socket;
        FrameSeal seal;
        SessionAnnouncement announcement;
    };

    struct Outcome {
        TableLinkActivation activation;
        // Once activated.
        std::optional<Paired> paired;
    };

    explicit TableLinkJoin(asio::io_context& io);

    asio::awaitable<Outcome> join(JoinConfiguration configuration,
                                  std::chrono::steady_clock::duration handshakeTimeout);
    // Closes the connection of a join under way; every join ends unpaired from now on.
    void shutDown();

private:
    struct Pending;

    static asio::awaitable<std::optional<Greeting>> greetOverSocket(asio::ip::tcp::socket& socket,
                                                                    std::string pairingCode,
                                                                    std::error_code& error,
                                                                    bool& wasRefused);
    TableLinkActivation whyUnpaired(const Pending& pending, bool wasRefused,
                                    const std::error_code& error) const;

    asio::io_context& m_io;
    std::shared_ptr<Pending> m_pending;
    std::atomic<bool> m_isShutDown = false;
};

} // namespace platform::session
