/*
 * Wraps a PeerSession and its PeerSockets behind NearbyPeer's public calls. The constructors build
 * an Impl and open it, and the destructor closes it. Datagrams and timer ticks read by the sockets
 * reach the session through callbacks that hold only a weak reference to the Impl, so they do
 * nothing once it is gone. The session answers through the PeerSessionOutput interface that Impl
 * implements: sends go straight to the sockets, while news for the application is posted as
 * separate actor jobs that read the handler fields only when they run. Most public methods forward
 * to the session; browsing also joins or leaves the sockets' discovery group.
 */
#include "platform/peers/NearbyPeer.h"

#include "PeerSession.h"
#include "PeerSockets.h"

#include "platform/crypto/RandomBytes.h"

#include <optional>

namespace platform::peers {

namespace {

using Clock = std::chrono::steady_clock;

// The session's secret from the system's random source; a peer without one is left without an
// identity, like one whose key could not be made.
std::optional<SymmetricKey> freshSecret()
{
    // Starts value-initialised; if the fill fails the result is nullopt, so no partly filled key
    // is ever handed on.
    SymmetricKey secret{};
    if (!crypto::fillWithRandomBytes(secret)) {
        return std::nullopt;
    }
    return secret;
}

} // namespace

// The peer's sockets around the session that decides what to do with what they read. What the
// session sends goes out on the sockets; what it has to tell reaches the application as a job
// of its own on the actor, dropped once the peer is gone, so a handler may call back into the
// peer. Everything here runs on the actor.
class NearbyPeer::Impl : public std::enable_shared_from_this<Impl>, private PeerSessionOutput {
public:
    // Draws the secret once and delegates, so the same result decides both whether the identity is
    // kept and which key the session gets.
    Impl(MainActor& actor, std::optional<PeerIdentity> identity, const std::string& displayName,
         const NearbyConfiguration& configuration)
        : Impl(actor, std::move(identity), displayName, configuration, freshSecret())
    {
    }

    // When no secret could be made, the session gets no identity even if one was passed, and a
    // value-initialised key as filler; open() then sees no identity and opens no sockets.
    Impl(MainActor& actor, std::optional<PeerIdentity> identity, const std::string& displayName,
         const NearbyConfiguration& configuration, const std::optional<SymmetricKey>& secret)
        : m_session(secret ? std::move(identity) : std::nullopt, displayName, configuration.timings,
                    *this, PeerKeyPair::generate, secret.value_or(SymmetricKey{}))
        , m_actor(actor)
        , m_sockets(std::make_shared<PeerSockets>(actor.context(), configuration))
    {
    }

    // Needs the Impl to be owned by a shared_ptr already, because the callbacks capture
    // weak_from_this(); both NearbyPeer constructors call it right after make_shared.
    void open()
    {
        // Without an identity the sockets are never opened, so nothing is received and the session
        // is never ticked.
        if (!m_session.identity()) {
            return;
        }
        m_sockets->open(
            {[weak = weak_from_this()](std::span<const std::uint8_t> datagram,
                                       const asio::ip::udp::endpoint& sender, bool isDiscovery) {
                 // Locking per datagram means a callback that fires after the Impl is freed does
                 // nothing; each datagram is stamped with the steady clock when it is handed on.
                 if (const std::shared_ptr<Impl> self = weak.lock()) {
                     self->m_session.received(datagram, sender, isDiscovery, Clock::now());
                 }
             },
             [weak = weak_from_this()] {
                 if (const std::shared_ptr<Impl> self = weak.lock()) {
                     // Timer ticks drive the session's timed work, such as beacons and retries,
                     // with the current steady time.
                     self->m_session.tick(Clock::now());
                 }
             }});
    }

    void close()
    {
        // Disconnects while the sockets are still open, so whatever the session sends on
        // disconnect can still leave.
        m_session.disconnect();
        // Jobs already queued may outlive the owner whose handlers they would call.
        m_onFound = nullptr;
        m_onLost = nullptr;
        m_onInvitation = nullptr;
        m_onState = nullptr;
        m_onData = nullptr;
        // Leaves the discovery group and clears the session's browse state. Handlers are already
        // cleared, so any news these steps post finds no handler.
        stopBrowsing();
        m_session.stopAdvertising();
        // Sockets close last, after every step that might still send through them.
        m_sockets->close();
    }

    // Open means the sockets are open, which never happens for a peer without an identity.
    bool isOpen() const { return m_sockets->isOpen(); }

    bool startBrowsing(const std::string& serviceType, const DiscoveryInfo& preferred)
    {
        // Short-circuit order: the session takes the service type only if the sockets are open,
        // and the group is joined only if the session accepted it.
        return isOpen() && m_session.browse(serviceType, preferred) && m_sockets->joinDiscovery();
    }

    void stopBrowsing()
    {
        // Stops multicast reception first, so no more beacons arrive for a session that is no
        // longer browsing.
        m_sockets->leaveDiscovery();
        m_session.stopBrowsing();
    }

    // Public so NearbyPeer's methods can reach the session and the handlers directly.
    PeerSession m_session;
    // Handlers are read when a posted job runs, not when it is posted, so a handler set or cleared
    // in between is the one that counts.
    PeerFoundHandler m_onFound;
    PeerLostHandler m_onLost;
    InvitationHandler m_onInvitation;
    PeerStateHandler m_onState;
    DataHandler m_onData;

private:
    // Every callback is a job of its own on the actor, dropped once the peer is gone.
    void deliver(std::function<void(Impl&)> job)
    {
        // Posting rather than calling lets a handler call back into the peer without re-entering
        // the session in the middle of a call; the weak capture drops the job if the Impl is gone
        // by the time it runs.
        m_actor.post([weak = weak_from_this(), job = std::move(job)] {
            if (const std::shared_ptr<Impl> self = weak.lock()) {
                job(*self);
            }
        });
    }

    void send(std::span<const std::uint8_t> datagram, const asio::ip::udp::endpoint& to) override
    {
        // Unicast to one endpoint, straight through with no actor hop.
        m_sockets->send(datagram, to);
    }

    void sendBeacon(std::span<const std::uint8_t> beacon) override
    {
        // Beacons go to the discovery group rather than to one endpoint.
        m_sockets->sendToGroup(beacon);
    }

    void peerFound(const PeerInfo& peer, const DiscoveryInfo& discoveryInfo) override
    {
        // Captures by value, because the references the session passes need not outlive this call,
        // while the job runs later.
        deliver([peer, discoveryInfo](Impl& self) {
            if (self.m_onFound) {
                self.m_onFound(peer, discoveryInfo);
            }
        });
    }

    void peerLost(const PeerInfo& peer) override
    {
        deliver([peer](Impl& self) {
            if (self.m_onLost) {
                self.m_onLost(peer);
            }
        });
    }

    void peerStateChanged(const PeerInfo& peer, PeerState state) override
    {
        deliver([peer, state](Impl& self) {
            if (self.m_onState) {
                self.m_onState(peer, state);
            }
        });
    }

    void dataReceived(std::vector<std::uint8_t> payload, const PeerInfo& peer) override
    {
        // The payload is moved into the job and moved again into the handler, so its bytes are not
        // copied; mutable allows the second move.
        deliver([payload = std::move(payload), peer](Impl& self) mutable {
            if (self.m_onData) {
                self.m_onData(std::move(payload), peer);
            }
        });
    }

    void invited(const PendingInvitation& invitation) override
    {
        deliver([invitation](Impl& self) {
            // The reply holds only a weak reference, so a handler may keep it and answer later;
            // once the peer is gone, answering does nothing.
            auto reply = [weak = self.weak_from_this(), invitation](InvitationReply answer) {
                if (const std::shared_ptr<Impl> strong = weak.lock()) {
                    strong->m_session.answer(invitation, answer, Clock::now());
                }
            };
            if (self.m_onInvitation) {
                self.m_onInvitation(invitation.peer, reply);
            } else {
                // With no handler set, every invitation is declined at once rather than left
                // pending.
                reply(InvitationReply::decline);
            }
        });
    }

    MainActor& m_actor;
    std::shared_ptr<PeerSockets> m_sockets;
};

// Makes a new identity for this peer. open() runs only after make_shared has finished, since it
// relies on weak_from_this.
NearbyPeer::NearbyPeer(MainActor& actor, std::string displayName, NearbyConfiguration configuration)
    : m_impl(std::make_shared<Impl>(actor, PeerIdentity::generate(), std::move(displayName),
                                    std::move(configuration)))
{
    m_impl->open();
}

NearbyPeer::NearbyPeer(MainActor& actor, const PeerIdentity& identity, std::string displayName,
                       NearbyConfiguration configuration)
    : m_impl(
          std::make_shared<Impl>(actor, identity, std::move(displayName), std::move(configuration)))
{
    m_impl->open();
}

// Closes explicitly, clearing the handlers and the sockets, because queued jobs and socket
// callbacks may still lock the Impl briefly.
NearbyPeer::~NearbyPeer()
{
    m_impl->close();
}

const PeerInfo& NearbyPeer::self() const
{
    return m_impl->m_session.self();
}

bool NearbyPeer::isOpen() const
{
    return m_impl->isOpen();
}

bool NearbyPeer::startAdvertising(const std::string& serviceType,
                                  const DiscoveryInfo& discoveryInfo)
{
    // Session calls that depend on time get the steady clock's reading at the moment of the call.
    return m_impl->m_session.startAdvertising(serviceType, discoveryInfo, Clock::now());
}

void NearbyPeer::stopAdvertising()
{
    m_impl->m_session.stopAdvertising();
}

bool NearbyPeer::startBrowsing(const std::string& serviceType, const DiscoveryInfo& preferred)
{
    return m_impl->startBrowsing(serviceType, preferred);
}

void NearbyPeer::stopBrowsing()
{
    m_impl->stopBrowsing();
}

void NearbyPeer::invite(const PeerId& peer, std::chrono::steady_clock::duration timeout)
{
    m_impl->m_session.invite(peer, timeout, Clock::now());
}

std::vector<PeerInfo> NearbyPeer::connectedPeers() const
{
    return m_impl->m_session.connectedPeers();
}

bool NearbyPeer::sendUnreliableToAll(std::span<const std::uint8_t> payload)
{
    // Forwards to the session's sendToAll; the result is whatever the session reports for the
    // attempt.
    return m_impl->m_session.sendToAll(payload);
}

void NearbyPeer::disconnect()
{
    m_impl->m_session.disconnect();
}

NearbyPeerStatistics NearbyPeer::statistics() const
{
    return m_impl->m_session.statistics();
}

std::size_t NearbyPeer::browsedPeerCount() const
{
    return m_impl->m_session.browsedPeerCount();
}

void NearbyPeer::setPeerFoundHandler(PeerFoundHandler handler)
{
    // Takes effect for every job that runs afterwards, including jobs already queued.
    m_impl->m_onFound = std::move(handler);
}

void NearbyPeer::setPeerLostHandler(PeerLostHandler handler)
{
    m_impl->m_onLost = std::move(handler);
}

void NearbyPeer::setInvitationHandler(InvitationHandler handler)
{
    m_impl->m_onInvitation = std::move(handler);
}

void NearbyPeer::setPeerStateHandler(PeerStateHandler handler)
{
    m_impl->m_onState = std::move(handler);
}

void NearbyPeer::setDataHandler(DataHandler handler)
{
    m_impl->m_onData = std::move(handler);
}

} // namespace platform::peers
