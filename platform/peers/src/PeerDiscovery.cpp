#include "PeerDiscovery.h"

namespace platform::peers {

namespace {

// How many beacons after the first of an advertisement follow it a quarter interval apart.
constexpr int quickBeacons = 2;

} // namespace

PeerDiscovery::PeerDiscovery(PeerContext& context)
    : m_context(context)
    , m_budget(SourceBudget::timesTheRateOf(NearbyPeer::budgetPeersPerAddress,
                                            context.timings.beaconInterval))
{
}

bool PeerDiscovery::startAdvertising(const std::string& serviceType,
                                     const DiscoveryInfo& discoveryInfo, Clock::time_point now)
{
    if (!m_context.identity) {
        return false;
    }
    const Beacon beacon{m_context.self.id, m_context.identity->publicKey(), serviceType,
                        m_context.self.displayName, discoveryInfo};
    std::vector<std::uint8_t> bytes = writeBeacon(beacon);
    if (bytes.empty()) {
        return false;
    }
    m_beacon = std::move(bytes);
    m_advertising = true;
    m_nextBeacon = now;
    m_quickBeaconsLeft = quickBeacons;
    sendBeaconWhenDue(now);
    return true;
}

void PeerDiscovery::sendBeaconWhenDue(Clock::time_point now)
{
    if (!m_advertising || now < m_nextBeacon) {
        return;
    }
    m_context.output.sendBeacon(m_beacon);
    // The first beacons come closer together: a peer is found on its second, and one lost to a
    // full queue or a lossy network must not hold it back a whole interval.
    const bool quick = m_quickBeaconsLeft > 0;
    m_quickBeaconsLeft -= quick ? 1 : 0;
    const Clock::duration interval = m_context.timings.beaconInterval;
    m_nextBeacon = now + (quick ? interval / 4 : interval);
}

bool PeerDiscovery::browse(const std::string& serviceType, const DiscoveryInfo& preferred)
{
    if (!isFieldText(serviceType, maximumServiceTypeBytes)) {
        return false;
    }
    m_serviceType = serviceType;
    m_browsed.setPreferred(preferred);
    return true;
}

void PeerDiscovery::receivedBeacon(std::span<const std::uint8_t> datagram,
                                   const asio::ip::udp::endpoint& sender, Clock::time_point now)
{
    NearbyPeerStatistics& statistics = m_context.statistics;
    if (!m_budget.spend(sender.address(), now)) {
        ++statistics.droppedOverBudget;
        return;
    }
    const std::optional<Beacon> beacon = readBeacon(datagram);
    if (!beacon) {
        ++statistics.droppedMalformed;
        return;
    }
    if (beacon->peerId == m_context.self.id || beacon->serviceType != m_serviceType) {
        return;
    }
    if (peerIdOfKey(beacon->identityKey) != beacon->peerId) {
        ++statistics.droppedForged;
        return;
    }
    BrowsedPeer* const browsed = m_browsed.find(beacon->peerId);
    if (!browsed) {
        admit(*beacon, sender, now);
        return;
    }
    if (browsed->endpoint != sender) {
        // Anyone may repeat a peer's beacon from elsewhere: the peer moves only once it has gone
        // quiet where it was, or by a handshake it tagged.
        if (now - browsed->lastSeen <= m_context.timings.peerLostAfter) {
            ++statistics.droppedFromStrangers;
            return;
        }
        browsed->endpoint = sender;
    }
    refresh(*browsed, *beacon, now);
}

void PeerDiscovery::admit(const Beacon& beacon, const asio::ip::udp::endpoint& sender,
                          Clock::time_point now)
{
    const PeerInfo info{beacon.peerId, beacon.displayName};
    BrowseTable::Admission admission =
        m_browsed.admit({info, beacon.identityKey, sender, beacon.discoveryInfo, now, false});
    if (!admission.admitted) {
        ++m_context.statistics.droppedOverBrowseCapacity;
    } else if (admission.displaced) {
        ++m_context.statistics.displacedFromBrowseTable;
        if (admission.displaced->announced) {
            m_context.output.peerLost(admission.displaced->info);
        }
    }
}

void PeerDiscovery::refresh(BrowsedPeer& browsed, const Beacon& beacon, Clock::time_point now)
{
    const PeerInfo info{beacon.peerId, beacon.displayName};
    const bool changed =
        !browsed.announced || browsed.info != info || browsed.discoveryInfo != beacon.discoveryInfo;
    browsed.announced = true;
    browsed.info = info;
    browsed.discoveryInfo = beacon.discoveryInfo;
    browsed.lastSeen = now;
    if (changed) {
        m_context.output.peerFound(info, beacon.discoveryInfo);
    }
}

std::vector<PeerInfo> PeerDiscovery::forgetSilent(Clock::time_point now)
{
    std::vector<PeerInfo> lost;
    for (const BrowsedPeer& browsed :
         m_browsed.removeHeardBefore(now - m_context.timings.peerLostAfter)) {
        if (browsed.announced) {
            lost.push_back(browsed.info);
        }
    }
    return lost;
}

void PeerDiscovery::forget(const PeerId& peerId)
{
    const std::optional<BrowsedPeer> browsed = m_browsed.remove(peerId);
    if (browsed && browsed->announced) {
        m_context.output.peerLost(browsed->info);
    }
}

void PeerDiscovery::rememberEndpoint(const PeerId& peerId, const asio::ip::udp::endpoint& endpoint)
{
    if (BrowsedPeer* const browsed = m_browsed.find(peerId)) {
        browsed->endpoint = endpoint;
    }
}

} // namespace platform::peers
