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
#include <map>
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
// Connections taken from the listen queue at once, beyond the one the reactor reported.
constexpr std::size_t acceptBatch = 64;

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
        , m_keyShares(AdmissionClock::now(), keySharesPerSecond, keyShareBurst)
        , m_helloChecks(AdmissionClock::now(), helloChecksPerSecond, helloCheckBurst)
        , m_keyShareWake(std::in_place, io)
        , m_helloCheckWake(std::in_place, io)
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
        m_keyShareWake.reset();
        m_helloCheckWake.reset();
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
    // The joining table's connection until it pairs, with the timer that closes it at its
    // deadline. I/O thread.
    struct PendingPeer : std::enable_shared_from_this<PendingPeer> {
        explicit PendingPeer(tcp::socket connectedSocket)
            : socket(std::move(connectedSocket))
            , timer(socket.get_executor())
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

        tcp::socket socket;
        asio::steady_timer timer;
        bool heardFrom = false;
        // Closed by its deadline.
        bool hasTimedOut = false;
    };

    // A connection the hosting side has admitted and not yet paired or turned away, with the
    // timer of its current deadline. I/O thread.
    struct Applicant {
        Applicant(tcp::socket connectedSocket, const asio::ip::address& peerAddress,
                  AdmissionTicket ticket, AdmissionClock::time_point standing)
            : socket(std::move(connectedSocket))
            , deadline(socket.get_executor())
            , address(peerAddress)
            , group(sourceGroup(peerAddress))
            , ticket(ticket)
            , standing(standing)
        {
        }

        tcp::socket socket;
        asio::steady_timer deadline;
        asio::ip::address address;
        asio::ip::address group;
        AdmissionTicket ticket;
        // When its group was heard from before it came; the budgets serve the oldest first.
        AdmissionClock::time_point standing;
        // Once its key share has gone out, and then once its hello has come.
        std::optional<KeyPair> hostKey;
        std::optional<Frame> hello;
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
        if (!m_handingOutTurns) {
            m_handingOutTurns = true;
            asio::co_spawn(m_io,
                           handOutTurns(shared_from_this(), &Impl::m_keyShares,
                                        &Impl::m_keyShareWake, &Impl::sendKeyShare),
                           asio::detached);
            asio::co_spawn(m_io,
                           handOutTurns(shared_from_this(), &Impl::m_helloChecks,
                                        &Impl::m_helloCheckWake, &Impl::answerHello),
                           asio::detached);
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
            self->admitQueued(*acceptor);
        }
    }

    // Takes the connections queued already without a round through the reactor for each: under
    // a flood a table's connection waits behind fewer. A few at a time, so that the key shares
    // and checks keep their turns.
    void admitQueued(tcp::acceptor& acceptor)
    {
        std::error_code error;
        acceptor.non_blocking(true, error);
        for (std::size_t taken = 0; !error && taken < acceptBatch; ++taken) {
            tcp::socket socket(acceptor.get_executor());
            acceptor.accept(socket, error);
            if (!error) {
                admit(std::move(socket));
            }
        }
    }

    // Every connection is counted against its group's history, the ones turned away included:
    // a crowd that comes back at once stands behind a table that connects once.
    void admit(tcp::socket socket)
    {
        std::error_code error;
        const tcp::endpoint remote = socket.remote_endpoint(error);
        if (error) {
            closeSocket(socket);
            return;
        }
        const auto now = AdmissionClock::now();
        const AdmissionClock::time_point standing =
            m_history.arrive(sourceGroup(remote.address()), now);
        if (m_peer || m_throttle.isBackedOff(remote.address(), now)) {
            refuse(socket);
            return;
        }
        socket.set_option(tcp::no_delay(true), error);
        auto applicant = std::make_shared<Applicant>(std::move(socket), remote.address(),
                                                     ++m_lastTicket, standing);
        const PendingSlots::Admission admission =
            m_slots.admit(applicant->group, applicant->ticket, standing);
        if (!admission.admitted) {
            closeSocket(applicant->socket);
            return;
        }
        if (admission.displaced) {
            drop(*admission.displaced);
        }
        m_applicants.emplace(applicant->ticket, applicant);
        waitFor(applicant, m_keyShares, m_keyShareWake, keyShareWaitLimit);
    }

    // Told in so many words, so that the other table does not take it for a hang-up. The frame
    // is a few bytes on a connection that has sent little or nothing: it fits the socket's
    // buffer, so it is written without waiting, and a crowd costs the host no task per try.
    static void refuse(tcp::socket& socket)
    {
        static const std::optional<std::string> refused = encodeFrame(FrameKind::refused, {});
        std::error_code ignored;
        socket.non_blocking(true, ignored);
        socket.write_some(asio::buffer(*refused), ignored);
        closeSocket(socket);
    }

    // Puts the applicant in line for a turn of `queue`, closing it unless served within `limit`.
    void waitFor(const std::shared_ptr<Applicant>& applicant, HandshakeQueue& queue,
                 std::optional<asio::steady_timer>& wake, std::chrono::seconds limit)
    {
        queue.push(applicant->ticket, applicant->standing);
        setDeadline(*applicant, limit);
        if (wake) {
            wake->cancel();
        }
    }

    void setDeadline(Applicant& applicant, std::chrono::seconds limit)
    {
        applicant.deadline.expires_after(limit);
        applicant.deadline.async_wait(
            [weakSelf = weak_from_this(), ticket = applicant.ticket](const std::error_code& error) {
                if (const auto self = weakSelf.lock(); self && !error) {
                    self->drop(ticket);
                }
            });
    }

    std::shared_ptr<Applicant> applicantOf(AdmissionTicket ticket) const
    {
        const auto found = m_applicants.find(ticket);
        return found == m_applicants.end() ? nullptr : found->second;
    }

    bool isWaiting(const Applicant& applicant) const
    {
        return applicantOf(applicant.ticket).get() == &applicant;
    }

    // Takes the applicant off every list, its connection left open for whoever answers it.
    void release(Applicant& applicant)
    {
        m_applicants.erase(applicant.ticket);
        m_slots.remove(applicant.ticket);
        m_keyShares.remove(applicant.ticket);
        m_helloChecks.remove(applicant.ticket);
        applicant.deadline.cancel();
    }

    // Displaced, past its deadline or gone quiet: closed without a word.
    void drop(AdmissionTicket ticket)
    {
        if (const std::shared_ptr<Applicant> applicant = applicantOf(ticket)) {
            release(*applicant);
            closeSocket(applicant->socket);
        }
    }

    void refuseApplicant(Applicant& applicant)
    {
        release(applicant);
        refuse(applicant.socket);
    }

    using Serve = asio::awaitable<void> (*)(std::shared_ptr<Impl>, std::shared_ptr<Applicant>);

    // Serves the applicants waiting in one queue in turn, as its budget allows.
    static asio::awaitable<void> handOutTurns(std::shared_ptr<Impl> self,
                                              HandshakeQueue Impl::*queueMember,
                                              std::optional<asio::steady_timer> Impl::*wakeMember,
                                              Serve serve)
    {
        HandshakeQueue& queue = (*self).*queueMember;
        while (!self->m_isShutDown) {
            asio::steady_timer& wake = *((*self).*wakeMember);
            const auto now = AdmissionClock::now();
            if (queue.isEmpty()) {
                wake.expires_at(AdmissionClock::time_point::max());
            } else if (const std::optional<AdmissionTicket> ticket = queue.take(now)) {
                if (const std::shared_ptr<Applicant> applicant = self->applicantOf(*ticket)) {
                    asio::co_spawn(self->m_io, serve(self, applicant), asio::detached);
                }
                continue;
            } else {
                wake.expires_at(queue.nextTurnAt(now));
            }
            std::error_code woken;
            co_await wake.async_wait(asio::redirect_error(asio::use_awaitable, woken));
        }
    }

    // The host speaks first, with its key share; the joining table's first frame must be a hello
    // sealed under the pairing code, which waits for its check. Anything else is refused.
    static asio::awaitable<void> sendKeyShare(std::shared_ptr<Impl> self,
                                              std::shared_ptr<Applicant> applicant)
    {
        // Displaced or past its deadline since its turn came.
        if (!self->isWaiting(*applicant)) {
            co_return;
        }
        // The share is made under the code, from a listener that may have closed since.
        std::optional<KeyPair> hostKey =
            self->m_listener ? KeyPair::generate(self->m_listener->pairingCode) : std::nullopt;
        const std::optional<std::string> keyShare =
            hostKey ? encodeFrame(FrameKind::keyShare, hostKey->keySharePayload()) : std::nullopt;
        if (!keyShare) {
            self->drop(applicant->ticket);
            co_return;
        }
        // The other table can answer only from now on.
        self->setDeadline(*applicant, helloTimeout);
        std::error_code error;
        co_await asio::async_write(applicant->socket, asio::buffer(*keyShare),
                                   asio::redirect_error(asio::use_awaitable, error));
        Frame frame;
        const FrameRead read = error ? FrameRead{} : co_await readFrame(applicant->socket, frame);
        // Displaced or past its deadline meanwhile, and closed.
        if (!self->isWaiting(*applicant)) {
            co_return;
        }
        if (read.outcome == FrameReadOutcome::closed) {
            self->drop(applicant->ticket);
            co_return;
        }
        // A wrong code of its group while this one waited holds for it too.
        if (read.outcome != FrameReadOutcome::frame || frame.kind != FrameKind::hello ||
            self->m_throttle.isBackedOff(applicant->address, AdmissionClock::now())) {
            self->refuseApplicant(*applicant);
            co_return;
        }
        applicant->hostKey = std::move(hostKey);
        applicant->hello = std::move(frame);
        self->waitFor(applicant, self->m_helloChecks, self->m_helloCheckWake, checkWaitLimit);
    }

    // A wrong code is refused at once and its group backed off; the right one pairs, unless a
    // table paired first.
    static asio::awaitable<void> answerHello(std::shared_ptr<Impl> self,
                                             std::shared_ptr<Applicant> applicant)
    {
        if (!self->isWaiting(*applicant)) {
            co_return;
        }
        self->release(*applicant);
        if (self->m_peer ||
            self->m_throttle.isBackedOff(applicant->address, AdmissionClock::now())) {
            self->refuseApplicant(*applicant);
            co_return;
        }
        HelloOutcome outcome = checkHello(*applicant->hello, *applicant->hostKey);
        if (outcome.check == HelloCheck::wrongPairingCode) {
            self->m_throttle.recordWrongCode(applicant->address, AdmissionClock::now());
            ++self->m_wrongCodesHeard;
        }
        if (outcome.check != HelloCheck::pairingCodeMatches) {
            self->refuseApplicant(*applicant);
            co_return;
        }
        self->m_throttle.recordPaired(applicant->address);
        self->m_history.recordPaired(applicant->group);
        self->adoptPeer(std::move(applicant->socket), std::move(*outcome.seal), PeerRole::joiner);
        self->beginHostedSession();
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
        for (const auto& [ticket, applicant] : m_applicants) {
            applicant->deadline.cancel();
            closeSocket(applicant->socket);
        }
        m_applicants.clear();
        m_slots = PendingSlots();
        m_keyShares = HandshakeQueue(AdmissionClock::now(), keySharesPerSecond, keyShareBurst);
        m_helloChecks =
            HandshakeQueue(AdmissionClock::now(), helloChecksPerSecond, helloCheckBurst);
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
        const auto pending = std::make_shared<PendingPeer>(tcp::socket(self->m_io));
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
    std::map<AdmissionTicket, std::shared_ptr<Applicant>> m_applicants;
    PendingSlots m_slots;
    GroupHistory m_history;
    HandshakeQueue m_keyShares;
    HandshakeQueue m_helloChecks;
    // Reset when the link shuts down, after the I/O thread stopped: a main-actor task may keep
    // this object beyond the I/O context, which must not outlive the timers of that context.
    std::optional<asio::steady_timer> m_keyShareWake;
    std::optional<asio::steady_timer> m_helloCheckWake;
    bool m_handingOutTurns = false;
    AdmissionTicket m_lastTicket = 0;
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
