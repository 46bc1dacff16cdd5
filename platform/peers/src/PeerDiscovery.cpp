/*
 * Handles a peer's side of discovery. While advertising, it sends its beacon on a schedule and
 * answers probes. While browsing, it turns others' beacons into entries of a bounded BrowseTable.
 * A beacon alone announces nothing. The peer is probed at the address it came from with a
 * challenge derived from the session secret, its id, that address and a time epoch. Only a probe
 * answer that echoes the challenge, carrying a tag from the two identity keys, confirms it and
 * reports it through peerFound. Work per address is limited by a SourceBudget, every drop is
 * counted in the shared statistics, and each timed method takes the current time.
 */
#include "PeerDiscovery.h"

#include "KeyAgreement.h"

#include "platform/core/LittleEndian.h"

#include <algorithm>

namespace platform::peers {

namespace {

// How many beacons after the first of an advertisement follow it a quarter interval apart.
constexpr int quickBeacons = 2;

} // namespace

// The budget and the table each get their own word of the secret (0 and 1; admission uses 2), so
// no two of them are seeded alike.
PeerDiscovery::PeerDiscovery(PeerContext& context)
    : m_context(context)
    , m_budget(SourceBudget::timesTheRateOf(NearbyPeer::budgetPeersPerAddress,
                                            context.timings.beaconInterval, context.secretWord(0)))
    , m_browsed(NearbyPeer::maximumBrowsedPeers, NearbyPeer::maximumBrowsedPeersPerAddress,
                context.secretWord(1))
{
}

// The beacon is encoded once and resent as the same bytes; changing the service type or discovery
// info takes a new call. It fails without an identity or when a field does not fit.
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
    // Due now, so the call below sends the first beacon at once.
    m_nextBeacon = now;
    m_quickBeaconsLeft = quickBeacons;
    sendBeaconWhenDue(now);
    return true;
}

void PeerDiscovery::sendBeaconWhenDue(Clock::time_point now)
{
    // Sends at most one beacon per call, however late the call comes.
    if (!m_advertising || now < m_nextBeacon) {
        return;
    }
    m_context.output.sendBeacon(m_beacon);
    // The first beacons come closer together: a peer is found on its second, and one lost to a
    // full queue or a lossy network must not hold it back a whole interval.
    const bool quick = m_quickBeaconsLeft > 0;
    m_quickBeaconsLeft -= quick ? 1 : 0;
    const Clock::duration interval = m_context.timings.beaconInterval;
    // E.g. with a 1 s interval, beacons go out at 0, 250 ms and 500 ms, then at 1.5 s and every
    // second after that.
    m_nextBeacon = now + (quick ? interval / 4 : interval);
}

bool PeerDiscovery::browse(const std::string& serviceType, const DiscoveryInfo& preferred)
{
    // Only the service type is checked; beacons of other types are ignored in receivedBeacon.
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
    // An address that has spent its budget is not worth reading. Otherwise the beacon is read
    // and its id checked before anything is charged: junk costs no address anything, and never
    // makes one followed.
    if (m_budget.isSpent(sender.address(), now)) {
        ++statistics.droppedOverBudget;
        return;
    }
    const std::optional<Beacon> beacon = readBeacon(datagram);
    if (!beacon) {
        ++statistics.droppedMalformed;
        return;
    }
    // The peer's own beacons and beacons for another service are ignored without being counted.
    if (beacon->peerId == m_context.self.id || beacon->serviceType != m_serviceType) {
        return;
    }
    // The id must be the one derived from the key the beacon carries, so no id can be claimed with
    // someone else's key.
    if (peerIdOfKey(beacon->identityKey) != beacon->peerId) {
        ++statistics.droppedForged;
        return;
    }
    // Charged only now, after the beacon has read and its id has checked out.
    if (!m_budget.spend(sender.address(), now)) {
        ++statistics.droppedOverBudget;
        return;
    }
    BrowsedPeer* const browsed = m_browsed.find(beacon->peerId);
    if (!browsed) {
        admit(*beacon, sender, now);
        return;
    }
    if (browsed->endpoint != sender) {
        // Anyone may repeat a peer's beacon from elsewhere: it moves nothing by itself. The
        // peer is asked there, and only its own answer from there moves it.
        ++statistics.droppedFromStrangers;
        probe(*browsed, sender, now);
        return;
    }
    refresh(*browsed, *beacon, sender, now);
}

// Nothing is announced here; the probe sent at the end leads to the announcement once it is
// answered.
void PeerDiscovery::admit(const Beacon& beacon, const asio::ip::udp::endpoint& sender,
                          Clock::time_point now)
{
    const PeerInfo info{beacon.peerId, beacon.displayName};
    BrowsedPeer peer;
    peer.info = info;
    peer.identityKey = beacon.identityKey;
    peer.endpoint = sender;
    peer.discoveryInfo = beacon.discoveryInfo;
    peer.lastSeen = now;
    // The table may refuse the peer or make room by displacing another; a displaced peer the
    // application was told of is reported lost.
    BrowseTable::Admission admission = m_browsed.admit(std::move(peer));
    if (!admission.admitted) {
        ++m_context.statistics.droppedOverBrowseCapacity;
        return;
    }
    if (admission.displaced) {
        ++m_context.statistics.displacedFromBrowseTable;
        if (admission.displaced->announced) {
            m_context.output.peerLost(admission.displaced->info);
        }
    }
    // Looked up again because the entry was moved into the table.
    probe(*m_browsed.find(info.id), sender, now);
}

void PeerDiscovery::refresh(BrowsedPeer& browsed, const Beacon& beacon,
                            const asio::ip::udp::endpoint& sender, Clock::time_point now)
{
    const PeerInfo info{beacon.peerId, beacon.displayName};
    // Compared before the fields are overwritten, so a new name or new discovery info re-announces
    // a confirmed peer.
    const bool changed = browsed.info != info || browsed.discoveryInfo != beacon.discoveryInfo;
    browsed.lastSeen = now;
    browsed.info = info;
    if (browsed.discoveryInfo != beacon.discoveryInfo) {
        // New discovery info reaches the table through update, with the endpoint unchanged.
        m_browsed.update(info.id, browsed.endpoint, beacon.discoveryInfo);
    }
    // An unconfirmed peer is probed again, within probe's backoff, rather than announced.
    if (!browsed.confirmed) {
        probe(browsed, sender, now);
    } else if (changed || !browsed.announced) {
        announce(browsed);
    }
}

void PeerDiscovery::announce(BrowsedPeer& browsed)
{
    browsed.announced = true;
    m_context.output.peerFound(browsed.info, browsed.discoveryInfo);
}

// Divides steady time into windows of peerLostAfter, at least 1 ms so a zero setting cannot divide
// by zero. E.g. with peerLostAfter at 5 s, a time 12 s past the clock's epoch is epoch 2.
std::int64_t PeerDiscovery::epochOf(Clock::time_point now) const
{
    const Clock::duration length =
        std::max<Clock::duration>(m_context.timings.peerLostAfter, std::chrono::milliseconds(1));
    return static_cast<std::int64_t>(now.time_since_epoch() / length);
}

// A keyed hash over the peer id, the address in IPv6 form, the port and the epoch as two 32-bit
// halves. Its value is the tag's first 8 bytes read little-endian. Nothing is stored per probe: an
// answer is checked by recomputing this.
std::uint64_t PeerDiscovery::challenge(const PeerId& peerId, const asio::ip::udp::endpoint& at,
                                       std::int64_t epoch) const
{
    std::vector<std::uint8_t> covered(peerId.begin(), peerId.end());
    const asio::ip::address_v6 address =
        at.address().is_v4() ? asio::ip::make_address_v6(asio::ip::v4_mapped, at.address().to_v4())
                             : at.address().to_v6();
    const asio::ip::address_v6::bytes_type bytes = address.to_bytes();
    covered.insert(covered.end(), bytes.begin(), bytes.end());
    littleEndian::appendUInt16(covered, at.port());
    littleEndian::appendUInt32(covered, static_cast<std::uint32_t>(epoch));
    littleEndian::appendUInt32(covered, static_cast<std::uint32_t>(epoch >> 32));
    const HandshakeTag tag = handshakeTag(m_context.secret, covered);
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < 8; ++index) {
        value |= std::uint64_t{tag[index]} << (8 * index);
    }
    return value;
}

void PeerDiscovery::probe(BrowsedPeer& browsed, const asio::ip::udp::endpoint& to,
                          Clock::time_point now)
{
    // A place that does not answer is asked again after a retry interval, then after twice
    // that and so on, up to a beacon interval: a stream of beacons, honest or replayed, sends no
    // stream of probes. A place it was not asked at last is asked at once, so beacons repeated
    // from elsewhere cannot keep it from being asked where it is.
    if (browsed.probedEndpoint == to && browsed.probedAt != Clock::time_point{}) {
        // E.g. with retryInterval at 100 ms and beaconInterval at 1 s, the waits are 100, 200, 400
        // and 800 ms, then 1 s from then on; the shift stops at 4, so the factor is at most 16.
        const Clock::duration wait = std::min(
            m_context.timings.retryInterval * (1 << std::min(browsed.unansweredProbes, 4u)),
            std::max(m_context.timings.beaconInterval, m_context.timings.retryInterval));
        if (now - browsed.probedAt < wait) {
            return;
        }
        ++browsed.unansweredProbes;
    } else {
        browsed.unansweredProbes = 0;
    }
    browsed.probedEndpoint = to;
    browsed.probedAt = now;
    ControlMessage message;
    message.kind = ControlKind::probe;
    message.sender = m_context.self.id;
    message.recipient = browsed.info.id;
    // The challenge ties the answer to this id, this address and the current epoch.
    message.number = challenge(browsed.info.id, to, epochOf(now));
    message.identityKey = m_context.identity->publicKey();
    m_context.output.send(writeControl(message), to);
}

void PeerDiscovery::receivedProbe(const ControlMessage& message,
                                  const asio::ip::udp::endpoint& sender)
{
    // Probes are answered only while advertising.
    if (!m_advertising) {
        ++m_context.statistics.droppedFromStrangers;
        return;
    }
    std::optional<SymmetricKey> handshakeKey;
    // The claimed sender id must derive from the key it sent before any key agreement uses that
    // key.
    if (peerIdOfKey(message.identityKey) == message.sender) {
        handshakeKey = m_context.identity->keyPair().handshakeKey(message.identityKey);
    }
    if (!handshakeKey) {
        ++m_context.statistics.droppedForged;
        return;
    }
    ControlMessage answer;
    answer.kind = ControlKind::probeAnswer;
    answer.sender = m_context.self.id;
    answer.recipient = message.sender;
    answer.number = message.number;
    // The answer echoes the challenge and is tagged with the shared handshake key, so only the
    // holder of the advertised identity can produce it.
    m_context.output.send(taggedControl(answer, *handshakeKey), sender);
}

void PeerDiscovery::receivedProbeAnswer(const ControlMessage& message,
                                        std::span<const std::uint8_t> datagram,
                                        const asio::ip::udp::endpoint& sender,
                                        Clock::time_point now)
{
    BrowsedPeer* const browsed = m_browsed.find(message.sender);
    // Both the current and the previous epoch are accepted, so an answer that crosses a window
    // boundary still matches.
    const std::int64_t epoch = epochOf(now);
    // The challenge is checked first: it costs a hash, the tag a key agreement.
    if (!browsed || (message.number != challenge(message.sender, sender, epoch) &&
                     message.number != challenge(message.sender, sender, epoch - 1))) {
        ++m_context.statistics.droppedFromStrangers;
        return;
    }
    const std::optional<SymmetricKey> handshakeKey =
        m_context.identity->keyPair().handshakeKey(browsed->identityKey);
    if (!handshakeKey ||
        !handshakeTagMatches(*handshakeKey, handshakeTagCoverage(datagram), message.handshakeTag)) {
        ++m_context.statistics.droppedForged;
        return;
    }
    // An answer from a new address moves the peer there, unless the table refuses the move.
    if (browsed->endpoint != sender &&
        !m_browsed.update(message.sender, sender, browsed->discoveryInfo)) {
        ++m_context.statistics.droppedOverBrowseCapacity;
        return;
    }
    browsed->confirmed = true;
    browsed->unansweredProbes = 0;
    browsed->lastSeen = now;
    if (!browsed->announced) {
        announce(*browsed);
    }
}

// Returns the lost peers for the caller instead of reporting them; peers that were never announced
// are dropped silently.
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
    // Unlike forgetSilent, this reports the loss itself, and only for a peer that was announced.
    const std::optional<BrowsedPeer> browsed = m_browsed.remove(peerId);
    if (browsed && browsed->announced) {
        m_context.output.peerLost(browsed->info);
    }
}

void PeerDiscovery::rememberEndpoint(const PeerId& peerId, const asio::ip::udp::endpoint& endpoint)
{
    BrowsedPeer* const browsed = m_browsed.find(peerId);
    // Marked confirmed only if the table accepts the endpoint.
    if (browsed && m_browsed.update(peerId, endpoint, browsed->discoveryInfo)) {
        browsed->confirmed = true;
    }
}

// Unconfirmed entries are withheld, so callers only reach peers that have proved their address.
const BrowsedPeer* PeerDiscovery::findConfirmed(const PeerId& peerId)
{
    const BrowsedPeer* const browsed = m_browsed.find(peerId);
    return browsed && browsed->confirmed ? browsed : nullptr;
}

} // namespace platform::peers
