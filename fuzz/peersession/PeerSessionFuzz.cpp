// Drives one nearby peer's session through whole sessions with remote peers the fuzzer plays,
// each with its own identity and link keys (RemotePeerCrypto.h), without sockets: the input is a
// sequence of events, and every datagram the session takes is built from it. Beacons from the
// players and from a crowd of made-up peers, invitations both ways, acceptances, refusals,
// sealed datagrams under the agreed keys, probes and their answers, any of them replayed,
// altered, truncated or sent from another address, raw bytes; the local peer invites, answers,
// sends, disconnects, browses anew and lets time pass on a clock of the fuzzer's own. The
// harness signs and seals what only a key holder could, and the players answer the probes that
// reach them where they are, unless the options say they keep silent; every other byte comes
// from the input.
//
// Checked throughout: no more links than the session allows, no link to a peer that never
// completed a handshake, every datagram the peer sends well formed, tagged and sealed under
// keys its remote agreed, and sent only to where its recipient was heard from; a probe answered
// with the challenge it carried, under the tag of the two identities; no datagram
// answered with more than one; each datagram taken counted once, and dropped at most once;
// only data the remote really sealed delivered and each at most once; the application told of
// every link as it is, connecting before connected, and of every browsed peer it loses; and
// after a silence longer than every time-out no link and no browsed peer left.
//
// The input is a byte of options, then events: a byte naming the event, a byte naming the
// remote, then the event's arguments.

#include "FuzzInput.h"
#include "RemotePeerCrypto.h"
#include "SmallQuarantine.h"

#include "PeerSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

namespace {

using namespace std::chrono_literals;
using namespace platform::peers;
using namespace platform::peers::testing;
using asio::ip::udp;
using Clock = std::chrono::steady_clock;

// The players the fuzzer speaks for; an event's byte naming the remote is taken modulo this, so
// any byte names one of them.
constexpr std::size_t remoteCount = 5;
// Made-up peers that only beacon: a beacon event takes its byte modulo 45, and indices 5 to 44
// name crowd member index minus 5.
constexpr std::size_t crowdCount = 40;
// Each player's own link keys, chosen per invitation or acceptance by a byte modulo 3, made with
// variants 1 to 3.
constexpr std::size_t linkKeysPerRemote = 3;
// The local link keys the session is handed in turn; the ninth request of a run gets the first key
// again.
constexpr std::size_t localLinkKeys = 8;
// Bounds a run's events, so a long input costs no more than 512 of them.
constexpr std::size_t maximumEvents = 512;
// How many of the players' datagrams stay for resending; at 32, the oldest is dropped before the
// next is kept.
constexpr std::size_t historyLength = 32;
// Both sides browse and advertise under this type; a beacon whose variant has bit 16 set names
// another one instead.
const std::string serviceType = "tw-fuzz-peers";
// Indexed by a byte shifted right by 7, so the byte's top bit picks the room.
const std::array<std::string, 2> rooms = {"ROOM-1", "ROOM-2"};
// A player takes the name at its index modulo 4, so the fifth player has the first's name.
const std::array<std::string, 4> displayNames = {
    "Ada", "The fuzzer's remote player with a long name", "Bea \xc3\xa9t\xc3\xa9", "x"};
// How long an invitation of the local peer waits, by the options byte.
const std::array<Clock::duration, 4> inviteTimeouts = {0ms, 1ms, 10s, 60s};
// Longer than every time-out: an invitation's, a browsed peer's and an unanswered handshake's
// (twice a link's).
constexpr Clock::duration silenceBeyondTimeouts = 61s;

// Aborts with the broken rule on stderr, so the fuzzer keeps the input as a crash.
void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "peersession: %s\n", what);
        std::abort();
    }
}

// An invitation a player sent: its number and the index of the link key it offered.
struct Invitation {
    std::uint64_t number = 0;
    std::size_t linkKey = 0;
};

// What one remote peer knows within a run.
struct RemoteRun {
    // The local peer's latest invitation to this player; a later one replaces it, and an
    // acceptance from the player answers its number.
    std::optional<ControlMessage> localInvitation;
    // Every invitation the player sent in the run; an acceptance from the local peer must match
    // the number of at least one.
    std::vector<Invitation> ownInvitations;
    // Every key pair agreed in the run, oldest first; the peer's sealed datagrams may open under
    // any, and the player seals under one counted from the newest.
    std::vector<Channel> channels;
    // Whether it ever sent what completes a handshake: an acceptance with agreed keys, or a
    // datagram sealed under them.
    bool completedHandshake = false;
    // The data payloads the player sealed well formed under agreed keys; only these may reach the
    // application.
    std::vector<std::vector<std::uint8_t>> sealedPayloads;
    // Deliveries to the application so far, which may never outnumber the sealed payloads.
    std::size_t delivered = 0;
    // Data the local peer sealed to this player; cleared before each send to all so the copies of
    // that one send can be counted.
    std::vector<std::vector<std::uint8_t>> receivedData;
    // Every endpoint a datagram speaking for this remote came from.
    std::set<udp::endpoint> heardFrom;
    // The challenges of the local peer's probes that reached the remote where it is, to answer.
    std::vector<std::uint64_t> challenges;
    // The challenges of the remote's own probes of the local peer.
    std::vector<std::uint64_t> ownChallenges;
};

// A player whose identity, keys and endpoint stay the same for the whole process, while `run`
// starts empty in each run.
struct Remote {
    KeyPair identity;
    PeerId id{};
    std::string name;
    // The key both sides tag handshakes with, agreed between this identity and the local one.
    Key handshakeKey{};
    // The player's own address and port; what it sends comes from here unless the input picks a
    // stranger's.
    udp::endpoint endpoint;
    std::vector<KeyPair> linkKeys;
    RemoteRun run;
};

// A peer known only by its public key and id, which can do no more than beacon.
struct CrowdMember {
    PublicKey identityKey{};
    PeerId id{};
};

// A datagram a player sent, kept for resending; `remote` picks the endpoint it comes from again.
struct Sent {
    std::size_t remote = 0;
    std::vector<std::uint8_t> bytes;
    bool isDiscovery = false;
};

// A view of the text's bytes, with no copy, that lives only as long as the text it views.
std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Private bytes of one value with a variant in their middle, where X25519's clamping of the
// first and last bytes leaves it.
Key filledKey(std::uint8_t value, std::uint32_t variant = 0)
{
    // Starts as 32 bytes of `value`.
    Key bytes{};
    bytes.fill(value);
    // XORs the variant into bytes 8 to 11, lowest byte first: filledKey(0x29, 1) differs from
    // filledKey(0x29) only at byte 8, which becomes 0x28.
    for (std::size_t index = 0; index < 4; ++index) {
        bytes[8 + index] = static_cast<std::uint8_t>(bytes[8 + index] ^ (variant >> (8 * index)));
    }
    return bytes;
}

// The session's output as well as its driver: the overrides record and check what the session
// does, and the event methods build what it receives.
class Harness final : private PeerSessionOutput {
public:
    // Makes every key once per process; false when the local identity cannot be made, and then no
    // input is run.
    bool start();
    void run(FuzzInput& input);

private:
    // Every datagram the session sends, checked for form, tag, keys and recipient.
    void send(std::span<const std::uint8_t> datagram, const udp::endpoint& to) override;
    void sendBeacon(std::span<const std::uint8_t> beacon) override;
    void peerFound(const PeerInfo& peer, const DiscoveryInfo&) override;
    void peerLost(const PeerInfo& peer) override;
    void peerStateChanged(const PeerInfo& peer, PeerState state) override;
    void dataReceived(std::vector<std::uint8_t> payload, const PeerInfo& peer) override;
    void invited(const PendingInvitation& invitation) override;

    // Builds a fresh session for one input from its options byte.
    void startRun(std::uint8_t options);
    void endRun();
    void deliver(std::span<const std::uint8_t> datagram, const udp::endpoint& from,
                 bool isDiscovery);
    void sendFromRemote(std::size_t remote, std::span<const std::uint8_t> datagram,
                        bool isDiscovery = false);
    void remember(std::size_t remote, std::span<const std::uint8_t> datagram, bool isDiscovery);
    udp::endpoint senderFrom(FuzzInput& input, std::size_t remote);
    std::string nameFrom(FuzzInput& input, std::size_t remote);
    std::vector<std::uint8_t> tagged(const ControlMessage& message, const Key& key);
    // The keys a player's link key and a local public key agree on, or null when they agree on
    // nothing; `remoteInvited` tells which side invited.
    const testing::LinkKeys* agreedKeys(std::size_t remote, std::size_t linkKey,
                                        const PublicKey& localKey, bool remoteInvited);

    // A beacon from a player or a crowd member, shaped by the input.
    void sendBeacon(FuzzInput& input, std::size_t beaconer);
    void sendInvitation(FuzzInput& input, std::size_t remote);
    void sendAcceptance(FuzzInput& input, std::size_t remote);
    void sendRefusal(FuzzInput& input, std::size_t remote);
    void sendProbe(FuzzInput& input, std::size_t remote);
    void answerProbes();
    // Checks a probe the local peer sent and queues the answer of a player probed where it is.
    void sentProbe(const ControlMessage& probe, const udp::endpoint& to);
    void sendSealed(FuzzInput& input, std::size_t remote);
    void resend(FuzzInput& input, bool altered);
    void sendRaw(FuzzInput& input, std::size_t remote);
    void localSends(FuzzInput& input);
    void answerInvitation(FuzzInput& input);
    void changeBrowsing(FuzzInput& input);
    void passTime(Clock::duration duration);
    void checkInvariants();
    void checkSilence();

    // Empty until `start` makes it from fixed bytes.
    std::optional<PeerIdentity> m_identity;
    std::vector<Remote> m_remotes;
    std::vector<CrowdMember> m_crowd;
    std::vector<PeerKeyPair> m_localLinkKeys;
    // The keys a remote's link key agrees with a local one, made once for the whole process.
    std::map<std::tuple<std::size_t, std::size_t, PublicKey, bool>,
             std::optional<testing::LinkKeys>>
        m_agreed;

    // Made anew by each run and dropped at its end.
    std::unique_ptr<PeerSession> m_session;
    // The only clock the session sees; it moves only in `passTime`.
    Clock::time_point m_now;
    // Reset by each run, so a run's key sequence does not depend on the runs before it.
    std::size_t m_nextLocalKey = 0;
    Clock::duration m_inviteTimeout{};
    // The players' last datagrams, oldest first, for replays and altered copies.
    std::vector<Sent> m_history;
    // Invitations the application was told of and the input has not yet answered.
    std::vector<PendingInvitation> m_pendingInvitations;
    // The last state the application was told for each peer; a peer not in it counts as not
    // connected.
    std::map<PeerId, PeerState> m_states;
    // The browsed peers the application was told of and not yet told it lost.
    std::set<PeerId> m_found;
    // What the peer sent while it worked on the datagram being delivered.
    std::size_t m_sentInReply = 0;
    // Every endpoint a beacon claiming an id came from, the crowd's included.
    std::map<PeerId, std::set<udp::endpoint>> m_heardFrom;
    // Set from bit 8 of the options byte: when that bit is set, probes that reach players go
    // unanswered.
    bool m_playersAnswerProbes = true;
};

bool Harness::start()
{
    // The same local peer in every process, so that an input takes the same path each time;
    // its id sorts between the players', so crossing invitations go either way.
    m_identity = PeerIdentity::fromPrivateBytes(filledKey(0x35));
    // With no local identity the harness stays unset and every input returns at once.
    if (!m_identity) {
        return false;
    }
    // Player index i gets identity bytes 0x41 + i and endpoint 10.0.0.(1 + i) on port 48000 + i.
    for (std::size_t index = 0; index < remoteCount; ++index) {
        Remote remote{keyPairFrom(filledKey(static_cast<std::uint8_t>(0x41 + index))),
                      {},
                      displayNames[index % displayNames.size()],
                      {},
                      udp::endpoint(asio::ip::address_v4(0x0A000001 + index),
                                    static_cast<std::uint16_t>(48000 + index)),
                      {},
                      {}};
        remote.id = peerIdOfKey(remote.identity.publicKey);
        // Derived once from both identities; every handshake either side tags uses it.
        const std::optional<Key> handshakeKey =
            handshakeKeyOf(remote.identity, m_identity->publicKey());
        check(handshakeKey.has_value(), "no handshake key with a sound identity");
        remote.handshakeKey = *handshakeKey;
        // Link key variants start at 1, so none is made from the same bytes as the player's
        // identity.
        for (std::uint32_t key = 0; key < linkKeysPerRemote; ++key) {
            remote.linkKeys.push_back(
                keyPairFrom(filledKey(static_cast<std::uint8_t>(0x61 + index), key + 1)));
        }
        m_remotes.push_back(std::move(remote));
    }
    // Forty crowd keys from one byte with variants 1 to 40; only their public halves and ids are
    // kept.
    for (std::uint32_t index = 0; index < crowdCount; ++index) {
        const KeyPair member = keyPairFrom(filledKey(0x17, index + 1));
        m_crowd.push_back({member.publicKey, peerIdOfKey(member.publicKey)});
    }
    // Variants 1 to 8, handed out in turn by each run's key source.
    for (std::uint32_t index = 0; index < localLinkKeys; ++index) {
        const Key bytes = filledKey(0x29, index + 1);
        std::optional<PeerKeyPair> key = PeerKeyPair::fromPrivateBytes(bytes);
        check(key.has_value(), "no link key from fixed bytes");
        m_localLinkKeys.push_back(*key);
    }
    return true;
}

// Counts each send for the one-reply check, then holds the datagram to the rules of its kind.
void Harness::send(std::span<const std::uint8_t> datagram, const udp::endpoint& to)
{
    ++m_sentInReply;
    const std::optional<ControlMessage> message = readControl(datagram);
    check(message.has_value(), "the peer sent a malformed datagram");
    check(message->sender == m_identity->id(), "the peer sent under another id");
    // Probes are checked against beacons rather than players, since they may go to any peer that
    // beaconed.
    if (message->kind == ControlKind::probe) {
        sentProbe(*message, to);
        return;
    }
    // Any other datagram must be for a player, so a recipient no player has fails the check below.
    const auto found = std::find_if(m_remotes.begin(), m_remotes.end(), [&](const Remote& each) {
        return each.id == message->recipient;
    });
    check(found != m_remotes.end(), "the peer wrote to a peer nobody played");
    Remote& remote = *found;
    // The endpoint must be one a datagram claiming this player came from, the stranger addresses
    // included.
    check(remote.run.heardFrom.count(to) == 1,
          "the peer wrote to an endpoint its recipient was never heard from");
    const std::size_t index = static_cast<std::size_t>(found - m_remotes.begin());
    // Handshakes carry a tag under the player's handshake key over the covered bytes; sealed
    // datagrams are checked by opening them instead.
    if (message->kind != ControlKind::sealed) {
        check(tagOf(remote.handshakeKey, handshakeTagCoverage(datagram)) == message->handshakeTag,
              "the peer's handshake carries a wrong tag");
        // Refusals and probe answers are exempt from naming the local identity; every other
        // handshake must name it.
        check(message->kind == ControlKind::refusal || message->kind == ControlKind::probeAnswer ||
                  message->identityKey == m_identity->publicKey(),
              "the peer's handshake names another identity");
    }
    switch (message->kind) {
    // Kept so that a later acceptance from this player answers its number.
    case ControlKind::invitation:
        remote.run.localInvitation = message;
        break;
    // Adds one channel for each invitation of the accepted number, since the player may have sent
    // that number with several link keys.
    case ControlKind::acceptance: {
        // Invitations of one number may have gone out with different keys: any may be the one.
        bool invited = false;
        for (const Invitation& invitation : remote.run.ownInvitations) {
            if (invitation.number != message->number) {
                continue;
            }
            invited = true;
            const testing::LinkKeys* keys =
                agreedKeys(index, invitation.linkKey, message->publicKey, true);
            check(keys != nullptr, "the peer accepted with a key that agrees on nothing");
            // Held from the player's side as inviter: the first key is the one the player seals
            // with, the second opens what the peer seals.
            remote.run.channels.push_back(
                {remote.id, m_identity->id(), keys->inviterToInvitee, keys->inviteeToInviter});
        }
        check(invited, "the peer accepted an invitation nobody sent");
        break;
    }
    case ControlKind::refusal:
    case ControlKind::probe:
        break;
    case ControlKind::probeAnswer:
        check(std::find(remote.run.ownChallenges.begin(), remote.run.ownChallenges.end(),
                        message->number) != remote.run.ownChallenges.end(),
              "the peer answered a probe nobody sent");
        break;
    // Tries the run's channels oldest first; the first that opens the datagram decides.
    case ControlKind::sealed: {
        std::optional<std::vector<std::uint8_t>> plaintext;
        for (const Channel& channel : remote.run.channels) {
            if ((plaintext = open(channel, datagram))) {
                break;
            }
        }
        check(plaintext.has_value(), "the peer sealed under keys its remote never agreed");
        // The first plaintext byte names the sealed kind, 1 to 4; only the data kind has its
        // payload kept.
        check(!plaintext->empty() && plaintext->front() >= 1 && plaintext->front() <= 4,
              "the peer sealed a message of no kind");
        if (plaintext->front() == static_cast<std::uint8_t>(SealedKind::data)) {
            remote.run.receivedData.emplace_back(plaintext->begin() + 1, plaintext->end());
        }
        break;
    }
    }
}

// A probe sent to a player's own endpoint is queued for an answer; one sent where only a forged
// beacon came from is checked but never answered.
void Harness::sentProbe(const ControlMessage& probe, const udp::endpoint& to)
{
    check(probe.identityKey == m_identity->publicKey(), "the peer's probe names another identity");
    check(m_heardFrom[probe.recipient].count(to) == 1,
          "the peer probed an endpoint no beacon of its recipient came from");
    for (Remote& remote : m_remotes) {
        if (remote.id == probe.recipient && to == remote.endpoint) {
            remote.run.challenges.push_back(probe.number);
        }
    }
}

// Answers the queued challenges under each player's handshake key, after the datagram that caused
// the probes has been taken.
void Harness::answerProbes()
{
    if (!m_playersAnswerProbes) {
        return;
    }
    for (std::size_t index = 0; index < m_remotes.size(); ++index) {
        Remote& remote = m_remotes[index];
        // Takes the queue out first: each answer is delivered, the session may probe again in
        // reply, and those new challenges wait for the next delivery.
        const std::vector<std::uint64_t> challenges = std::exchange(remote.run.challenges, {});
        for (const std::uint64_t challenge : challenges) {
            sendFromRemote(index, tagged(controlMessage(ControlKind::probeAnswer, remote.id,
                                                        m_identity->id(), challenge),
                                         remote.handshakeKey));
        }
    }
}

// The player probes the local peer with a challenge from the input, and remembers it so the answer
// can be matched.
void Harness::sendProbe(FuzzInput& input, std::size_t remote)
{
    Remote& peer = m_remotes[remote];
    const std::uint64_t challenge = input.integerFavouringEdges<std::uint64_t>();
    peer.run.ownChallenges.push_back(challenge);
    ControlMessage probe = controlMessage(ControlKind::probe, peer.id, m_identity->id(), challenge);
    // The probe names the player's own identity, and is written without the handshake tag that
    // `tagged` would add.
    probe.identityKey = peer.identity.publicKey;
    sendFromRemote(remote, writeControl(probe));
}

// Every beacon the local peer sends must name its own id, key and service type.
void Harness::sendBeacon(std::span<const std::uint8_t> beacon)
{
    const std::optional<Beacon> read = readBeacon(beacon);
    check(read && read->peerId == m_identity->id() &&
              read->identityKey == m_identity->publicKey() && read->serviceType == serviceType,
          "the peer's beacon does not say who it is");
}

void Harness::peerFound(const PeerInfo& peer, const DiscoveryInfo&)
{
    check(peer.id != m_identity->id(), "the peer found itself");
    m_found.insert(peer.id);
}

// Each loss must match one earlier find, so a peer lost twice, or never found, fails.
void Harness::peerLost(const PeerInfo& peer)
{
    check(m_found.erase(peer.id) == 1, "a peer was lost that was never found");
}

// A peer absent from the map was not connected; reaching connected needs connecting as the state
// just before.
void Harness::peerStateChanged(const PeerInfo& peer, PeerState state)
{
    const auto before = m_states.find(peer.id);
    const PeerState previous = before == m_states.end() ? PeerState::notConnected : before->second;
    check(state != PeerState::connected || previous == PeerState::connecting,
          "a peer connected that was never told connecting");
    m_states[peer.id] = state;
}

// Delivered data must come from a player and match a payload that player sealed.
void Harness::dataReceived(std::vector<std::uint8_t> payload, const PeerInfo& peer)
{
    const auto found = std::find_if(m_remotes.begin(), m_remotes.end(),
                                    [&](const Remote& each) { return each.id == peer.id; });
    check(found != m_remotes.end(), "data delivered from a peer nobody played");
    RemoteRun& run = found->run;
    check(std::find(run.sealedPayloads.begin(), run.sealedPayloads.end(), payload) !=
              run.sealedPayloads.end(),
          "data delivered that its peer never sealed");
    // Only counts deliveries, so one payload delivered twice passes as long as the total stays
    // within the sealed count.
    check(++run.delivered <= run.sealedPayloads.size(), "data delivered twice");
}

void Harness::invited(const PendingInvitation& invitation)
{
    m_pendingInvitations.push_back(invitation);
}

// Memoized over the process, an empty result included, so each pairing of keys is worked out once.
const testing::LinkKeys* Harness::agreedKeys(std::size_t remote, std::size_t linkKey,
                                             const PublicKey& localKey, bool remoteInvited)
{
    const auto memo = std::make_tuple(remote, linkKey, localKey, remoteInvited);
    auto found = m_agreed.find(memo);
    if (found == m_agreed.end()) {
        const Remote& peer = m_remotes[remote];
        const KeyPair& own = peer.linkKeys[linkKey];
        // The inviter's id and link key go first: the player's when it invited, the local peer's
        // otherwise.
        found =
            m_agreed
                .emplace(memo, remoteInvited ? linkKeysOf(own, localKey, peer.id, m_identity->id(),
                                                          own.publicKey, localKey)
                                             : linkKeysOf(own, localKey, m_identity->id(), peer.id,
                                                          localKey, own.publicKey))
                .first;
    }
    return found->second ? &*found->second : nullptr;
}

// Hands the session one datagram and checks its counts and replies around it.
void Harness::deliver(std::span<const std::uint8_t> datagram, const udp::endpoint& from,
                      bool isDiscovery)
{
    // Whatever speaks for a peer has been heard from where it came, whether the peer takes it
    // or not.
    std::optional<PeerId> claimed;
    // Beacons also record the endpoint for their claimed id, so the probe check has it for crowd
    // ids as well.
    if (isDiscovery) {
        if (const std::optional<Beacon> beacon = readBeacon(datagram)) {
            claimed = beacon->peerId;
            m_heardFrom[beacon->peerId].insert(from);
        }
    } else if (const std::optional<ControlMessage> message = readControl(datagram)) {
        claimed = message->sender;
    }
    // An empty claim equals no player's id, so unreadable bytes are heard from nobody.
    for (Remote& remote : m_remotes) {
        if (claimed == remote.id) {
            remote.run.heardFrom.insert(from);
        }
    }
    // The counts before are copied; the counts after are read by reference once the session has
    // taken the datagram.
    const NearbyPeerStatistics before = m_session->statistics();
    m_sentInReply = 0;
    m_session->received(datagram, from, isDiscovery, m_now);
    const NearbyPeerStatistics& after = m_session->statistics();
    // Whatever the datagram, exactly one more must be counted received.
    check(after.datagramsReceived == before.datagramsReceived + 1,
          "a datagram taken was not counted once");
    const auto dropped = [](const NearbyPeerStatistics& counts) {
        return counts.droppedMalformed + counts.droppedOversized + counts.droppedForged +
               counts.droppedReplayed + counts.droppedFromStrangers + counts.droppedOverBudget +
               counts.droppedOverBrowseCapacity + counts.ignoredWhileConnected;
    };
    // The drop counters together may grow by one at most; a datagram taken without a drop leaves
    // them as they were.
    check(dropped(after) <= dropped(before) + 1, "a datagram was dropped twice");
    // Reset before `received`, so only sends made while taking this datagram count here.
    check(m_sentInReply <= 1, "a datagram was answered with more than one");
    answerProbes();
}

// Keeps the last 32 of the players' datagrams, erasing from the front once full.
void Harness::remember(std::size_t remote, std::span<const std::uint8_t> datagram, bool isDiscovery)
{
    if (m_history.size() == historyLength) {
        m_history.erase(m_history.begin());
    }
    m_history.push_back({remote, {datagram.begin(), datagram.end()}, isDiscovery});
}

// A player's datagram always comes from its own endpoint and is kept for resending.
void Harness::sendFromRemote(std::size_t remote, std::span<const std::uint8_t> datagram,
                             bool isDiscovery)
{
    remember(remote, datagram, isDiscovery);
    deliver(datagram, m_remotes[remote].endpoint, isDiscovery);
}

udp::endpoint Harness::senderFrom(FuzzInput& input, std::size_t remote)
{
    const std::uint8_t choice = input.byte();
    if (choice < 160) {
        return m_remotes[remote].endpoint;
    }
    // Strangers at eight addresses, two ports each.
    return udp::endpoint(asio::ip::address_v4(0x0A000900 + (choice & 7)),
                         static_cast<std::uint16_t>(5000 + (choice & 8)));
}

// A byte below 200 takes a player's name, a crowd index taken modulo 5; otherwise up to 80 bytes
// of input.
std::string Harness::nameFrom(FuzzInput& input, std::size_t remote)
{
    if (input.byte() < 200) {
        return m_remotes[remote % remoteCount].name;
    }
    return std::string(input.text(80));
}

// Writes the message and overwrites its last tag bytes with the tag over its covered bytes; an
// empty write is returned as is.
std::vector<std::uint8_t> Harness::tagged(const ControlMessage& message, const Key& key)
{
    std::vector<std::uint8_t> datagram = writeControl(message);
    if (!datagram.empty()) {
        const HandshakeTag tag = tagOf(key, handshakeTagCoverage(datagram));
        std::copy(tag.begin(), tag.end(), datagram.end() - handshakeTagBytes);
    }
    return datagram;
}

// Variant bits: 1 adds a room, 2 takes it from the input, 128 picks the fixed room, 4 adds a
// value, 8 puts a crowd key under the claimed id, and 16 names another service type.
void Harness::sendBeacon(FuzzInput& input, std::size_t beaconer)
{
    const std::uint8_t variant = input.byte();
    DiscoveryInfo discovery;
    if ((variant & 1) != 0) {
        discovery["room"] = (variant & 2) != 0 ? std::string(input.text(maximumDiscoveryValueBytes))
                                               : rooms[variant >> 7];
    }
    if ((variant & 4) != 0) {
        discovery["v"] = std::string(input.text(maximumDiscoveryValueBytes));
    }
    const bool isPlayer = beaconer < remoteCount;
    const CrowdMember member =
        isPlayer ? CrowdMember{m_remotes[beaconer].identity.publicKey, m_remotes[beaconer].id}
                 : m_crowd[beaconer - remoteCount];
    // A beacon may claim an id with somebody else's key.
    const PublicKey identityKey =
        (variant & 8) != 0 ? m_crowd[variant % crowdCount].identityKey : member.identityKey;
    const Beacon beacon{member.id, identityKey,
                        (variant & 16) != 0 ? std::string("tw-other") : serviceType,
                        nameFrom(input, beaconer), discovery};
    // The endpoint below is read from the input before an empty beacon returns, so the bytes read
    // are the same either way.
    const std::vector<std::uint8_t> datagram = writeBeacon(beacon);
    // The crowd beacons from the players' addresses as well as from strangers'.
    const udp::endpoint from = senderFrom(input, beaconer % remoteCount);
    if (datagram.empty()) {
        return;
    }
    // Only players' beacons are kept for resending; a crowd beacon is heard once.
    if (isPlayer) {
        remember(beaconer, datagram, true);
    }
    deliver(datagram, from, true);
}

// The player invites with a link key and number from the input, tagged under its handshake key.
void Harness::sendInvitation(FuzzInput& input, std::size_t remote)
{
    Remote& peer = m_remotes[remote];
    const std::size_t linkKey = input.byte() % linkKeysPerRemote;
    const std::uint64_t number = input.integerFavouringEdges<std::uint64_t>();
    peer.run.ownInvitations.push_back({number, linkKey});
    const ControlMessage message = controlMessage(
        ControlKind::invitation, peer.id, m_identity->id(), number,
        {peer.linkKeys[linkKey].publicKey, peer.identity.publicKey, nameFrom(input, remote)});
    sendFromRemote(remote, tagged(message, peer.handshakeKey));
}

// Answers the local peer's latest invitation to this player when there is one; otherwise the
// acceptance carries a number of the input's choosing.
void Harness::sendAcceptance(FuzzInput& input, std::size_t remote)
{
    Remote& peer = m_remotes[remote];
    const std::size_t linkKey = input.byte() % linkKeysPerRemote;
    std::uint64_t number = input.integerFavouringEdges<std::uint64_t>();
    if (const std::optional<ControlMessage>& invitation = peer.run.localInvitation) {
        number = invitation->number;
        // The player is the invitee here, so the local invitation's key is on the inviter's side.
        const testing::LinkKeys* keys = agreedKeys(remote, linkKey, invitation->publicKey, false);
        check(keys != nullptr, "the peer invited with a key that agrees on nothing");
        peer.run.channels.push_back(
            {peer.id, m_identity->id(), keys->inviteeToInviter, keys->inviterToInvitee});
        // Marked before the session sees the acceptance; the link check only needs every linked
        // player to have done this.
        peer.run.completedHandshake = true;
    }
    const ControlMessage message = controlMessage(
        ControlKind::acceptance, peer.id, m_identity->id(), number,
        {peer.linkKeys[linkKey].publicKey, peer.identity.publicKey, nameFrom(input, remote)});
    sendFromRemote(remote, tagged(message, peer.handshakeKey));
}

// A byte below 200 refuses the local peer's latest invitation, when there is one; otherwise the
// number comes from the input.
void Harness::sendRefusal(FuzzInput& input, std::size_t remote)
{
    Remote& peer = m_remotes[remote];
    const std::uint64_t number = peer.run.localInvitation && input.byte() < 200
                                     ? peer.run.localInvitation->number
                                     : input.integerFavouringEdges<std::uint64_t>();
    sendFromRemote(remote,
                   tagged(controlMessage(ControlKind::refusal, peer.id, m_identity->id(), number),
                          peer.handshakeKey));
}

// The player seals a kind and payload from the input; the payload may run 8 bytes past the limit.
void Harness::sendSealed(FuzzInput& input, std::size_t remote)
{
    Remote& peer = m_remotes[remote];
    const std::uint8_t choice = input.byte();
    // Kind 4 is listed twice and 0, which names no kind, once.
    const std::uint8_t kind = input.oneOf(std::array<std::uint8_t, 6>{1, 2, 3, 4, 4, 0});
    const std::span<const std::uint8_t> payload = bytesOf(input.text(maximumPayloadBytes + 8));
    // Without agreed keys the player seals under empty keys, which the session should not open.
    Channel unagreed{peer.id, m_identity->id(), {}, {}, 1};
    const bool agreed = !peer.run.channels.empty();
    // The newest keys first: those of the link as it stands.
    const std::size_t channels = peer.run.channels.size();
    // Counts back from the newest: with three channels, choice 0 takes the third and choice 1 the
    // second.
    Channel& channel =
        agreed ? peer.run.channels[channels - 1 - (choice & 0x7F) % channels] : unagreed;
    // The chosen channel keeps this counter for later seals as well.
    if ((choice & 0x80) != 0) {
        // A counter of the input's choosing: behind the window, inside it, or far ahead.
        channel.nextCounter = input.integerFavouringEdges<std::uint64_t>();
    }
    const std::vector<std::uint8_t> datagram = seal(channel, kind, payload);
    if (datagram.empty()) {
        return;
    }
    const bool isData = kind == static_cast<std::uint8_t>(SealedKind::data);
    // Data needs a payload and every other kind none; only a well-formed datagram under agreed
    // keys completes a handshake or adds a payload that may be delivered.
    const bool wellFormed = kind >= 1 && kind <= 4 && isData == !payload.empty() &&
                            payload.size() <= maximumPayloadBytes;
    if (agreed && wellFormed) {
        peer.run.completedHandshake = true;
        if (isData) {
            peer.run.sealedPayloads.emplace_back(payload.begin(), payload.end());
        }
    }
    sendFromRemote(remote, datagram);
}

// Sends again a kept datagram, as it was or altered, from its player's endpoint or a stranger's.
void Harness::resend(FuzzInput& input, bool altered)
{
    if (m_history.empty()) {
        return;
    }
    const Sent sent = m_history[input.byte() % m_history.size()];
    std::vector<std::uint8_t> datagram = sent.bytes;
    if (altered) {
        const std::uint8_t how = input.byte();
        // A position from 0 to the size: how % 3 == 0 flips that byte, 1 cuts the datagram there,
        // 2 inserts input bytes there.
        const std::size_t at = input.integer<std::uint16_t>() % (datagram.size() + 1);
        // A flip at the very end has no byte to change, and falls to the insertion below.
        if (how % 3 == 0 && at < datagram.size()) {
            // The OR with 1 keeps the XOR from being zero, so the byte always changes.
            datagram[at] ^= static_cast<std::uint8_t>(input.byte() | 1);
        } else if (how % 3 == 1) {
            datagram.resize(at);
        } else {
            const std::span<const std::uint8_t> tail = bytesOf(input.text(64));
            datagram.insert(datagram.begin() + static_cast<std::ptrdiff_t>(at), tail.begin(),
                            tail.end());
        }
    }
    deliver(datagram, senderFrom(input, sent.remote), sent.isDiscovery);
}

// Any input bytes, of up to 8 past the largest datagram, read as a beacon or as a control
// datagram.
void Harness::sendRaw(FuzzInput& input, std::size_t remote)
{
    const bool isDiscovery = (input.byte() & 1) != 0;
    const std::span<const std::uint8_t> bytes = bytesOf(input.text(maximumDatagramBytes + 8));
    deliver(bytes, senderFrom(input, remote), isDiscovery);
}

// The local peer sends one payload to all; each player must get exactly one copy when it was
// connected, and none otherwise.
void Harness::localSends(FuzzInput& input)
{
    const std::span<const std::uint8_t> payload = bytesOf(input.text(maximumPayloadBytes + 8));
    for (Remote& remote : m_remotes) {
        remote.run.receivedData.clear();
    }
    // Taken before the send, which decides who must get a copy.
    const std::vector<PeerInfo> connected = m_session->connectedPeers();
    const bool sent = m_session->sendToAll(payload);
    const bool sendable = !payload.empty() && payload.size() <= maximumPayloadBytes;
    // A send reports success only when the payload is sendable and somebody is connected.
    check(sent == (sendable && !connected.empty()), "a send reports what it did not do");
    if (!sent) {
        return;
    }
    const std::vector<std::uint8_t> expected(payload.begin(), payload.end());
    for (const Remote& remote : m_remotes) {
        const bool isConnected =
            std::any_of(connected.begin(), connected.end(),
                        [&](const PeerInfo& peer) { return peer.id == remote.id; });
        const auto copies =
            std::count(remote.run.receivedData.begin(), remote.run.receivedData.end(), expected);
        check(copies == (isConnected ? 1 : 0),
              "data sent to all did not reach each connected peer once and nobody else");
    }
}

// Answers one pending invitation, picked by a byte, with an even byte accepting; it is dropped
// from the list first.
void Harness::answerInvitation(FuzzInput& input)
{
    if (m_pendingInvitations.empty()) {
        return;
    }
    const std::size_t which = input.byte() % m_pendingInvitations.size();
    const PendingInvitation invitation = m_pendingInvitations[which];
    m_pendingInvitations.erase(m_pendingInvitations.begin() + static_cast<std::ptrdiff_t>(which));
    const InvitationReply reply =
        input.byte() % 2 == 0 ? InvitationReply::accept : InvitationReply::decline;
    m_session->answer(invitation, reply, m_now);
}

// The byte modulo 4 picks the change, and its top bit picks the room.
void Harness::changeBrowsing(FuzzInput& input)
{
    const std::uint8_t how = input.byte();
    switch (how % 4) {
    case 0:
        // Forgets every browsed peer without reporting them lost.
        m_session->stopBrowsing();
        m_found.clear();
        break;
    case 1:
        check(m_session->browse(serviceType, {{"room", rooms[how >> 7]}}),
              "the peer does not browse");
        break;
    case 2:
        m_session->stopAdvertising();
        break;
    default:
        check(m_session->startAdvertising(serviceType, {{"room", rooms[how >> 7]}}, m_now),
              "the peer does not advertise");
        break;
    }
}

// The only way time passes: the clock moves and the session ticks once at the new time.
void Harness::passTime(Clock::duration duration)
{
    m_now += duration;
    m_session->tick(m_now);
}

// Checked after every event: links only to players that completed a handshake, the application's
// view agreeing with the links, and both tables within their bounds.
void Harness::checkInvariants()
{
    const std::vector<PeerInfo> connected = m_session->connectedPeers();
    check(connected.size() <= NearbyPeer::maximumRemotePeers, "more links than the session holds");
    for (const PeerInfo& peer : connected) {
        const auto found = std::find_if(m_remotes.begin(), m_remotes.end(),
                                        [&](const Remote& each) { return each.id == peer.id; });
        check(found != m_remotes.end(), "linked to a peer nobody played");
        check(found->run.completedHandshake, "linked to a peer that never completed a handshake");
    }
    // Peers told connected, and those told anything but not connected.
    std::size_t told = 0;
    std::size_t open = 0;
    for (const auto& [peerId, state] : m_states) {
        const PeerId& id = peerId;
        const bool isConnected = std::any_of(connected.begin(), connected.end(),
                                             [&](const PeerInfo& peer) { return peer.id == id; });
        check((state == PeerState::connected) == isConnected,
              "the application was told otherwise of who is connected");
        told += state == PeerState::connected ? 1 : 0;
        open += state != PeerState::notConnected ? 1 : 0;
    }
    check(told == connected.size(), "a link its owner was never told of");
    check(open <= NearbyPeer::maximumRemotePeers,
          "more peers connecting or connected than the session holds");
    check(m_session->browsedPeerCount() <= NearbyPeer::maximumBrowsedPeers,
          "more browsed peers than the table holds");
    // Every peer told found and not lost must still be in the session's table.
    check(m_found.size() <= m_session->browsedPeerCount(),
          "a browsed peer was forgotten without being reported lost");
}

// One tick past every time-out must leave no link, no browsed peer, nothing to report lost and no
// handshake open.
void Harness::checkSilence()
{
    passTime(silenceBeyondTimeouts);
    check(m_session->connectedPeers().empty(), "a link outlived its time-out");
    check(m_session->browsedPeerCount() == 0, "a browsed peer outlived its beacons");
    check(m_found.empty(), "a peer whose beacons stopped was never reported lost");
    check(std::none_of(m_states.begin(), m_states.end(),
                       [](const auto& entry) { return entry.second != PeerState::notConnected; }),
          "a handshake outlived its time-out");
}

// Options byte: its value modulo 4 picks the invitation time-out, bit 4 makes the local peer
// prefer the first room, bit 8 keeps the players silent.
void Harness::startRun(std::uint8_t options)
{
    m_nextLocalKey = 0;
    m_now = Clock::time_point(1h);
    m_inviteTimeout = inviteTimeouts[options % inviteTimeouts.size()];
    // Hands out the local link keys in turn, never running out.
    const LinkKeySource keys = [this] {
        return std::optional<PeerKeyPair>(m_localLinkKeys[m_nextLocalKey++ % localLinkKeys]);
    };
    PeerSessionOutput& output = *this;
    m_playersAnswerProbes = (options & 8) == 0;
    // Fresh timings and a fixed key of the session's own, the same in every run.
    m_session = std::make_unique<PeerSession>(*m_identity, "Local", NearbyTimings{}, output, keys,
                                              SymmetricKey{0x5E, 0xC2, 0x37});
    // The players start each run knowing nothing; their keys and endpoints stay.
    for (Remote& remote : m_remotes) {
        remote.run = {};
    }
    const DiscoveryInfo preferred =
        (options & 4) != 0 ? DiscoveryInfo{{"room", rooms[0]}} : DiscoveryInfo{};
    // Browsing and advertising both start at once, so beacons are taken from the first event on.
    check(m_session->browse(serviceType, preferred), "the peer does not browse");
    check(m_session->startAdvertising(serviceType, {{"room", rooms[0]}}, m_now),
          "the peer does not advertise");
}

// Disconnects and checks once more; the memoized keys are kept for later runs.
void Harness::endRun()
{
    m_session->disconnect();
    checkInvariants();
    m_session.reset();
    m_pendingInvitations.clear();
    m_history.clear();
    m_states.clear();
    m_found.clear();
    m_heardFrom.clear();
}

// Every event reads a byte naming it and a byte naming the remote; the event then reads its own
// arguments.
void Harness::run(FuzzInput& input)
{
    startRun(input.byte());
    for (std::size_t event = 0; event < maximumEvents && !input.isEmpty(); ++event) {
        const std::uint8_t what = input.byte();
        const std::uint8_t who = input.byte();
        // The byte modulo 5 names a player; a beacon takes the same byte modulo 45 instead.
        const std::size_t remote = who % remoteCount;
        switch (what % 15) {
        case 0:
            sendBeacon(input, who % (remoteCount + crowdCount));
            break;
        case 1:
            m_session->invite(m_remotes[remote].id, m_inviteTimeout, m_now);
            break;
        case 2:
            sendInvitation(input, remote);
            break;
        case 3:
            sendAcceptance(input, remote);
            break;
        case 4:
            // The top bit of the remote byte picks a probe over a refusal.
            if ((who & 0x80) != 0) {
                sendProbe(input, remote);
            } else {
                sendRefusal(input, remote);
            }
            break;
        case 5:
            sendSealed(input, remote);
            break;
        case 6:
            resend(input, false);
            break;
        case 7:
            resend(input, true);
            break;
        case 8:
            sendRaw(input, remote);
            break;
        case 9:
            m_session->disconnect();
            break;
        case 10:
            localSends(input);
            break;
        case 11:
            // Up to about six seconds, in steps of a quarter of the retry interval.
            passTime(std::chrono::milliseconds(who) * 25);
            break;
        case 12:
            answerInvitation(input);
            break;
        case 13:
            checkSilence();
            break;
        default:
            changeBrowsing(input);
            break;
        }
        // Checked after every event, so the first broken rule aborts at the event that broke it.
        checkInvariants();
    }
    endRun();
}

// Unset until the process's initialization succeeds.
Harness* harness = nullptr;

} // namespace

// Builds the harness once per process, so the keys are worked out once for every input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static Harness made;
    if (made.start()) {
        harness = &made;
    }
    return 0;
}

// Returns at once when `start` failed; otherwise runs one whole session for the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (harness == nullptr) {
        return 0;
    }
    FuzzInput input(std::span<const std::uint8_t>(data, size));
    harness->run(input);
    return 0;
}
