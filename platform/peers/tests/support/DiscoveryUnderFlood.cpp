/*
 * Sets up a victim NearbyPeer on the caller's actor. It advertises and browses a room, invites
 * every peer it finds, accepts any invitation, and records when each id was first found and first
 * linked. flood aims a BeaconFlood at the victim's group and port and runs the actor until the
 * victim holds as many browsed peers as the flood can fill. meetHonestPeer then starts an honest
 * peer on its own thread and measures how long the victim takes to find it and link to it.
 */
#include "DiscoveryUnderFlood.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

namespace platform::peers::testing {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// An honest peer of the room on a thread and actor of its own, as another machine would be: it
// advertises and accepts every invitation until it is destroyed, then says goodbye. It does
// not browse: its own share of the flood would cost its own machine, not the victim's, so
// here it must not take the victim's processor either.
class HonestPeerThread {
public:
    HonestPeerThread(NearbyConfiguration configuration, const std::string& serviceType,
                     const std::string& room)
    {
        // Kept apart from the 127.1.x.x sources the flood sends from.
        configuration.interfaceAddress = "127.0.0.100";
        std::promise<PeerId> started;
        std::future<PeerId> id = started.get_future();
        // Capturing started by reference holds only because the constructor blocks on id.get()
        // until the thread has set it.
        m_thread = std::thread([this, configuration, serviceType, room, &started] {
            MainActor actor;
            NearbyPeer peer(actor, "Honest", configuration);
            peer.setInvitationHandler(
                [](const PeerInfo&, std::function<void(InvitationReply)> reply) {
                    reply(InvitationReply::accept);
                });
            peer.startAdvertising(serviceType, {{"room", room}});
            // Set before set_value, so by the time the constructor returns the destructor can
            // reach the actor.
            m_actor = &actor;
            started.set_value(peer.self().id);
            // Blocks until stopped. The peer is then destroyed on this thread and says goodbye
            // before join returns.
            actor.run();
        });
        m_id = id.get();
    }

    ~HonestPeerThread()
    {
        m_actor.load()->stop();
        m_thread.join();
    }

    HonestPeerThread(const HonestPeerThread&) = delete;
    HonestPeerThread& operator=(const HonestPeerThread&) = delete;

    const PeerId& id() const { return m_id; }

private:
    std::atomic<MainActor*> m_actor = nullptr;
    std::thread m_thread;
    PeerId m_id{};
};

} // namespace

DiscoveryUnderFlood::DiscoveryUnderFlood(MainActor& actor, const NearbyConfiguration& configuration,
                                         std::string serviceType, std::string room)
    : m_actor(actor)
    , m_configuration(configuration)
    , m_serviceType(std::move(serviceType))
    , m_room(std::move(room))
    , m_victim(std::make_unique<NearbyPeer>(actor, "Victim", configuration))
{
    NearbyPeer* const victim = m_victim.get();
    victim->setPeerFoundHandler([this, victim](const PeerInfo& peer, const DiscoveryInfo&) {
        // emplace keeps the first time for an id; later finds or links do not overwrite it.
        m_found.emplace(peer.id, Clock::now());
        victim->invite(peer.id, 10s);
    });
    victim->setPeerStateHandler([this](const PeerInfo& peer, PeerState state) {
        if (state == PeerState::connected) {
            m_linked.emplace(peer.id, Clock::now());
        }
    });
    victim->setInvitationHandler([](const PeerInfo&, std::function<void(InvitationReply)> reply) {
        reply(InvitationReply::accept);
    });
    victim->startAdvertising(m_serviceType, {{"room", m_room}});
    victim->startBrowsing(m_serviceType, {{"room", m_room}});
}

DiscoveryUnderFlood::~DiscoveryUnderFlood() = default;

bool DiscoveryUnderFlood::flood(std::size_t addresses, std::size_t peersPerAddress,
                                Clock::duration patience)
{
    BeaconFloodPlan plan;
    plan.addresses = addresses;
    plan.peersPerAddress = peersPerAddress;
    return flood(std::move(plan), patience);
}

bool DiscoveryUnderFlood::flood(BeaconFloodPlan plan, Clock::duration patience)
{
    plan.serviceType = m_serviceType;
    plan.discoveryInfo = {{"room", m_room}};
    plan.multicastGroup = m_configuration.multicastGroup;
    plan.discoveryPort = m_configuration.discoveryPort;
    // The number of made-up peers the victim can hold: the per-address cap times the address
    // count, bounded by the total cap. With caps P per address and T in all, 4 addresses of 16
    // peers need min(T, 4·min(16, P)). Junk fills nothing, so the wait ends at once.
    const std::size_t held =
        plan.junk ? 0
                  : std::min(NearbyPeer::maximumBrowsedPeers,
                             plan.addresses * std::min(plan.peersPerAddress,
                                                       NearbyPeer::maximumBrowsedPeersPerAddress));
    // The previous child is killed and reaped before a new one starts sending.
    m_flood.reset();
    m_flood = BeaconFlood::start(plan);
    // False when the flood cannot start or the count is not reached within patience.
    return m_flood &&
           m_actor.runUntil([&] { return m_victim->browsedPeerCount() >= held; }, patience);
}

void DiscoveryUnderFlood::endFlood()
{
    m_flood.reset();
}

std::uint64_t DiscoveryUnderFlood::floodBeaconsSent() const
{
    return m_flood ? m_flood->sent() : 0;
}

HonestPeerMeeting DiscoveryUnderFlood::meetHonestPeer(Clock::duration patience,
                                                      const std::function<void()>& meanwhile)
{
    // Taken before the honest peer is spawned, so both times include its startup.
    const Clock::time_point start = Clock::now();
    HonestPeerMeeting meeting;
    {
        const HonestPeerThread honest(m_configuration, m_serviceType, m_room);
        const PeerId id = honest.id();
        // meanwhile runs each time the predicate is checked, alongside the wait for the link.
        m_actor.runUntil(
            [&] {
                if (meanwhile) {
                    meanwhile();
                }
                return m_linked.contains(id);
            },
            patience);
        // Left unset when the victim never found or linked the honest peer within patience.
        if (const auto found = m_found.find(id); found != m_found.end()) {
            meeting.found = found->second - start;
        }
        if (const auto linked = m_linked.find(id); linked != m_linked.end()) {
            meeting.linked = linked->second - start;
        }
    }
    // Its goodbye ends the link; the next honest peer starts from the same place.
    m_actor.runUntil([&] { return m_victim->connectedPeers().empty(); }, 5s);
    return meeting;
}

} // namespace platform::peers::testing
