#include "TableLinkJoin.h"

#include "ActivationOutcome.h"
#include "TableLinkConnection.h"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <utility>

namespace platform::session {

using asio::ip::tcp;

// The connection until it pairs, with the timer that closes it at its deadline.
struct TableLinkJoin::Pending : std::enable_shared_from_this<Pending> {
    explicit Pending(tcp::socket connectedSocket)
        : socket(std::move(connectedSocket))
        , timer(socket.get_executor())
    {
    }

    void closeAfter(std::chrono::steady_clock::duration timeout)
    {
        timer.expires_after(timeout);
        timer.async_wait([weakPending = weak_from_this()](const std::error_code& error) {
            if (error) {
                return;
            }
            // A frame that arrived just as the deadline passed still counts.
            if (const auto pending = weakPending.lock(); pending && !pending->heardFrom) {
                pending->hasTimedOut = true;
                closeSocket(pending->socket);
            }
        });
    }

    tcp::socket socket;
    asio::steady_timer timer;
    bool heardFrom = false;
    // Closed by its deadline.
    bool hasTimedOut = false;
};

TableLinkJoin::TableLinkJoin(asio::io_context& io)
    : m_io(io)
{
}

asio::awaitable<TableLinkJoin::Outcome>
TableLinkJoin::join(JoinConfiguration configuration,
                    std::chrono::steady_clock::duration handshakeTimeout)
{
    if (!configuration.address.address()) {
        co_return Outcome{activationEnded(TableLinkOutcome::badAddress), std::nullopt};
    }
    const asio::ip::address address = *configuration.address.address();
    std::error_code error;
    const auto pending = std::make_shared<Pending>(tcp::socket(m_io));
    m_pending = pending;
    // Ends the join's hold on the connection however the join ends.
    struct PendingScope {
        ~PendingScope() { join.m_pending.reset(); }
        TableLinkJoin& join;
    };
    const PendingScope scope{*this};
    pending->closeAfter(handshakeTimeout);
    co_await pending->socket.async_connect(tcp::endpoint(address, configuration.port),
                                           asio::redirect_error(asio::use_awaitable, error));
    std::optional<Greeting> greeting;
    bool wasRefused = false;
    if (!error) {
        std::error_code ignored;
        pending->socket.set_option(tcp::no_delay(true), ignored);
        greeting =
            co_await greetOverSocket(pending->socket, configuration.pairingCode, error, wasRefused);
    }
    Frame frame;
    FrameRead read;
    if (greeting) {
        read = co_await readFrame(pending->socket, frame);
        error = read.error;
    }
    pending->heardFrom = true;
    pending->timer.cancel();

    std::optional<SessionAnnouncement> announcement;
    if (!m_isShutDown && read.outcome == FrameReadOutcome::frame && pending->socket.is_open()) {
        const std::optional<Frame> opened = greeting->seal.open(frame);
        if (opened && opened->kind == FrameKind::session) {
            announcement = decodeSessionAnnouncement(opened->payload);
        }
    }
    if (!announcement) {
        closeSocket(pending->socket);
        wasRefused = wasRefused ||
                     (read.outcome == FrameReadOutcome::frame && frame.kind == FrameKind::refused);
        co_return Outcome{whyUnpaired(*pending, wasRefused, error), std::nullopt};
    }
    co_return Outcome{
        activationEnded(TableLinkOutcome::activated),
        Paired{std::move(pending->socket), std::move(greeting->seal), std::move(*announcement)}};
}

void TableLinkJoin::shutDown()
{
    m_isShutDown = true;
    if (m_pending) {
        closeSocket(m_pending->socket);
    }
    // What belongs to the I/O context goes now, while that context is still there.
    m_pending.reset();
}

// Reads the host's key share and answers it with the hello; nothing when the host sent anything
// else or the connection failed, with the socket's error in `error`.
asio::awaitable<std::optional<Greeting>> TableLinkJoin::greetOverSocket(tcp::socket& socket,
                                                                        std::string pairingCode,
                                                                        std::error_code& error,
                                                                        bool& wasRefused)
{
    Frame keyShare;
    const FrameRead read = co_await readFrame(socket, keyShare);
    if (read.outcome != FrameReadOutcome::frame) {
        error = read.error;
        co_return std::nullopt;
    }
    // A host paired already says so before any key share.
    if (keyShare.kind == FrameKind::refused) {
        wasRefused = true;
        co_return std::nullopt;
    }
    std::optional<Greeting> greeting = greetHost(keyShare, pairingCode);
    const std::optional<std::string> hello =
        greeting ? encodeFrame(FrameKind::hello, greeting->helloPayload) : std::nullopt;
    if (!hello) {
        co_return std::nullopt;
    }
    co_await asio::async_write(socket, asio::buffer(*hello),
                               asio::redirect_error(asio::use_awaitable, error));
    if (error) {
        co_return std::nullopt;
    }
    co_return greeting;
}

// `error` is the socket's last error, if any.
TableLinkActivation TableLinkJoin::whyUnpaired(const Pending& pending, bool wasRefused,
                                               const std::error_code& error) const
{
    if (m_isShutDown) {
        return activationEnded(TableLinkOutcome::notConfigured);
    }
    // The deadline closes the socket, which fails whatever was waiting on it.
    if (pending.hasTimedOut || error == asio::error::timed_out) {
        return activationEnded(TableLinkOutcome::timedOut);
    }
    if (wasRefused) {
        return activationEnded(TableLinkOutcome::refused);
    }
    if (error == asio::error::connection_refused) {
        return activationEnded(TableLinkOutcome::nobodyListening);
    }
    // The host closed without saying why: its own deadline, a crowd, or it went away.
    if (error == asio::error::eof || error == asio::error::connection_reset ||
        error == asio::error::broken_pipe) {
        return activationEnded(TableLinkOutcome::hungUp);
    }
    return activationFailed(error);
}

} // namespace platform::session
