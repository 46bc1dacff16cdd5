#pragma once

// Discovery under a beacon flood, as a test or benchmark plays it: a victim peer on the
// caller's actor that invites every peer it finds and accepts every invitation, like the co-op
// lobby does; a flood of made-up peers that fills the victim's browsed table; and honest peers,
// each on a thread and actor of its own at an address of its own, started one at a time while
// the flood goes on. Inside a private network namespace only.

#include "BeaconFlood.h"
#include "platform/core/MainActor.h"
#include "platform/peers/NearbyPeer.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform::peers::testing {

// How long after its start the victim found an honest peer and had a link to it.
struct HonestPeerMeeting {
    std::optional<std::chrono::steady_clock::duration> found;
    std::optional<std::chrono::steady_clock::duration> linked;
};

class DiscoveryUnderFlood {
public:
    // The victim browses `serviceType` and advertises and prefers `room`.
    DiscoveryUnderFlood(MainActor& actor, const NearbyConfiguration& configuration,
                        std::string serviceType, std::string room);
    ~DiscoveryUnderFlood();
    DiscoveryUnderFlood(const DiscoveryUnderFlood&) = delete;
    DiscoveryUnderFlood& operator=(const DiscoveryUnderFlood&) = delete;

    // Floods the victim with the room's beacons from `addresses` sources, and waits at most
    // `patience` for its browsed table to hold what the flood can make it hold; whether it did.
    bool flood(std::size_t addresses, std::size_t peersPerAddress,
               std::chrono::steady_clock::duration patience);
    // The same with the plan's sources, pace and kind; its service, room and group are the
    // victim's.
    bool flood(BeaconFloodPlan plan, std::chrono::steady_clock::duration patience);
    void endFlood();
    std::uint64_t floodBeaconsSent() const;

    // Starts an honest peer of the room at 127.0.0.100, waits at most `patience` for the
    // victim to link to it, then ends it and waits for the victim to see it go.
    // `meanwhile` runs on the caller's actor while it waits.
    HonestPeerMeeting meetHonestPeer(std::chrono::steady_clock::duration patience,
                                     const std::function<void()>& meanwhile = {});

    const NearbyPeer& victim() const { return *m_victim; }
    // How many peers the victim was told it found.
    std::size_t foundPeers() const { return m_found.size(); }

private:
    MainActor& m_actor;
    NearbyConfiguration m_configuration;
    std::string m_serviceType;
    std::string m_room;
    std::unique_ptr<NearbyPeer> m_victim;
    std::map<PeerId, std::chrono::steady_clock::time_point> m_found;
    std::map<PeerId, std::chrono::steady_clock::time_point> m_linked;
    std::unique_ptr<BeaconFlood> m_flood;
};

} // namespace platform::peers::testing
