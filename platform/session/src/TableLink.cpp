#include "platform/session/TableLink.h"

#include "platform/session/TableLinkHandshake.h"
#include "platform/session/TableLinkSeal.h"

#include "GroupSessionCore.h"
#include "PairingAdmission.h"
#include "PairingCode.h"
#include "TableLinkConnection.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/ip/address.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <algorithm>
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

std::string asString(const KeyShare& share)
{
    return {share.begin(), share.end()};
}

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

class TableLink::Impl : public std::enable_shared_from_this<Impl> {
public:
    Impl(TableLink& owner, MainActor& actor)
        : actor(actor)
        , m_owner(&owner)
    {
    }

    MainActor& actor;
    std::optional<TableLinkConfiguration> configuration;
    std::optional<TableLinkHosting> hosting;

    void shutDown()
    {
        // The owner is going: nothing may tell it of changes any more.
        m_owner = nullptr;
        m_isShutDown = true;
        stopHosting();
        dropPeer();
        if (m_joining) {
            closeSocket(m_joining->socket);
        }
        for (const auto& entry : m_sessionStreams) {
            entry.continuation.finish();
        }
        m_sessionStreams.clear();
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
        if (const auto* host = std::get_if<HostConfiguration>(&configuration)) {
            co_return self->startHosting(*host, std::move(activity));
        }

        // Ends the activation however the join ends, a cancelled task included.
        struct ActivationScope {
            explicit ActivationScope(Impl& impl)
                : impl(impl)
            {
                impl.m_activationInProgress = true;
            }
            ~ActivationScope()
            {
                impl.m_activationInProgress = false;
                impl.m_joining.reset();
            }
            Impl& impl;
        };
        const ActivationScope scope(*self);
        self->stopHosting();
        self->dropPeer();
        co_return co_await joinHost(self, std::get<JoinConfiguration>(configuration));
    }

    void setHandshakeTimeout(std::chrono::steady_clock::duration timeout)
    {
        m_handshakeTimeout = timeout;
    }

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
    // A connection that has not paired yet, with the timer that closes it at its deadline or
    // holds back its answer.
    struct PendingPeer : std::enable_shared_from_this<PendingPeer> {
        PendingPeer(tcp::socket connectedSocket, asio::ip::address countedSource)
            : socket(std::move(connectedSocket))
            , timer(socket.get_executor())
            , source(std::move(countedSource))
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
        // What the hosting side counts it against; the host's address on the joining side.
        asio::ip::address source;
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

    // Hosting.

    TableLinkActivation startHosting(const HostConfiguration& hostConfiguration,
                                     GroupActivityDescriptor activity)
    {
        // Refused before anything changes when the paired table could never be told of it.
        if (!encodeSessionAnnouncement({m_sessionCounter + 1, activity})) {
            return activation(TableLinkOutcome::failed);
        }
        if (!m_listener || m_listener->configuration != hostConfiguration) {
            stopHosting();
            dropPeer();
            if (TableLinkActivation listening = listen(hostConfiguration); !listening) {
                return listening;
            }
        }
        m_hostedActivity = std::move(activity);
        if (m_peer) {
            beginHostedSession();
        }
        return activation(TableLinkOutcome::activated);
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
        auto acceptor = std::make_shared<tcp::acceptor>(actor.context());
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
        asio::co_spawn(actor.context(), acceptLoop(shared_from_this(), std::move(acceptor)),
                       asio::detached);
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
        if (m_peer || error) {
            closeSocket(socket);
            return;
        }
        socket.set_option(tcp::no_delay(true), error);
        auto pending =
            std::make_shared<PendingPeer>(std::move(socket), connectionSource(remote.address()));
        makeRoomFor(pending->source);
        m_pendingPeers.push_back(pending);
        asio::co_spawn(actor.context(), pairPeer(shared_from_this(), std::move(pending)),
                       asio::detached);
    }

    // Closes the oldest unpaired connection of `source` when it has its share already, or else
    // the oldest of all when the table is full. The table is in order of arrival.
    void makeRoomFor(const asio::ip::address& source)
    {
        const auto fromSource = [&](const std::shared_ptr<PendingPeer>& pending) {
            return pending->source == source;
        };
        auto evicted = m_pendingPeers.end();
        if (std::ranges::count_if(m_pendingPeers, fromSource) >=
            static_cast<std::ptrdiff_t>(maxPendingConnectionsPerSource)) {
            evicted = std::ranges::find_if(m_pendingPeers, fromSource);
        } else if (m_pendingPeers.size() >= maxPendingConnections) {
            evicted = m_pendingPeers.begin();
        }
        if (evicted != m_pendingPeers.end()) {
            (*evicted)->close();
            m_pendingPeers.erase(evicted);
        }
    }

    bool isPending(const std::shared_ptr<PendingPeer>& pending) const
    {
        return std::ranges::find(m_pendingPeers, pending) != m_pendingPeers.end();
    }

    // The host speaks first, with its key share; the joining table's first frame must be a hello
    // sealed under the pairing code. Anything else, a wrong code, or a table already paired, and
    // the connection is refused. The answer waits for the throttle.
    static asio::awaitable<void> pairPeer(std::shared_ptr<Impl> self,
                                          std::shared_ptr<PendingPeer> pending)
    {
        pending->closeAfter(helloTimeout);
        const std::optional<KeyPair> hostKey = KeyPair::generate();
        const std::optional<std::string> keyShare =
            hostKey ? encodeFrame(FrameKind::keyShare, asString(hostKey->publicShare()))
                    : std::nullopt;
        std::error_code error;
        if (keyShare) {
            co_await asio::async_write(pending->socket, asio::buffer(*keyShare),
                                       asio::redirect_error(asio::use_awaitable, error));
        }
        Frame frame;
        const FrameRead read =
            keyShare && !error ? co_await readFrame(pending->socket, frame) : FrameRead{};
        pending->heardFrom = true;
        pending->timer.cancel();
        if (!self->isPending(pending)) {
            co_return;
        }
        if (read.outcome == FrameReadOutcome::closed || !pending->socket.is_open()) {
            std::erase(self->m_pendingPeers, pending);
            closeSocket(pending->socket);
            co_return;
        }
        if (!co_await waitForThrottle(self, pending)) {
            co_return;
        }
        std::erase(self->m_pendingPeers, pending);

        HelloOutcome outcome = read.outcome == FrameReadOutcome::frame
                                   ? checkHello(frame, *hostKey, self->m_listener->pairingCode)
                                   : HelloOutcome{};
        if (outcome.check == HelloCheck::wrongPairingCode) {
            self->m_throttle.recordWrongCode(pending->source, std::chrono::steady_clock::now());
        }
        if (outcome.check != HelloCheck::pairingCodeMatches || self->m_peer) {
            const std::optional<std::string> refused = encodeFrame(FrameKind::refused, {});
            std::error_code ignored;
            co_await asio::async_write(pending->socket, asio::buffer(*refused),
                                       asio::redirect_error(asio::use_awaitable, ignored));
            closeSocket(pending->socket);
            co_return;
        }
        self->m_throttle.recordPaired(pending->source);
        self->adoptPeer(std::move(pending->socket), std::move(*outcome.seal), PeerRole::joiner);
        self->beginHostedSession();
    }

    // Waits until the connection's source may be answered; false when the connection was closed
    // meanwhile. Another connection of the source answered first moves the time on.
    static asio::awaitable<bool> waitForThrottle(std::shared_ptr<Impl> self,
                                                 std::shared_ptr<PendingPeer> pending)
    {
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            const auto notBefore = self->m_throttle.answerNotBefore(pending->source, now);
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
        beginSession(sessionNumber, *m_hostedActivity);
    }

    void stopHosting()
    {
        if (m_listener) {
            std::error_code ignored;
            m_listener->acceptor->close(ignored);
            m_listener.reset();
            setHosting(std::nullopt);
        }
        for (const auto& pending : m_pendingPeers) {
            pending->close();
        }
        m_pendingPeers.clear();
        m_hostedActivity.reset();
        if (m_peer && !m_peerIsHost) {
            dropPeer();
        }
    }

    void setHosting(std::optional<TableLinkHosting> newHosting)
    {
        if (m_owner) {
            m_owner->objectWillChange.emit();
        }
        hosting = std::move(newHosting);
    }

    // Joining.

    static asio::awaitable<TableLinkActivation> joinHost(std::shared_ptr<Impl> self,
                                                         JoinConfiguration joinConfiguration)
    {
        std::error_code error;
        const asio::ip::address address = asio::ip::make_address(joinConfiguration.address, error);
        if (error) {
            co_return activation(TableLinkOutcome::badAddress);
        }
        const std::optional<KeyPair> ownKey = KeyPair::generate();
        if (!ownKey) {
            co_return activation(TableLinkOutcome::failed);
        }

        const auto pending =
            std::make_shared<PendingPeer>(tcp::socket(self->actor.context()), address);
        self->m_joining = pending;
        pending->closeAfter(self->m_handshakeTimeout);
        co_await pending->socket.async_connect(tcp::endpoint(address, joinConfiguration.port),
                                               asio::redirect_error(asio::use_awaitable, error));
        std::optional<Greeting> greeting;
        if (!error) {
            std::error_code ignored;
            pending->socket.set_option(tcp::no_delay(true), ignored);
            greeting = co_await greetOverSocket(pending->socket, *ownKey,
                                                joinConfiguration.pairingCode, error);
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
            co_return whyUnpaired(
                *self, *pending,
                read.outcome == FrameReadOutcome::frame && frame.kind == FrameKind::refused, error);
        }
        self->adoptPeer(std::move(pending->socket), std::move(greeting->seal), PeerRole::host);
        self->beginSession(announcement->sessionNumber, std::move(announcement->activity));
        co_return activation(TableLinkOutcome::activated);
    }

    // Reads the host's key share and answers it with the hello; nothing when the host sent
    // anything else or the connection failed, with the socket's error in `error`.
    static asio::awaitable<std::optional<Greeting>> greetOverSocket(tcp::socket& socket,
                                                                    const KeyPair& ownKey,
                                                                    std::string pairingCode,
                                                                    std::error_code& error)
    {
        Frame keyShare;
        const FrameRead read = co_await readFrame(socket, keyShare);
        if (read.outcome != FrameReadOutcome::frame) {
            error = read.error;
            co_return std::nullopt;
        }
        std::optional<Greeting> greeting = greetHost(keyShare, ownKey, pairingCode);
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
        if (error == asio::error::connection_refused) {
            return activation(TableLinkOutcome::nobodyListening);
        }
        // A host turns a table away without a word when it is paired already.
        if (wasRefused || error == asio::error::eof || error == asio::error::connection_reset ||
            error == asio::error::broken_pipe) {
            return activation(TableLinkOutcome::refused);
        }
        return failure(error);
    }

    // Either side, once paired.

    void adoptPeer(tcp::socket socket, FrameSeal seal, PeerRole role)
    {
        m_peer = std::make_shared<TableLinkConnection>(std::move(socket), std::move(seal));
        m_peerIsHost = role == PeerRole::host;
        const std::weak_ptr<Impl> weakSelf = weak_from_this();
        m_peer->start(
            [weakSelf](Frame frame) {
                if (const auto self = weakSelf.lock()) {
                    self->handleFrame(std::move(frame));
                }
            },
            [weakSelf] {
                if (const auto self = weakSelf.lock()) {
                    self->m_peer.reset();
                    self->endSession();
                }
            });
    }

    void handleFrame(Frame frame)
    {
        switch (frame.kind) {
        case FrameKind::message: {
            const std::optional<MessagePayload> message = decodeMessagePayload(frame.payload);
            // A message of a session that has been replaced is not the new session's.
            if (message && m_sessionCore &&
                message->sessionNumber == m_sessionCore->sessionNumber) {
                m_sessionCore->receive(std::string(message->data));
            }
            return;
        }
        case FrameKind::session: {
            if (!m_peerIsHost) {
                return;
            }
            std::optional<SessionAnnouncement> announcement =
                decodeSessionAnnouncement(frame.payload);
            if (announcement) {
                beginSession(announcement->sessionNumber, std::move(announcement->activity));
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

    void beginSession(std::uint32_t sessionNumber, GroupActivityDescriptor activity)
    {
        endSession();
        const std::string activityIdentifier = activity.activityIdentifier;
        m_sessionCore =
            std::make_shared<GroupSession::Core>(std::move(activity), actor, sessionNumber, m_peer);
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

    void endSession()
    {
        // Held here: the state's subscribers may let go of their session.
        if (const auto core = std::exchange(m_sessionCore, nullptr)) {
            core->invalidate();
        }
    }

    void dropPeer()
    {
        if (const auto peer = std::exchange(m_peer, nullptr)) {
            peer->close();
        }
        endSession();
    }

    TableLink* m_owner;
    bool m_isShutDown = false;
    bool m_activationInProgress = false;
    std::optional<Listener> m_listener;
    std::optional<GroupActivityDescriptor> m_hostedActivity;
    // In order of arrival.
    std::vector<std::shared_ptr<PendingPeer>> m_pendingPeers;
    PairingThrottle m_throttle;
    std::shared_ptr<PendingPeer> m_joining;
    std::chrono::steady_clock::duration m_handshakeTimeout = TableLink::handshakeTimeout;
    std::shared_ptr<TableLinkConnection> m_peer;
    // True on the joining side, where the paired connection leads to the host.
    bool m_peerIsHost = false;
    std::shared_ptr<GroupSession::Core> m_sessionCore;
    std::uint32_t m_sessionCounter = 0;
    std::vector<SessionStreamEntry> m_sessionStreams;
};

TableLink& TableLink::shared()
{
    static TableLink link(MainActor::shared());
    return link;
}

TableLink::TableLink(MainActor& actor)
    : m_impl(std::make_shared<Impl>(*this, actor))
{
}

TableLink::~TableLink()
{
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

AsyncStream<std::shared_ptr<GroupSession>> TableLink::sessions(std::string_view activityIdentifier)
{
    return m_impl->sessions(activityIdentifier);
}

} // namespace platform::session
