#include "platform/session/TableLink.h"

#include "GroupSessionCore.h"
#include "PairingCode.h"
#include "TableLinkConnection.h"

#include "platform/core/Json.h"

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

namespace json = platform::json;
using asio::ip::tcp;

namespace {

using namespace std::chrono_literals;

// Tables that have connected but not paired yet; more are turned away unheard.
constexpr std::size_t maxPendingPeers = 4;
// Sessions not yet taken by a sessions stream's reader; only the newest matter.
constexpr std::size_t sessionsBuffered = 4;
// A failed accept (out of descriptors, say) is retried after this pause instead of at once.
constexpr auto acceptRetryDelay = 100ms;

std::string_view activityTypeName(ActivityType type)
{
    switch (type) {
    case ActivityType::generic:
        return "generic";
    case ActivityType::playTogether:
        return "playTogether";
    }
    return "generic";
}

std::optional<ActivityType> activityTypeNamed(std::string_view name)
{
    for (const ActivityType type : {ActivityType::generic, ActivityType::playTogether}) {
        if (activityTypeName(type) == name)
            return type;
    }
    return std::nullopt;
}

// The payload of a session frame; nothing when the activity does not encode or is too long
// to travel.
std::optional<std::string> sessionFramePayload(std::uint32_t sessionNumber,
                                               const GroupActivityDescriptor& activity)
{
    json::Value metadata = json::Value::object();
    if (activity.metadata.title)
        metadata["title"] = *activity.metadata.title;
    if (activity.metadata.subtitle)
        metadata["subtitle"] = *activity.metadata.subtitle;
    metadata["activityType"] = activityTypeName(activity.metadata.type);

    json::Value frame = json::Value::object();
    frame["session"] = sessionNumber;
    frame["activityIdentifier"] = activity.activityIdentifier;
    frame["metadata"] = std::move(metadata);
    frame["activity"] = activity.encodedActivity;
    try {
        std::string payload = json::encodeCompact(frame);
        if (payload.size() >= maxFrameLength)
            return std::nullopt;
        return payload;
    } catch (const json::EncodingError&) {
        return std::nullopt;
    }
}

struct SessionAnnouncement {
    std::uint32_t sessionNumber = 0;
    GroupActivityDescriptor activity;
};

std::optional<SessionAnnouncement> decodeSessionFrame(std::string_view payload)
{
    try {
        const json::Value frame = json::decode(payload);
        SessionAnnouncement announcement;
        announcement.sessionNumber = json::require<std::uint32_t>(frame, "session");
        announcement.activity.activityIdentifier =
            json::require<std::string>(frame, "activityIdentifier");
        const json::Value& metadata = json::requireObject(frame, "metadata");
        announcement.activity.metadata.title = json::optional<std::string>(metadata, "title");
        announcement.activity.metadata.subtitle = json::optional<std::string>(metadata, "subtitle");
        const std::optional<ActivityType> type =
            activityTypeNamed(json::require<std::string>(metadata, "activityType"));
        if (!type)
            return std::nullopt;
        announcement.activity.metadata.type = *type;
        announcement.activity.encodedActivity = json::requireObject(frame, "activity");
        return announcement;
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

void closeSocket(tcp::socket& socket)
{
    std::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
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
        if (m_joining)
            closeSocket(m_joining->socket);
        for (const auto& entry : m_sessionStreams)
            entry.continuation.finish();
        m_sessionStreams.clear();
    }

    ActivationResult prepareForActivation() const
    {
        if (m_isShutDown || !configuration)
            return ActivationResult::activationDisabled;
        if (m_activationInProgress)
            return ActivationResult::cancelled;
        return ActivationResult::activationPreferred;
    }

    static asio::awaitable<bool> activate(std::shared_ptr<Impl> self,
                                          GroupActivityDescriptor activity)
    {
        if (self->m_isShutDown || !self->configuration || self->m_activationInProgress)
            co_return false;
        const TableLinkConfiguration configuration = *self->configuration;
        if (const auto* host = std::get_if<HostConfiguration>(&configuration))
            co_return self->startHosting(*host, std::move(activity));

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

    AsyncStream<std::shared_ptr<GroupSession>> sessions(std::string_view activityIdentifier)
    {
        AsyncStream<std::shared_ptr<GroupSession>> stream(
            actor.context().get_executor(), sessionsBuffered, BufferingPolicy::keepNewest);
        if (m_isShutDown)
            stream.continuation().finish();
        else
            m_sessionStreams.push_back({std::string(activityIdentifier), stream.continuation()});
        return stream;
    }

private:
    // A connection that has not paired yet, with the deadline that closes it.
    struct PendingPeer : std::enable_shared_from_this<PendingPeer> {
        explicit PendingPeer(tcp::socket connectedSocket)
            : socket(std::move(connectedSocket))
            , deadline(socket.get_executor())
        {
        }

        void closeAtDeadline()
        {
            deadline.expires_after(handshakeTimeout);
            deadline.async_wait([weakPeer = weak_from_this()](const std::error_code& error) {
                if (error)
                    return;
                if (const auto peer = weakPeer.lock())
                    closeSocket(peer->socket);
            });
        }

        tcp::socket socket;
        asio::steady_timer deadline;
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

    bool startHosting(const HostConfiguration& hostConfiguration, GroupActivityDescriptor activity)
    {
        // Refused before anything changes when the paired table could never be told of it.
        if (!sessionFramePayload(m_sessionCounter + 1, activity))
            return false;
        if (!m_listener || m_listener->configuration != hostConfiguration) {
            stopHosting();
            dropPeer();
            if (!listen(hostConfiguration))
                return false;
        }
        m_hostedActivity = std::move(activity);
        if (m_peer)
            beginHostedSession();
        return true;
    }

    bool listen(const HostConfiguration& hostConfiguration)
    {
        std::error_code error;
        const asio::ip::address address =
            asio::ip::make_address(hostConfiguration.bindAddress, error);
        if (error)
            return false;
        std::optional<std::string> pairingCode = makePairingCode();
        if (!pairingCode)
            return false;

        const tcp::endpoint endpoint(address, hostConfiguration.port);
        auto acceptor = std::make_shared<tcp::acceptor>(actor.context());
        acceptor->open(endpoint.protocol(), error);
        if (!error)
            acceptor->set_option(tcp::acceptor::reuse_address(true), error);
        if (!error)
            acceptor->bind(endpoint, error);
        if (!error)
            acceptor->listen(asio::socket_base::max_listen_connections, error);
        const std::uint16_t port = error ? 0 : acceptor->local_endpoint(error).port();
        if (error)
            return false;

        m_listener = Listener{hostConfiguration, acceptor, *pairingCode};
        setHosting(TableLinkHosting{port, std::move(*pairingCode)});
        asio::co_spawn(actor.context(), acceptLoop(shared_from_this(), std::move(acceptor)),
                       asio::detached);
        return true;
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
                error == asio::error::operation_aborted)
                co_return;
            if (error) {
                asio::steady_timer pause(acceptor->get_executor(), acceptRetryDelay);
                co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, error));
                if (self->m_isShutDown || !acceptor->is_open())
                    co_return;
                continue;
            }
            self->admit(std::move(socket));
        }
    }

    void admit(tcp::socket socket)
    {
        if (m_peer || m_pendingPeers.size() >= maxPendingPeers) {
            closeSocket(socket);
            return;
        }
        std::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        std::shared_ptr<PendingPeer> pending = std::make_shared<PendingPeer>(std::move(socket));
        m_pendingPeers.push_back(pending);
        asio::co_spawn(actor.context(), pairPeer(shared_from_this(), std::move(pending)),
                       asio::detached);
    }

    // The first frame must be a hello with the pairing code; anything else, a wrong code, or a
    // table already paired, and the connection is refused.
    static asio::awaitable<void> pairPeer(std::shared_ptr<Impl> self,
                                          std::shared_ptr<PendingPeer> pending)
    {
        pending->closeAtDeadline();
        Frame frame;
        const FrameRead read = co_await readFrame(pending->socket, frame);
        pending->deadline.cancel();
        const bool stillPending = std::erase(self->m_pendingPeers, pending) > 0;
        if (self->m_isShutDown || !stillPending || !self->m_listener || !pending->socket.is_open())
            co_return;

        const bool paired = read.outcome == FrameReadOutcome::frame &&
                            frame.kind == FrameKind::hello && !self->m_peer &&
                            pairingCodesMatch(self->m_listener->pairingCode, frame.payload);
        if (!paired) {
            if (read.outcome != FrameReadOutcome::closed) {
                const std::optional<std::string> refused = encodeFrame(FrameKind::refused, {});
                std::error_code ignored;
                co_await asio::async_write(pending->socket, asio::buffer(*refused),
                                           asio::redirect_error(asio::use_awaitable, ignored));
            }
            closeSocket(pending->socket);
            co_return;
        }
        self->adoptPeer(std::move(pending->socket), false);
        self->beginHostedSession();
    }

    void beginHostedSession()
    {
        const std::uint32_t sessionNumber = ++m_sessionCounter;
        const std::optional<std::string> payload =
            sessionFramePayload(sessionNumber, *m_hostedActivity);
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
        for (const auto& pending : m_pendingPeers)
            closeSocket(pending->socket);
        m_pendingPeers.clear();
        m_hostedActivity.reset();
        if (m_peer && !m_peerIsHost)
            dropPeer();
    }

    void setHosting(std::optional<TableLinkHosting> newHosting)
    {
        if (m_owner)
            m_owner->objectWillChange.emit();
        hosting = std::move(newHosting);
    }

    // Joining.

    static asio::awaitable<bool> joinHost(std::shared_ptr<Impl> self,
                                          JoinConfiguration joinConfiguration)
    {
        std::error_code error;
        const asio::ip::address address = asio::ip::make_address(joinConfiguration.address, error);
        const std::optional<std::string> hello =
            encodeFrame(FrameKind::hello, joinConfiguration.pairingCode);
        if (error || !hello)
            co_return false;

        const std::shared_ptr<PendingPeer> pending =
            std::make_shared<PendingPeer>(tcp::socket(self->actor.context()));
        self->m_joining = pending;
        pending->closeAtDeadline();
        co_await pending->socket.async_connect(tcp::endpoint(address, joinConfiguration.port),
                                               asio::redirect_error(asio::use_awaitable, error));
        if (!error) {
            std::error_code ignored;
            pending->socket.set_option(tcp::no_delay(true), ignored);
            co_await asio::async_write(pending->socket, asio::buffer(*hello),
                                       asio::redirect_error(asio::use_awaitable, error));
        }
        Frame frame;
        FrameRead read;
        if (!error)
            read = co_await readFrame(pending->socket, frame);
        pending->deadline.cancel();

        std::optional<SessionAnnouncement> announcement;
        if (!self->m_isShutDown && read.outcome == FrameReadOutcome::frame &&
            frame.kind == FrameKind::session && pending->socket.is_open())
            announcement = decodeSessionFrame(frame.payload);
        if (!announcement) {
            closeSocket(pending->socket);
            co_return false;
        }
        self->adoptPeer(std::move(pending->socket), true);
        self->beginSession(announcement->sessionNumber, std::move(announcement->activity));
        co_return true;
    }

    // Either side, once paired.

    void adoptPeer(tcp::socket socket, bool peerIsHost)
    {
        m_peer = std::make_shared<TableLinkConnection>(std::move(socket));
        m_peerIsHost = peerIsHost;
        const std::weak_ptr<Impl> weakSelf = weak_from_this();
        m_peer->start(
            [weakSelf](Frame frame) {
                if (const auto self = weakSelf.lock())
                    self->handleFrame(std::move(frame));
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
            if (frame.payload.size() < 4 || !m_sessionCore)
                return;
            const std::uint32_t sessionNumber =
                readLittleEndian32(reinterpret_cast<const unsigned char*>(frame.payload.data()));
            // A message of a session that has been replaced is not the new session's.
            if (sessionNumber == m_sessionCore->sessionNumber)
                m_sessionCore->receive(frame.payload.substr(4));
            return;
        }
        case FrameKind::session: {
            if (!m_peerIsHost)
                return;
            std::optional<SessionAnnouncement> announcement = decodeSessionFrame(frame.payload);
            if (announcement)
                beginSession(announcement->sessionNumber, std::move(announcement->activity));
            return;
        }
        case FrameKind::hello:
        case FrameKind::refused:
            return;
        }
        // Kinds this table does not know are dropped.
    }

    void beginSession(std::uint32_t sessionNumber, GroupActivityDescriptor activity)
    {
        endSession();
        const std::string activityIdentifier = activity.activityIdentifier;
        m_sessionCore = std::make_shared<GroupSession::Core>(
            std::move(activity), actor.context().get_executor(), sessionNumber, m_peer);
        const auto session = std::make_shared<GroupSession>(m_sessionCore);
        std::erase_if(m_sessionStreams, [](const SessionStreamEntry& entry) {
            return entry.continuation.isTerminated();
        });
        for (const auto& entry : m_sessionStreams) {
            if (entry.activityIdentifier == activityIdentifier)
                entry.continuation.yield(session);
        }
    }

    void endSession()
    {
        // Held here: the state's subscribers may let go of their session.
        if (const auto core = std::exchange(m_sessionCore, nullptr))
            core->invalidate();
    }

    void dropPeer()
    {
        if (const auto peer = std::exchange(m_peer, nullptr))
            peer->close();
        endSession();
    }

    TableLink* m_owner;
    bool m_isShutDown = false;
    bool m_activationInProgress = false;
    std::optional<Listener> m_listener;
    std::optional<GroupActivityDescriptor> m_hostedActivity;
    std::vector<std::shared_ptr<PendingPeer>> m_pendingPeers;
    std::shared_ptr<PendingPeer> m_joining;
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

asio::awaitable<bool> TableLink::activate(GroupActivityDescriptor activity)
{
    return Impl::activate(m_impl, std::move(activity));
}

AsyncStream<std::shared_ptr<GroupSession>> TableLink::sessions(std::string_view activityIdentifier)
{
    return m_impl->sessions(activityIdentifier);
}

} // namespace platform::session
