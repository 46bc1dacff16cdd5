#include "platform/session/TableLink.h"

#include "platform/session/TableLinkHandshake.h"
#include "platform/session/TableLinkSeal.h"

#include "GroupSessionCore.h"
#include "PairingAdmission.h"
#include "PairingCode.h"
#include "TableLinkConnection.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace platform::session {

using asio::ip::tcp;

namespace {

using namespace std::chrono_literals;

// Sessions not yet taken by a sessions stream's reader; only the newest matter.
constexpr std::size_t sessionsBuffered = 4;
// A failed accept (out of descriptors, say) is retried after this pause instead of at once.
constexpr auto acceptRetryDelay = 100ms;

// Who the paired connection leads to.
enum class PeerRole { host, joiner };

void closeSocket(tcp::socket& socket)
{
    std::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

TableLinkActivation activation(TableLinkOutcome outcome)
{
    return {.outcome = outcome, .failureText = {}};
}

TableLinkActivation failure(const std::error_code& error)
{
    return {.outcome = TableLinkOutcome::failed, .failureText = error ? error.message() : ""};
}

} // namespace

// The thread every socket of one link runs on, so that no handshake or frame waits for the main
// actor, however long its frames take.
class TableLink::IoThread {
public:
    IoThread()
        : m_work(asio::make_work_guard(context))
        , m_thread([this] { context.run(); })
    {
    }

    ~IoThread() { stop(); }

    void stop()
    {
        m_work.reset();
        context.stop();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    asio::io_context context;

private:
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::thread m_thread;
};

// Members are kept on one side each: the main actor's (what the owner reads, the sessions and
// their streams) and the I/O thread's (listener, pending connections, the paired connection).
// The sides talk only by posting to each other.
class TableLink::Impl : public std::enable_shared_from_this<Impl> {
public:
    Impl(TableLink& owner, MainActor& actor, asio::io_context& io)
        : actor(actor)
        , m_owner(&owner)
        , m_io(io)
        , m_handshakes(std::chrono::steady_clock::now())
        , m_handshakeWake(std::in_place, io)
    {
    }

    MainActor& actor;
    std::optional<TableLinkConfiguration> configuration;
    std::optional<TableLinkHosting> hosting;

    // Main actor, once the I/O thread has stopped: what is left of either side is closed here.
    void shutDown()
    {
        // The owner is going: nothing may tell it of changes any more.
        m_owner = nullptr;
        m_isShutDown = true;
        closeListener();
        if (const auto peer = std::exchange(m_peer, nullptr)) {
            peer->close();
        }
        if (m_joining) {
            closeSocket(m_joining->socket);
        }
        endSession(nullptr);
        for (const auto& entry : m_sessionStreams) {
            entry.continuation.finish();
        }
        m_sessionStreams.clear();
        // What belongs to the I/O context goes now, while that context is still there.
        m_joining.reset();
        m_handshakeWake.reset();
    }

    ActivationResult prepareForActivation() const
    {
        if (m_isShutDown || !configuration) {
            return ActivationResult::activationDisabled;
        }
        if (m_activationInProgress) {
            return ActivationResult::cancelled;
        }
        return ActivationResult::activationPreferred;
    }

    static asio::awaitable<TableLinkActivation> activate(std::shared_ptr<Impl> self,
                                                         GroupActivityDescriptor activity)
    {
        if (self->m_isShutDown || !self->configuration) {
            co_return activation(TableLinkOutcome::notConfigured);
        }
        if (self->m_activationInProgress) {
            co_return activation(TableLinkOutcome::alreadyActivating);
        }
        const TableLinkConfiguration configuration = *self->configuration;

        // Ends the activation however it ends, a cancelled task included.
        struct ActivationScope {
            explicit ActivationScope(Impl& impl)
                : impl(impl)
            {
                impl.m_activationInProgress = true;
            }
            ~ActivationScope() { impl.m_activationInProgress = false; }
            Impl& impl;
        };
        const ActivationScope scope(*self);
        if (const auto* host = std::get_if<HostConfiguration>(&configuration)) {
            co_return co_await asio::co_spawn(
                self->m_io, startHosting(self, *host, std::move(activity)), asio::use_awaitable);
        }
        co_return co_await asio::co_spawn(
            self->m_io,
            joinHost(self, std::get<JoinConfiguration>(configuration), self->m_handshakeTimeout),
            asio::use_awaitable);
    }

    void setHandshakeTimeout(std::chrono::steady_clock::duration timeout)
    {
        m_handshakeTimeout = timeout;
    }

    std::uint64_t wrongCodesHeard() const { return m_wrongCodesHeard; }

    AsyncStream<std::shared_ptr<GroupSession>> sessions(std::string_view activityIdentifier)
    {
        AsyncStream<std::shared_ptr<GroupSession>> stream(actor, sessionsBuffered,
                                                          BufferingPolicy::keepNewest);
        if (m_isShutDown) {
            stream.continuation().finish();
        } else {
            m_sessionStreams.push_back({std::string(activityIdentifier), stream.continuation()});
        }
        return stream;
    }

private:
    // How far an unpaired connection has come; the hosting side evicts by it.
    enum class PendingStage { awaitingKeyShare, awaitingHello, awaitingAnswer };

    // A connection that has not paired yet, with the timer that closes it at its deadline or
    // holds back its answer. I/O thread.
    struct PendingPeer : std::enable_shared_from_this<PendingPeer> {
        PendingPeer(tcp::socket connectedSocket, asio::ip::address peerAddress,
                    HandshakeQueue::Ticket ticket)
            : socket(std::move(connectedSocket))
            , timer(socket.get_executor())
            , address(std::move(peerAddress))
            , source(connectionSource(address))
            , ticket(ticket)
        {
        }

        void closeAfter(std::chrono::steady_clock::duration timeout)
        {
            timer.expires_after(timeout);
            timer.async_wait([weakPeer = weak_from_this()](const std::error_code& error) {
                if (error) {
                    return;
                }
                // A frame that arrived just as the deadline passed still counts.
                if (const auto peer = weakPeer.lock(); peer && !peer->heardFrom) {
                    peer->hasTimedOut = true;
                    closeSocket(peer->socket);
                }
            });
        }

        // Whatever waits on the connection wakes and finds it closed.
        void close()
        {
            timer.cancel();
            closeSocket(socket);
        }

        tcp::socket socket;
        asio::steady_timer timer;
        // The other side's address; the throttle counts it by its group.
        asio::ip::address address;
        // What the hosting side counts pending connections against.
        asio::ip::address source;
        HandshakeQueue::Ticket ticket;
        PendingStage stage = PendingStage::awaitingKeyShare;
        bool heardFrom = false;
        // Closed by its deadline.
        bool hasTimedOut = false;
    };

    struct Listener {
        HostConfiguration configuration;
        std::shared_ptr<tcp::acceptor> acceptor;
        std::string pairingCode;
    };

    struct SessionStreamEntry {
        std::string activityIdentifier;
        AsyncStream<std::shared_ptr<GroupSession>>::Continuation continuation;
    };

    // Runs `job` on the main actor while the link is there.
    // Jobs for the main actor hold connections weakly: a job still queued when the link goes
    // must not be the last owner of a connection, whose timers and socket belong to the I/O
    // context that goes with the link.
    static std::function<void(Impl&)>
    endSessionJob(const std::shared_ptr<TableLinkConnection>& connection)
    {
        if (!connection) {
            return [](Impl& self) {
                self.endSession(nullptr);
            };
        }
        // A connection gone by the time the job runs was not the session's, which holds its own.
        return [weakConnection = std::weak_ptr<TableLinkConnection>(connection)](Impl& self) {
            if (const auto closed = weakConnection.lock()) {
                self.endSession(closed);
            }
        };
    }

    void toMainActor(std::function<void(Impl&)> job)
    {
        actor.post([weakSelf = weak_from_this(), job = std::move(job)] {
            if (const auto self = weakSelf.lock(); self && !self->m_isShutDown) {
                job(*self);
            }
        });
    }

    // Hosting, on the I/O thread.

    static asio::awaitable<TableLinkActivation> startHosting(std::shared_ptr<Impl> self,
                                                             HostConfiguration hostConfiguration,
                                                             GroupActivityDescriptor activity)
    {
        // Refused before anything changes when the paired table could never be told of it.
        if (!encodeSessionAnnouncement({self->m_sessionCounter + 1, activity})) {
            co_return activation(TableLinkOutcome::failed);
        }
        if (!self->m_listener || self->m_listener->configuration != hostConfiguration) {
            self->stopHosting();
            self->dropPeer();
            if (TableLinkActivation listening = self->listen(hostConfiguration); !listening) {
                co_return listening;
            }
        }
        self->m_hostedActivity = std::move(activity);
        if (self->m_peer) {
            self->beginHostedSession();
        }
        co_return activation(TableLinkOutcome::activated);
    }

    TableLinkActivation listen(const HostConfiguration& hostConfiguration)
    {
        std::error_code error;
        const asio::ip::address address =
            asio::ip::make_address(hostConfiguration.bindAddress, error);
        if (error) {
            return activation(TableLinkOutcome::badAddress);
        }
        std::optional<std::string> pairingCode = makePairingCode();
        if (!pairingCode) {
            return activation(TableLinkOutcome::failed);
        }

        const tcp::endpoint endpoint(address, hostConfiguration.port);
        auto acceptor = std::make_shared<tcp::acceptor>(m_io);
        acceptor->open(endpoint.protocol(), error);
        if (!error) {
            acceptor->set_option(tcp::acceptor::reuse_address(true), error);
        }
        if (!error) {
            acceptor->bind(endpoint, error);
        }
        if (!error) {
            acceptor->listen(asio::socket_base::max_listen_connections, error);
        }
        const std::uint16_t port = error ? 0 : acceptor->local_endpoint(error).port();
        if (error) {
            return failure(error);
        }

        m_listener = Listener{hostConfiguration, acceptor, *pairingCode};
        setHosting(TableLinkHosting{port, std::move(*pairingCode)});
        asio::co_spawn(m_io, acceptLoop(shared_from_this(), std::move(acceptor)), asio::detached);
        if (!m_handingOutHandshakes) {
            m_handingOutHandshakes = true;
            asio::co_spawn(m_io, handOutHandshakes(shared_from_this()), asio::detached);
        }
        return activation(TableLinkOutcome::activated);
    }

    static asio::awaitable<void> acceptLoop(std::shared_ptr<Impl> self,
                                            std::shared_ptr<tcp::acceptor> acceptor)
    {
        for (;;) {
            tcp::socket socket(acceptor->get_executor());
            std::error_code error;
            co_await acceptor->async_accept(socket,
                                            asio::redirect_error(asio::use_awaitable, error));
            if (self->m_isShutDown || !acceptor->is_open() ||
                error == asio::error::operation_aborted) {
                co_return;
            }
            if (error) {
                asio::steady_timer pause(acceptor->get_executor(), acceptRetryDelay);
                co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
                if (self->m_isShutDown || !acceptor->is_open()) {
                    co_return;
                }
                continue;
            }
            self->admit(std::move(socket));
        }
    }

    void admit(tcp::socket socket)
    {
        std::error_code error;
        const tcp::endpoint remote = socket.remote_endpoint(error);
        if (error) {
            closeSocket(socket);
            return;
        }
        if (m_peer) {
            // Told in so many words, so that the other table does not take it for a hang-up.
            asio::co_spawn(m_io, refuse(std::make_shared<tcp::socket>(std::move(socket))),
                           asio::detached);
            return;
        }
        socket.set_option(tcp::no_delay(true), error);
        auto pending =
            std::make_shared<PendingPeer>(std::move(socket), remote.address(), ++m_lastTicket);
        if (!makeRoomFor(pending->source)) {
            pending->close();
            return;
        }
        m_pendingPeers.push_back(pending);
        m_handshakes.push(pending->source, pending->ticket);
        if (m_handshakeWake) {
            m_handshakeWake->cancel();
        }
    }

    static asio::awaitable<void> refuse(std::shared_ptr<tcp::socket> socket)
    {
        const std::optional<std::string> refused = encodeFrame(FrameKind::refused, {});
        std::error_code ignored;
        co_await asio::async_write(*socket, asio::buffer(*refused),
                                   asio::redirect_error(asio::use_awaitable, ignored));
        closeSocket(*socket);
    }

    // Makes room for a newcomer from `source` by closing the connection that has held its key
    // share longest without a word, of the source when it has its share already, else of all
    // when the table is full; false when there is none to close, and the newcomer is to be
    // turned away. The table is in order of arrival.
    bool makeRoomFor(const asio::ip::address& source)
    {
        const auto fromSource = [&](const std::shared_ptr<PendingPeer>& pending) {
            return pending->source == source;
        };
        const auto silent = [](const std::shared_ptr<PendingPeer>& pending) {
            return pending->stage == PendingStage::awaitingHello;
        };
        auto evicted = m_pendingPeers.end();
        if (std::ranges::count_if(m_pendingPeers, fromSource) >=
            static_cast<std::ptrdiff_t>(maxPendingConnectionsPerSource)) {
            evicted = std::ranges::find_if(m_pendingPeers, [&](const auto& pending) {
                return fromSource(pending) && silent(pending);
            });
        } else if (m_pendingPeers.size() >= maxPendingConnections) {
            evicted = std::ranges::find_if(m_pendingPeers, silent);
        } else {
            return true;
        }
        if (evicted == m_pendingPeers.end()) {
            return false;
        }
        (*evicted)->close();
        m_pendingPeers.erase(evicted);
        return true;
    }

    bool isPending(const std::shared_ptr<PendingPeer>& pending) const
    {
        return std::ranges::find(m_pendingPeers, pending) != m_pendingPeers.end();
    }

    // Starts the handshake of each waiting connection in turn, as the budget allows.
    static asio::awaitable<void> handOutHandshakes(std::shared_ptr<Impl> self)
    {
        while (!self->m_isShutDown) {
            const auto now = std::chrono::steady_clock::now();
            if (self->m_handshakes.isEmpty()) {
                self->m_handshakeWake->expires_at(std::chrono::steady_clock::time_point::max());
            } else if (const std::optional<HandshakeQueue::Ticket> ticket =
                           self->m_handshakes.take(now)) {
                const auto found =
                    std::ranges::find(self->m_pendingPeers, *ticket, &PendingPeer::ticket);
                if (found != self->m_pendingPeers.end()) {
                    asio::co_spawn(self->m_io, pairPeer(self, *found), asio::detached);
                }
                continue;
            } else {
                self->m_handshakeWake->expires_at(self->m_handshakes.nextHandshakeAt(now));
            }
            std::error_code woken;
            co_await self->m_handshakeWake->async_wait(
                asio::redirect_error(asio::use_awaitable, woken));
        }
    }

    // The host speaks first, with its key share; the joining table's first frame must be a hello
    // sealed under the pairing code. Anything else, a wrong code, or a table already paired, and
    // the connection is refused. The answer waits for the throttle.
    static asio::awaitable<void> pairPeer(std::shared_ptr<Impl> self,
                                          std::shared_ptr<PendingPeer> pending)
    {
        // The share is made under the code, from a listener that may have closed since.
        const std::optional<KeyPair> hostKey =
            self->m_listener ? KeyPair::generate(self->m_listener->pairingCode) : std::nullopt;
        const std::optional<std::string> keyShare =
            hostKey ? encodeFrame(FrameKind::keyShare, hostKey->keySharePayload()) : std::nullopt;
        std::error_code error;
        if (keyShare) {
            co_await asio::async_write(pending->socket, asio::buffer(*keyShare),
                                       asio::redirect_error(asio::use_awaitable, error));
        }
        if (!keyShare || error || !self->isPending(pending)) {
            self->forget(pending);
            co_return;
        }
        // The other table can answer only from now on.
        pending->stage = PendingStage::awaitingHello;
        pending->closeAfter(helloTimeout);
        Frame frame;
        const FrameRead read = co_await readFrame(pending->socket, frame);
        pending->heardFrom = true;
        pending->timer.cancel();
        if (!self->isPending(pending)) {
            co_return;
        }
        if (read.outcome == FrameReadOutcome::closed || !pending->socket.is_open()) {
            self->forget(pending);
            co_return;
        }
        pending->stage = PendingStage::awaitingAnswer;
        if (!co_await waitForThrottle(self, pending)) {
            co_return;
        }
        std::erase(self->m_pendingPeers, pending);

        HelloOutcome outcome =
            read.outcome == FrameReadOutcome::frame ? checkHello(frame, *hostKey) : HelloOutcome{};
        if (outcome.check == HelloCheck::wrongPairingCode) {
            self->m_throttle.recordWrongCode(pending->address, std::chrono::steady_clock::now());
            ++self->m_wrongCodesHeard;
        }
        if (outcome.check != HelloCheck::pairingCodeMatches || self->m_peer) {
            const std::optional<std::string> refused = encodeFrame(FrameKind::refused, {});
            std::error_code ignored;
            co_await asio::async_write(pending->socket, asio::buffer(*refused),
                                       asio::redirect_error(asio::use_awaitable, ignored));
            closeSocket(pending->socket);
            co_return;
        }
        self->m_throttle.recordPaired(pending->address);
        self->m_handshakes.forgetServed(pending->source);
        self->adoptPeer(std::move(pending->socket), std::move(*outcome.seal), PeerRole::joiner);
        self->beginHostedSession();
    }

    void forget(const std::shared_ptr<PendingPeer>& pending)
    {
        std::erase(m_pendingPeers, pending);
        closeSocket(pending->socket);
    }

    // Waits until the connection's group may be answered; false when the connection was closed
    // meanwhile. Another connection of the group answered first moves the time on.
    static asio::awaitable<bool> waitForThrottle(std::shared_ptr<Impl> self,
                                                 std::shared_ptr<PendingPeer> pending)
    {
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            const auto notBefore = self->m_throttle.answerNotBefore(pending->address, now);
            if (notBefore <= now) {
                co_return true;
            }
            pending->timer.expires_at(notBefore);
            std::error_code error;
            co_await pending->timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
            if (error || !self->isPending(pending)) {
                co_return false;
            }
        }
    }

    void beginHostedSession()
    {
        const std::uint32_t sessionNumber = ++m_sessionCounter;
        const std::optional<std::string> payload =
            encodeSessionAnnouncement({sessionNumber, *m_hostedActivity});
        if (!payload || !m_peer->send(FrameKind::session, *payload)) {
            dropPeer();
            return;
        }
        toMainActor([sessionNumber, activity = *m_hostedActivity,
                     peer = std::weak_ptr<TableLinkConnection>(m_peer)](Impl& self) {
            if (const auto connection = peer.lock()) {
                self.beginSession(sessionNumber, activity, connection);
            }
        });
    }

    void closeListener()
    {
        if (m_listener) {
            std::error_code ignored;
            m_listener->acceptor->close(ignored);
            m_listener.reset();
        }
        for (const auto& pending : m_pendingPeers) {
            pending->close();
        }
        m_pendingPeers.clear();
        m_handshakes = HandshakeQueue(std::chrono::steady_clock::now());
    }

    void stopHosting()
    {
        if (m_listener) {
            setHosting(std::nullopt);
        }
        closeListener();
        m_hostedActivity.reset();
        if (m_peer && !m_peerIsHost) {
            dropPeer();
        }
    }

    void setHosting(std::optional<TableLinkHosting> newHosting)
    {
        toMainActor([newHosting = std::move(newHosting)](Impl& self) {
            if (self.m_owner) {
                self.m_owner->objectWillChange.emit();
            }
            self.hosting = newHosting;
        });
    }

    // Joining, on the I/O thread.

    static asio::awaitable<TableLinkActivation>
    joinHost(std::shared_ptr<Impl> self, JoinConfiguration joinConfiguration,
             std::chrono::steady_clock::duration handshakeTimeout)
    {
        self->stopHosting();
        self->dropPeer();
        std::error_code error;
        const asio::ip::address address = asio::ip::make_address(joinConfiguration.address, error);
        if (error) {
            co_return activation(TableLinkOutcome::badAddress);
        }
        const auto pending = std::make_shared<PendingPeer>(tcp::socket(self->m_io), address, 0);
        self->m_joining = pending;
        // Ends the join's hold on the connection however the join ends.
        struct JoiningScope {
            ~JoiningScope() { impl.m_joining.reset(); }
            Impl& impl;
        };
        const JoiningScope scope{*self};
        pending->closeAfter(handshakeTimeout);
        co_await pending->socket.async_connect(tcp::endpoint(address, joinConfiguration.port),
                                               asio::redirect_error(asio::use_awaitable, error));
        std::optional<Greeting> greeting;
        bool wasRefused = false;
        if (!error) {
            std::error_code ignored;
            pending->socket.set_option(tcp::no_delay(true), ignored);
            greeting = co_await greetOverSocket(pending->socket, joinConfiguration.pairingCode,
                                                error, wasRefused);
        }
        Frame frame;
        FrameRead read;
        if (greeting) {
            read = co_await readFrame(pending->socket, frame);
            error = read.error;
        }
        pending->heardFrom = true;
        pending->timer.cancel();

        // A refusal comes in the clear; the session only sealed, under the code's keys.
        std::optional<SessionAnnouncement> announcement;
        if (!self->m_isShutDown && read.outcome == FrameReadOutcome::frame &&
            pending->socket.is_open()) {
            const std::optional<Frame> opened = greeting->seal.open(frame);
            if (opened && opened->kind == FrameKind::session) {
                announcement = decodeSessionAnnouncement(opened->payload);
            }
        }
        if (!announcement) {
            closeSocket(pending->socket);
            co_return whyUnpaired(*self, *pending,
                                  wasRefused || (read.outcome == FrameReadOutcome::frame &&
                                                 frame.kind == FrameKind::refused),
                                  error);
        }
        self->adoptPeer(std::move(pending->socket), std::move(greeting->seal), PeerRole::host);
        self->toMainActor([sessionNumber = announcement->sessionNumber,
                           activity = std::move(announcement->activity),
                           peer = std::weak_ptr<TableLinkConnection>(self->m_peer)](Impl& impl) {
            if (const auto connection = peer.lock()) {
                impl.beginSession(sessionNumber, activity, connection);
            }
        });
        co_return activation(TableLinkOutcome::activated);
    }

    // Reads the host's key share and answers it with the hello; nothing when the host sent
    // anything else or the connection failed, with the socket's error in `error`.
    static asio::awaitable<std::optional<Greeting>> greetOverSocket(tcp::socket& socket,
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

    // Why a join ended without a session, `error` being the socket's last error, if any.
    static TableLinkActivation whyUnpaired(const Impl& self, const PendingPeer& pending,
                                           bool wasRefused, const std::error_code& error)
    {
        if (self.m_isShutDown) {
            return activation(TableLinkOutcome::notConfigured);
        }
        // The deadline closes the socket, which fails whatever was waiting on it.
        if (pending.hasTimedOut || error == asio::error::timed_out) {
            return activation(TableLinkOutcome::timedOut);
        }
        if (wasRefused) {
            return activation(TableLinkOutcome::refused);
        }
        if (error == asio::error::connection_refused) {
            return activation(TableLinkOutcome::nobodyListening);
        }
        // The host closed without saying why: its own deadline, a crowd, or it went away.
        if (error == asio::error::eof || error == asio::error::connection_reset ||
            error == asio::error::broken_pipe) {
            return activation(TableLinkOutcome::hungUp);
        }
        return failure(error);
    }

    // Either side once paired: the connection on the I/O thread, the session on the main actor.

    void adoptPeer(tcp::socket socket, FrameSeal seal, PeerRole role)
    {
        m_peer = std::make_shared<TableLinkConnection>(std::move(socket), std::move(seal));
        m_peerIsHost = role == PeerRole::host;
        const std::weak_ptr<Impl> weakSelf = weak_from_this();
        const std::weak_ptr<TableLinkConnection> weakPeer = m_peer;
        m_peer->start(
            [weakSelf, weakPeer](Frame frame) {
                if (const auto self = weakSelf.lock()) {
                    self->handleFrame(std::move(frame), weakPeer.lock());
                }
            },
            [weakSelf, weakPeer] {
                if (const auto self = weakSelf.lock()) {
                    const std::shared_ptr<TableLinkConnection> closed = weakPeer.lock();
                    if (self->m_peer == closed) {
                        self->m_peer.reset();
                    }
                    self->toMainActor(endSessionJob(closed));
                }
            });
    }

    void handleFrame(Frame frame, const std::shared_ptr<TableLinkConnection>& from)
    {
        switch (frame.kind) {
        case FrameKind::message: {
            const std::optional<MessagePayload> message = decodeMessagePayload(frame.payload);
            // Beyond what a session buffers the other table is flooding: dropped here, before it
            // fills the main actor's queue.
            if (!message || m_messagesInFlight >= GroupSession::Core::inboundCapacity) {
                return;
            }
            ++m_messagesInFlight;
            toMainActor([sessionNumber = message->sessionNumber, data = std::string(message->data),
                         from = std::weak_ptr<TableLinkConnection>(from)](Impl& self) mutable {
                --self.m_messagesInFlight;
                // A message of a session that has been replaced is not the new session's.
                const auto sender = from.lock();
                if (sender && self.m_sessionCore && self.m_sessionConnection == sender &&
                    sessionNumber == self.m_sessionCore->sessionNumber) {
                    self.m_sessionCore->receive(std::move(data));
                }
            });
            return;
        }
        case FrameKind::session: {
            if (!m_peerIsHost) {
                return;
            }
            std::optional<SessionAnnouncement> announcement =
                decodeSessionAnnouncement(frame.payload);
            if (announcement) {
                toMainActor([sessionNumber = announcement->sessionNumber,
                             activity = std::move(announcement->activity),
                             from = std::weak_ptr<TableLinkConnection>(from)](Impl& self) {
                    if (const auto connection = from.lock()) {
                        self.beginSession(sessionNumber, activity, connection);
                    }
                });
            }
            return;
        }
        case FrameKind::hello:
        case FrameKind::refused:
        case FrameKind::keyShare:
        case FrameKind::sealed:
            return;
        }
        // Kinds this table does not know are dropped.
    }

    void dropPeer()
    {
        if (const auto peer = std::exchange(m_peer, nullptr)) {
            peer->close();
            toMainActor(endSessionJob(peer));
        }
    }

    // Main actor.

    void beginSession(std::uint32_t sessionNumber, GroupActivityDescriptor activity,
                      std::shared_ptr<TableLinkConnection> connection)
    {
        // A connection that closed before its session got here has no session to begin.
        if (!connection || !connection->isOpen()) {
            return;
        }
        endSession(nullptr);
        const std::string activityIdentifier = activity.activityIdentifier;
        m_sessionConnection = connection;
        m_sessionCore = std::make_shared<GroupSession::Core>(std::move(activity), actor,
                                                             sessionNumber, connection);
        const auto session = std::make_shared<GroupSession>(m_sessionCore);
        std::erase_if(m_sessionStreams, [](const SessionStreamEntry& entry) {
            return entry.continuation.isTerminated();
        });
        for (const auto& entry : m_sessionStreams) {
            if (entry.activityIdentifier == activityIdentifier) {
                entry.continuation.yield(session);
            }
        }
    }

    // Ends the current session; given a connection, only when the session runs over it.
    void endSession(const std::shared_ptr<TableLinkConnection>& connection)
    {
        if (connection && connection != m_sessionConnection) {
            return;
        }
        m_sessionConnection.reset();
        // Held here: the state's subscribers may let go of their session.
        if (const auto core = std::exchange(m_sessionCore, nullptr)) {
            core->invalidate();
        }
    }

    // Main actor.
    TableLink* m_owner;
    bool m_activationInProgress = false;
    std::chrono::steady_clock::duration m_handshakeTimeout = TableLink::handshakeTimeout;
    std::shared_ptr<GroupSession::Core> m_sessionCore;
    std::shared_ptr<TableLinkConnection> m_sessionConnection;
    std::vector<SessionStreamEntry> m_sessionStreams;

    // Either side.
    std::atomic<bool> m_isShutDown = false;
    std::atomic<std::size_t> m_messagesInFlight = 0;
    std::atomic<std::uint64_t> m_wrongCodesHeard = 0;

    // I/O thread.
    asio::io_context& m_io;
    std::optional<Listener> m_listener;
    std::optional<GroupActivityDescriptor> m_hostedActivity;
    // In order of arrival.
    std::vector<std::shared_ptr<PendingPeer>> m_pendingPeers;
    HandshakeQueue m_handshakes;
    // Reset when the link shuts down, after the I/O thread stopped: a main-actor task may keep
    // this object beyond the I/O context, which must not outlive the timers of that context.
    std::optional<asio::steady_timer> m_handshakeWake;
    bool m_handingOutHandshakes = false;
    HandshakeQueue::Ticket m_lastTicket = 0;
    PairingThrottle m_throttle;
    std::shared_ptr<PendingPeer> m_joining;
    std::shared_ptr<TableLinkConnection> m_peer;
    // True on the joining side, where the paired connection leads to the host.
    bool m_peerIsHost = false;
    std::uint32_t m_sessionCounter = 0;
};

TableLink& TableLink::shared()
{
    static TableLink link(MainActor::shared());
    return link;
}

TableLink::TableLink(MainActor& actor)
    : m_ioThread(std::make_unique<IoThread>())
    , m_impl(std::make_shared<Impl>(*this, actor, m_ioThread->context))
{
}

TableLink::~TableLink()
{
    // Stopped first, so that what is left of the I/O side is closed here, on this thread; the
    // context, and with it every handler that still holds the link, goes with m_ioThread.
    m_ioThread->stop();
    m_impl->shutDown();
}

MainActor& TableLink::mainActor() const
{
    return m_impl->actor;
}

void TableLink::configure(TableLinkConfiguration configuration)
{
    m_impl->configuration = std::move(configuration);
}

void TableLink::clearConfiguration()
{
    m_impl->configuration.reset();
}

const std::optional<TableLinkConfiguration>& TableLink::configuration() const
{
    return m_impl->configuration;
}

const std::optional<TableLinkHosting>& TableLink::hosting() const
{
    return m_impl->hosting;
}

ActivationResult TableLink::prepareForActivation() const
{
    return m_impl->prepareForActivation();
}

void TableLink::setHandshakeTimeout(std::chrono::steady_clock::duration timeout)
{
    m_impl->setHandshakeTimeout(timeout);
}

asio::awaitable<TableLinkActivation> TableLink::activate(GroupActivityDescriptor activity)
{
    return Impl::activate(m_impl, std::move(activity));
}

std::uint64_t TableLink::wrongCodesHeard() const
{
    return m_impl->wrongCodesHeard();
}

AsyncStream<std::shared_ptr<GroupSession>> TableLink::sessions(std::string_view activityIdentifier)
{
    return m_impl->sessions(activityIdentifier);
}

} // namespace platform::session
