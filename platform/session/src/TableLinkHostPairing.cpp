/*
 * Pairs the connections that the listener hands the host, each kept in m_waiting under its
 * admission ticket with a deadline timer. TableLinkAdmission decides who is admitted and when each
 * may take its turn. Two coroutines, started once, loop over the keyShare and helloCheck turns. A
 * keyShare turn spawns sendKeyShare, which writes the host's key share and passes the first frame
 * it reads back to the admission. A helloCheck turn runs answerHello, which hands the socket and
 * seal to m_onPaired. Every exit goes through release, which removes the ticket from the admission
 * and the map and cancels its deadline.
 */
#include "TableLinkHostPairing.h"

#include "TableLinkConnection.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <utility>

namespace platform::session {

using asio::ip::tcp;

namespace {

// Told in so many words, so that the other table does not take it for a hang-up. The frame is a
// few bytes on a connection that has sent little or nothing: it fits the socket's buffer, so it
// is written without waiting, and a crowd costs the host no task per try.
void refuseSocket(tcp::socket& socket)
{
    // Encoded once, on first use, and reused for every refusal.
    static const std::optional<std::string> refused = encodeFrame(FrameKind::refused, {});
    std::error_code ignored;
    // In non-blocking mode, write_some returns at once rather than stalling on a full buffer. Its
    // error is ignored because the socket is closed right after.
    socket.non_blocking(true, ignored);
    socket.write_some(asio::buffer(*refused), ignored);
    closeSocket(socket);
}

} // namespace

TableLinkHostPairing::Waiting::Waiting(tcp::socket connectedSocket)
    : socket(std::move(connectedSocket))
    , deadline(socket.get_executor())
{
}

// The wake timers sit in optionals so that shutDown can destroy them while the I/O context still
// exists.
TableLinkHostPairing::TableLinkHostPairing(asio::io_context& io, PairedQuery isPaired,
                                           PairedHandler onPaired)
    : m_io(io)
    , m_isPaired(std::move(isPaired))
    , m_onPaired(std::move(onPaired))
    , m_admission(AdmissionClock::now())
    , m_keyShareWake(std::in_place, io)
    , m_helloCheckWake(std::in_place, io)
{
}

void TableLinkHostPairing::restart(std::optional<std::string> pairingCode)
{
    // Every waiting connection closes, including those in the middle of a key share. Turns start
    // only when there is a code to make key shares under.
    closeWaiting();
    m_pairingCode = std::move(pairingCode);
    if (m_pairingCode) {
        startTurns();
    }
}

void TableLinkHostPairing::shutDown()
{
    // This flag ends both turn loops at their next check and makes admit close any later socket at
    // once.
    m_isShutDown = true;
    closeWaiting();
    m_pairingCode.reset();
    m_keyShareWake.reset();
    m_helloCheckWake.reset();
}

void TableLinkHostPairing::admit(tcp::socket socket)
{
    std::error_code error;
    // Failing to read the remote endpoint means the peer is already gone, so the socket is closed.
    const tcp::endpoint remote = socket.remote_endpoint(error);
    if (error || m_isShutDown) {
        closeSocket(socket);
        return;
    }
    const TableLinkAdmission::Arrival arrival =
        m_admission.arrive(remote.address(), AdmissionClock::now(), m_isPaired());
    // The connection that this arrival displaced is closed before the new one's answer is acted
    // on.
    if (arrival.displaced) {
        drop(*arrival.displaced);
    }
    switch (arrival.welcome) {
    case TableLinkAdmission::Welcome::refused:
        // A refused connection gets a refused frame first. A turned-away one is closed without a
        // word.
        refuseSocket(socket);
        return;
    case TableLinkAdmission::Welcome::turnedAway:
        closeSocket(socket);
        return;
    case TableLinkAdmission::Welcome::admitted:
        break;
    }
    socket.set_option(tcp::no_delay(true), error);
    // Emplaced before setDeadline, which does nothing for a ticket not in m_waiting.
    m_waiting.emplace(arrival.ticket, std::make_shared<Waiting>(std::move(socket)));
    setDeadline(arrival.ticket, keyShareWaitLimit);
    // Cancelling the wake timer makes a sleeping keyShare loop check for a turn at once.
    wake(Turn::keyShare);
}

void TableLinkHostPairing::startTurns()
{
    // The two loops start only once per object and keep running across later restarts.
    if (m_handingOutTurns) {
        return;
    }
    m_handingOutTurns = true;
    asio::co_spawn(m_io, handOutTurns(shared_from_this(), Turn::keyShare), asio::detached);
    asio::co_spawn(m_io, handOutTurns(shared_from_this(), Turn::helloCheck), asio::detached);
}

// Serves the connections waiting for one turn in order, as its budget allows.
asio::awaitable<void> TableLinkHostPairing::handOutTurns(std::shared_ptr<TableLinkHostPairing> self,
                                                         Turn turn)
{
    // When no turn is due, the loop sleeps until nextTurnAt or until wake cancels the timer. The
    // wait's error is ignored because cancellation is how the loop is woken.
    while (!self->m_isShutDown) {
        const auto now = AdmissionClock::now();
        if (const std::optional<AdmissionTicket> ticket = self->m_admission.takeTurn(turn, now)) {
            if (turn == Turn::keyShare) {
                // Key shares run as their own coroutine because they wait on socket I/O. The hello
                // check is synchronous and runs in the loop.
                asio::co_spawn(self->m_io, sendKeyShare(self, *ticket), asio::detached);
            } else {
                self->answerHello(*ticket);
            }
            continue;
        }
        asio::steady_timer& wake =
            turn == Turn::keyShare ? *self->m_keyShareWake : *self->m_helloCheckWake;
        wake.expires_at(self->m_admission.nextTurnAt(turn, now));
        std::error_code woken;
        co_await wake.async_wait(asio::redirect_error(asio::use_awaitable, woken));
    }
}

// The host speaks first, with its key share made under the code; the joining table's first
// frame then waits for its check.
asio::awaitable<void> TableLinkHostPairing::sendKeyShare(std::shared_ptr<TableLinkHostPairing> self,
                                                         AdmissionTicket ticket)
{
    const std::shared_ptr<Waiting> waiting = self->waitingOf(ticket);
    // No host key is made while there is no pairing code, and the ticket is then dropped.
    std::optional<KeyPair> hostKey =
        self->m_pairingCode ? KeyPair::generate(*self->m_pairingCode) : std::nullopt;
    const std::optional<std::string> keyShare =
        hostKey ? encodeFrame(FrameKind::keyShare, hostKey->keySharePayload()) : std::nullopt;
    if (!waiting || !keyShare) {
        self->drop(ticket);
        co_return;
    }
    // The admission keeps the host key so that its checkHello can later derive the seal.
    self->m_admission.keyShareSent(ticket, std::move(*hostKey));
    // The other table can answer only from now on.
    self->setDeadline(ticket, helloTimeout);
    std::error_code error;
    co_await asio::async_write(waiting->socket, asio::buffer(*keyShare),
                               asio::redirect_error(asio::use_awaitable, error));
    Frame frame;
    // After a failed write, no read is attempted and the default FrameRead is used.
    const FrameRead read = error ? FrameRead{} : co_await readFrame(waiting->socket, frame);
    // Displaced or past its deadline meanwhile, and closed.
    if (self->waitingOf(ticket) != waiting) {
        co_return;
    }
    if (read.outcome == FrameReadOutcome::closed) {
        self->drop(ticket);
        co_return;
    }
    std::optional<Frame> heard;
    // Anything other than a whole frame is passed on as nothing, and the admission decides what
    // that means.
    if (read.outcome == FrameReadOutcome::frame) {
        heard = std::move(frame);
    }
    // A first frame the admission rejects is answered with a refused frame.
    if (!self->m_admission.hearFirstFrame(ticket, std::move(heard), AdmissionClock::now())) {
        self->refuse(ticket);
        co_return;
    }
    self->setDeadline(ticket, checkWaitLimit);
    self->wake(Turn::helloCheck);
}

void TableLinkHostPairing::answerHello(AdmissionTicket ticket)
{
    // m_isPaired is asked again here, so a table that paired meanwhile counts against this hello.
    std::optional<FrameSeal> seal = m_admission.checkHello(ticket, m_isPaired());
    if (!seal) {
        refuse(ticket);
        return;
    }
    // The connection is released before the handler runs, so its deadline is cancelled and the
    // socket is handed over open.
    if (const std::shared_ptr<Waiting> waiting = release(ticket)) {
        m_onPaired(std::move(waiting->socket), std::move(*seal));
    }
}

std::shared_ptr<TableLinkHostPairing::Waiting>
TableLinkHostPairing::waitingOf(AdmissionTicket ticket) const
{
    const auto found = m_waiting.find(ticket);
    return found == m_waiting.end() ? nullptr : found->second;
}

void TableLinkHostPairing::setDeadline(AdmissionTicket ticket, std::chrono::seconds limit)
{
    const std::shared_ptr<Waiting> waiting = waitingOf(ticket);
    if (!waiting) {
        return;
    }
    // Re-arming cancels the previous wait, whose handler then gets an error and drops nothing.
    // Only the latest deadline can drop the ticket, and the weak pointer keeps the timer from
    // holding the pairing alive.
    waiting->deadline.expires_after(limit);
    waiting->deadline.async_wait(
        [weakSelf = weak_from_this(), ticket](const std::error_code& error) {
            if (const auto self = weakSelf.lock(); self && !error) {
                self->drop(ticket);
            }
        });
}

void TableLinkHostPairing::wake(Turn turn)
{
    std::optional<asio::steady_timer>& timer =
        turn == Turn::keyShare ? m_keyShareWake : m_helloCheckWake;
    // The timer is absent once shutDown has reset it.
    if (timer) {
        timer->cancel();
    }
}

std::shared_ptr<TableLinkHostPairing::Waiting> TableLinkHostPairing::release(AdmissionTicket ticket)
{
    // The admission forgets the ticket even when m_waiting no longer holds it.
    m_admission.drop(ticket);
    const auto found = m_waiting.find(ticket);
    if (found == m_waiting.end()) {
        return nullptr;
    }
    std::shared_ptr<Waiting> waiting = std::move(found->second);
    m_waiting.erase(found);
    // Cancelled so that a deadline still pending cannot drop this ticket later.
    waiting->deadline.cancel();
    return waiting;
}

void TableLinkHostPairing::drop(AdmissionTicket ticket)
{
    if (const std::shared_ptr<Waiting> waiting = release(ticket)) {
        closeSocket(waiting->socket);
    }
}

void TableLinkHostPairing::refuse(AdmissionTicket ticket)
{
    if (const std::shared_ptr<Waiting> waiting = release(ticket)) {
        refuseSocket(waiting->socket);
    }
}

void TableLinkHostPairing::closeWaiting()
{
    for (const auto& [ticket, waiting] : m_waiting) {
        waiting->deadline.cancel();
        closeSocket(waiting->socket);
    }
    m_waiting.clear();
    // Clears the admission's waiting entries as of now. Per the header, the history of groups and
    // addresses stays.
    m_admission.clear(AdmissionClock::now());
}

} // namespace platform::session
