#include "platform/session/TableLink.h"

#include "ActivationOutcome.h"
#include "TableLinkConnection.h"
#include "TableLinkHostPairing.h"
#include "TableLinkJoin.h"
#include "TableLinkListener.h"
#include "TableLinkPeer.h"
#include "TableLinkSessions.h"

#include "platform/core/MainActor.h"

#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace platform::session {

// Why a join to a host of another game failed.
constexpr std::string_view otherGameText = "the host is playing another game";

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

// The link's parts, each kept on one side: the main actor's (what the owner reads and the
// sessions) and the I/O thread's (listener, pairing, join and the paired connection). The sides
// talk only by posting to each other. The parts' handlers run only while the I/O thread runs,
// which ends before this object goes.
class TableLink::Impl : public std::enable_shared_from_this<Impl> {
public:
    Impl(TableLink& owner, MainActor& actor, asio::io_context& io)
        : actor(actor)
        , m_owner(&owner)
        , m_sessions(actor)
        , m_io(io)
        , m_listener(std::make_shared<TableLinkListener>(
              io, [this](asio::ip::tcp::socket socket) { m_pairing->admit(std::move(socket)); }))
        , m_pairing(std::make_shared<TableLinkHostPairing>(
              io,
              [this] {
                  // A partner that left a moment ago is gone, whether or not its connection's
                  // read loop has heard so yet.
                  m_peer.dropIfClosedByPeer();
                  return m_peer.isPaired();
              },
              [this](asio::ip::tcp::socket socket, FrameSeal seal) {
                  m_peer.adopt(std::move(socket), std::move(seal), LinkSide::joiner,
                               silenceLimit());
                  beginHostedSession();
              }))
        , m_join(io)
        , m_peer(peerHandlers())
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
        m_listener->shutDown();
        m_pairing->shutDown();
        m_peer.shutDown();
        m_join.shutDown();
        m_sessions.close();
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
            co_return activationEnded(TableLinkOutcome::notConfigured);
        }
        if (self->m_activationInProgress) {
            co_return activationEnded(TableLinkOutcome::alreadyActivating);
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
        co_return co_await asio::co_spawn(self->m_io,
                                          joinHost(self, std::get<JoinConfiguration>(configuration),
                                                   self->m_handshakeTimeout,
                                                   std::move(activity.activityIdentifier)),
                                          asio::use_awaitable);
    }

    void setHandshakeTimeout(std::chrono::steady_clock::duration timeout)
    {
        m_handshakeTimeout = timeout;
    }

    void setSilenceLimit(std::chrono::steady_clock::duration limit)
    {
        m_silenceLimitTicks = limit.count();
    }

    std::chrono::steady_clock::duration silenceLimit() const
    {
        return std::chrono::steady_clock::duration(m_silenceLimitTicks.load());
    }

    std::uint64_t wrongCodesHeard() const { return m_pairing->wrongCodesHeard(); }

    AsyncStream<std::shared_ptr<GroupSession>> sessions(std::string_view activityIdentifier)
    {
        return m_sessions.stream(activityIdentifier);
    }

private:
    using WeakConnection = TableLinkPeer::WeakConnection;

    TableLinkPeer::Handlers peerHandlers()
    {
        return {
            .onSession =
                [this](SessionAnnouncement announcement, WeakConnection from) {
                    toMainActor(beginSessionJob(std::move(announcement), std::move(from)));
                },
            .onMessage =
                [this](std::uint32_t sessionNumber, std::string data, WeakConnection from) {
                    toMainActor([sessionNumber, data = std::move(data),
                                 from = std::move(from)](Impl& self) mutable {
                        self.m_peer.messageDelivered();
                        self.m_sessions.receive(sessionNumber, std::move(data), from.lock());
                    });
                },
            .onClosed =
                [this](std::shared_ptr<TableLinkConnection> closed) {
                    toMainActor(endSessionJob(closed));
                },
        };
    }

    // Jobs for the main actor hold connections weakly: a job still queued when the link goes
    // must not be the last owner of a connection, whose timers and socket belong to the I/O
    // context that goes with the link.
    static std::function<void(Impl&)> beginSessionJob(SessionAnnouncement announcement,
                                                      WeakConnection connection)
    {
        return [announcement = std::move(announcement), connection](Impl& self) {
            if (const auto open = connection.lock()) {
                self.m_sessions.begin(announcement.sessionNumber, announcement.activity, open,
                                      self.hangUpJob(connection));
            }
        };
    }

    static std::function<void(Impl&)>
    endSessionJob(const std::shared_ptr<TableLinkConnection>& connection)
    {
        if (!connection) {
            return [](Impl& self) {
                self.m_sessions.end(nullptr);
            };
        }
        // A connection gone by the time the job runs was not the session's, which holds its own.
        return [weakConnection = WeakConnection(connection)](Impl& self) {
            if (const auto closed = weakConnection.lock()) {
                self.m_sessions.end(closed);
            }
        };
    }

    // Drops `connection` on the I/O thread if it is still the paired one; the link's closing
    // handler then ends its session as for any other closed connection.
    std::function<void()> hangUpJob(WeakConnection connection)
    {
        return [weakSelf = weak_from_this(), connection = std::move(connection)] {
            const auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            asio::post(self->m_io, [weakSelf, connection] {
                const auto self = weakSelf.lock();
                const auto open = connection.lock();
                if (self && open && self->m_peer.connection() == open) {
                    self->m_peer.drop();
                }
            });
        };
    }

    // Runs `job` on the main actor while the link is there.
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
            co_return activationEnded(TableLinkOutcome::failed);
        }
        if (!self->m_listener->isListeningAt(hostConfiguration)) {
            self->stopHosting();
            self->m_peer.drop();
            if (TableLinkActivation listening = self->m_listener->listen(hostConfiguration);
                !listening) {
                co_return listening;
            }
            self->m_pairing->restart(self->m_listener->hosting()->pairingCode);
            self->setHosting(self->m_listener->hosting());
        }
        self->m_hostedActivity = std::move(activity);
        if (self->m_peer.isPaired()) {
            self->beginHostedSession();
        }
        co_return activationEnded(TableLinkOutcome::activated);
    }

    void beginHostedSession()
    {
        const SessionAnnouncement announcement{++m_sessionCounter, *m_hostedActivity};
        if (!m_peer.announce(announcement)) {
            m_peer.drop();
            return;
        }
        toMainActor(beginSessionJob(announcement, m_peer.connection()));
    }

    void stopHosting()
    {
        if (m_listener->hosting()) {
            setHosting(std::nullopt);
        }
        m_listener->close();
        m_pairing->restart(std::nullopt);
        m_hostedActivity.reset();
        if (m_peer.isPaired() && !m_peer.leadsToHost()) {
            m_peer.drop();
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

    // A host that plays another game pairs, but its session would reach no stream this table
    // reads: the join fails, saying why, rather than report a partner nobody plays with.
    static asio::awaitable<TableLinkActivation>
    joinHost(std::shared_ptr<Impl> self, JoinConfiguration joinConfiguration,
             std::chrono::steady_clock::duration handshakeTimeout, std::string activityIdentifier)
    {
        self->stopHosting();
        self->m_peer.drop();
        TableLinkJoin::Outcome outcome =
            co_await self->m_join.join(std::move(joinConfiguration), handshakeTimeout);
        if (!outcome.paired) {
            co_return outcome.activation;
        }
        if (outcome.paired->announcement.activity.activityIdentifier != activityIdentifier) {
            closeSocket(outcome.paired->socket);
            co_return TableLinkActivation{.outcome = TableLinkOutcome::failed,
                                          .failureText = std::string(otherGameText)};
        }
        self->m_peer.adopt(std::move(outcome.paired->socket), std::move(outcome.paired->seal),
                           LinkSide::host, self->silenceLimit());
        self->toMainActor(
            beginSessionJob(std::move(outcome.paired->announcement), self->m_peer.connection()));
        co_return outcome.activation;
    }

    // Main actor.
    TableLink* m_owner;
    bool m_activationInProgress = false;
    std::chrono::steady_clock::duration m_handshakeTimeout = TableLink::handshakeTimeout;
    TableLinkSessions m_sessions;

    // Either side.
    std::atomic<bool> m_isShutDown = false;
    std::atomic<std::chrono::steady_clock::rep> m_silenceLimitTicks =
        std::chrono::steady_clock::duration(TableLinkConnection::silenceLimit).count();

    // I/O thread.
    asio::io_context& m_io;
    std::shared_ptr<TableLinkListener> m_listener;
    std::shared_ptr<TableLinkHostPairing> m_pairing;
    TableLinkJoin m_join;
    TableLinkPeer m_peer;
    std::optional<GroupActivityDescriptor> m_hostedActivity;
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

void TableLink::setSilenceLimit(std::chrono::steady_clock::duration limit)
{
    m_impl->setSilenceLimit(limit);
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
