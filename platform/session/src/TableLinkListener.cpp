/*
 * Listens for the host's incoming table connections. listen closes any previous acceptor, parses
 * the bind address, makes a fresh pairing code, opens, binds and listens, then records the
 * configuration, port and code and spawns acceptLoop. acceptLoop awaits one connection through the
 * reactor, hands it to m_onAccepted, then takes up to acceptBatch more that are already queued.
 * close and shutDown close the acceptor, which ends the loop through operation_aborted or its
 * is_open check.
 */
#include "TableLinkListener.h"

#include "ActivationOutcome.h"
#include "PairingCode.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <utility>

namespace platform::session {

using asio::ip::tcp;

namespace {

using namespace std::chrono_literals;

// A failed accept (out of descriptors, say) is retried after this pause instead of at once.
constexpr auto acceptRetryDelay = 100ms;
// Connections taken from the listen queue at once, beyond the one the reactor reported.
constexpr std::size_t acceptBatch = 64;

} // namespace

TableLinkListener::TableLinkListener(asio::io_context& io, AcceptHandler onAccepted)
    : m_io(io)
    , m_onAccepted(std::move(onAccepted))
{
}

TableLinkActivation TableLinkListener::listen(const HostConfiguration& configuration)
{
    // The previous acceptor is closed first, so its accept loop ends before a new one starts.
    close();
    std::error_code error;
    const asio::ip::address address = asio::ip::make_address(configuration.bindAddress, error);
    if (error) {
        return activationEnded(TableLinkOutcome::badAddress);
    }
    // The code is made before any socket work. Failing to make one ends in a plain failure.
    std::optional<std::string> pairingCode = makePairingCode();
    if (!pairingCode) {
        return activationEnded(TableLinkOutcome::failed);
    }
    const tcp::endpoint endpoint(address, configuration.port);
    auto acceptor = std::make_shared<tcp::acceptor>(m_io);
    acceptor->open(endpoint.protocol(), error);
    if (!error) {
        // reuse_address lets the port be bound again soon after a previous listener on it closed.
        acceptor->set_option(tcp::acceptor::reuse_address(true), error);
    }
    if (!error) {
        acceptor->bind(endpoint, error);
    }
    if (!error) {
        acceptor->listen(asio::socket_base::max_listen_connections, error);
    }
    // The port is read back from the bound socket, so a configured port of 0 reports the port the
    // system chose.
    const std::uint16_t port = error ? 0 : acceptor->local_endpoint(error).port();
    if (error) {
        return activationFailed(error);
    }
    // The acceptor is shared with the spawned loop, so closing it through m_listening also ends
    // that loop.
    m_listening = Listening{configuration, acceptor};
    m_hosting = TableLinkHosting{port, std::move(*pairingCode)};
    asio::co_spawn(m_io, acceptLoop(shared_from_this(), std::move(acceptor)), asio::detached);
    return activationEnded(TableLinkOutcome::activated);
}

bool TableLinkListener::isListeningAt(const HostConfiguration& configuration) const
{
    return m_listening && m_listening->configuration == configuration;
}

void TableLinkListener::close()
{
    if (m_listening) {
        std::error_code ignored;
        m_listening->acceptor->close(ignored);
        m_listening.reset();
    }
    // Hosting details are cleared even when nothing was listening.
    m_hosting.reset();
}

void TableLinkListener::shutDown()
{
    m_isShutDown = true;
    close();
}

asio::awaitable<void> TableLinkListener::acceptLoop(std::shared_ptr<TableLinkListener> self,
                                                    std::shared_ptr<tcp::acceptor> acceptor)
{
    for (;;) {
        tcp::socket socket(acceptor->get_executor());
        std::error_code error;
        co_await acceptor->async_accept(socket, asio::redirect_error(asio::use_awaitable, error));
        // operation_aborted follows a close. The is_open check also catches a close that came
        // after an accept had already completed.
        if (self->m_isShutDown || !acceptor->is_open() || error == asio::error::operation_aborted) {
            co_return;
        }
        if (error) {
            // Any other accept error waits acceptRetryDelay before retrying, instead of spinning.
            asio::steady_timer pause(acceptor->get_executor(), acceptRetryDelay);
            co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
            if (self->m_isShutDown || !acceptor->is_open()) {
                co_return;
            }
            continue;
        }
        self->m_onAccepted(std::move(socket));
        // After every connection the reactor reports, the connections already queued are taken
        // too.
        self->acceptQueued(*acceptor);
    }
}

// Takes the connections queued already without a round through the reactor for each: under a
// flood a table's connection waits behind fewer. A few at a time, so that the key shares and
// checks keep their turns.
void TableLinkListener::acceptQueued(tcp::acceptor& acceptor)
{
    std::error_code error;
    // In non-blocking mode, accept fails with would_block once the queue is empty, which ends the
    // batch. Any other error ends it as well.
    acceptor.non_blocking(true, error);
    // At most acceptBatch connections, 64, are taken per reported connection.
    for (std::size_t taken = 0; !error && taken < acceptBatch; ++taken) {
        tcp::socket socket(acceptor.get_executor());
        acceptor.accept(socket, error);
        if (!error) {
            m_onAccepted(std::move(socket));
        }
    }
}

} // namespace platform::session
