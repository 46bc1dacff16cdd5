/*
 * Runs a nearby-peer co-op lobby under a room code: it advertises and browses with that code,
 * invites and accepts peers advertising the same code, and relays player state and encoded voice
 * to linked peers. startCoopLobby builds a NearbyPeer whose handlers feed peerStateChanged,
 * dataReceived, invitationReceived, peerFound and peerLost, and stopCoopLobby tears it down and
 * resets the published fields to offline. m_peersAdvertisingRoom is shared by discovery, the retry
 * timer and invitation replies. Work posted to the actor holds a weak_ptr to m_lifetime and does
 * nothing once the manager is gone.
 */
#include "TallowickCreatorStudio/CoopVoice/TeskLiveMultipeerCoopManagerV1170.h"
#include "platform/json/Json.h"

#include "TallowickCreatorStudio/CoopVoice/TeskCoopPlayerStatePacketV1170.h"

#include "platform/core/ProcessInfo.h"
#include "platform/gamecenter/LocalPlayer.h"
#include "platform/text/TextForms.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using platform::peers::PeerInfo;

constexpr std::size_t displayNameCharacters = 20;
// Invitations go out and are accepted only while at most two peers are linked; the check counts
// links already made, so one more link gives this device plus three squadmates, the four players
// the offline status names.
constexpr std::size_t maximumConnectedBeforeInviting = 2;

// Avatars built from state packets pick a colour by the hash of the sender id modulo 3; the two
// preview bots take the first two.
const glm::vec3 accentPalette[] = {
    {0.18f, 0.92f, 1.0f}, {1.0f, 0.72f, 0.16f}, {0.32f, 1.0f, 0.56f}};

// Bot avatars survive peer-list updates, and the preview toggle adds or removes them as a group.
bool isBot(const TeskRemoteCoopAvatarV1170& avatar)
{
    return avatar.id.starts_with(TeskLiveMultipeerCoopManagerV1170::botIdPrefix);
}

// Fields in aggregate order id, callsign, position, yaw, carrying, seat, indoors, voice level,
// accent: the gunner sits in seat 1, the hauler carries the core with seat -1, both outdoors and
// silent.
std::vector<TeskRemoteCoopAvatarV1170> convoyBots()
{
    return {
        {"convoy_sim_gunner",
         "ORSKA-M134",
         {3.4f, 0.0f, -28.0f},
         0.25f,
         false,
         1,
         false,
         0.0f,
         accentPalette[0]},
        {"convoy_sim_hauler",
         "TIRU-CORE",
         {-3.8f, 0.0f, -32.0f},
         -0.18f,
         true,
         -1,
         false,
         0.0f,
         accentPalette[1]},
    };
}

// Puts ", " only between names: {"A", "B"} gives "A, B" and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

} // namespace

platform::json::Value TeskRemoteCoopAvatarV1170::toJson() const
{
    const auto vector = [](glm::vec3 value) {
        return platform::json::Value::array({platform::json::number(value.x),
                                             platform::json::number(value.y),
                                             platform::json::number(value.z)});
    };
    platform::json::Value value = platform::json::Value::object();
    value["id"] = id;
    value["callsign"] = callsign;
    value["worldPos"] = vector(worldPos);
    value["yaw"] = platform::json::number(yaw);
    value["carryingConEdCore"] = carryingConEdCore;
    value["inWarthogSeat"] = inWarthogSeat;
    value["isIndoorsMercy"] = isIndoorsMercy;
    value["voiceRMS"] = platform::json::number(voiceRMS);
    value["accentRGB"] = vector(accentRGB);
    return value;
}

// Built once, on the first call: the Game Center name is kept only for an authenticated account,
// and the network dependency is default-constructed.
TeskLiveMultipeerCoopManagerV1170& TeskLiveMultipeerCoopManagerV1170::shared()
{
    static TeskLiveMultipeerCoopManagerV1170 manager([] {
        const platform::gamecenter::LocalPlayer player =
            platform::gamecenter::LocalPlayer::fromOperatingSystemAccount();
        return Dependencies{platform::MainActor::shared(),
                            platform::SteadyClock::shared(),
                            {},
                            peerDisplayName(platform::ProcessInfo::shared().hostName()),
                            player.isAuthenticated ? std::optional(player.displayName)
                                                   : std::nullopt};
    }());
    return manager;
}

// An empty host name gives "Tallowick-Mac"; otherwise the first 20 characters as firstCharacters
// counts them.
std::string TeskLiveMultipeerCoopManagerV1170::peerDisplayName(std::string_view hostName)
{
    const std::string name = platform::text::firstCharacters(hostName, displayNameCharacters);
    return name.empty() ? std::string("Tallowick-Mac") : name;
}

std::string TeskLiveMultipeerCoopManagerV1170::offlineStatus()
{
    return "Offline \u00B7 Ready for LAN / Wi-Fi 4P Convoy";
}

// If PeerIdentity::generate yields nothing, m_peerId stays a default PeerId and startCoopLobby
// builds its NearbyPeer without an identity.
TeskLiveMultipeerCoopManagerV1170::TeskLiveMultipeerCoopManagerV1170(Dependencies dependencies)
    : m_actor(dependencies.actor)
    , m_clock(dependencies.clock)
    , m_network(std::move(dependencies.network))
    , m_peerDisplayName(std::move(dependencies.peerDisplayName))
    , m_identity(platform::peers::PeerIdentity::generate())
    , m_peerId(m_identity ? m_identity->id() : platform::peers::PeerId{})
    , m_voiceEngine(std::make_unique<TeskLive3DProximityVoiceEngineV1170>(dependencies.clock))
{
    gameCenterPlayerName = std::move(dependencies.gameCenterPlayerName);
}

// The retry timer and voice callback are detached before the engine stops, so neither reaches this
// object during teardown.
TeskLiveMultipeerCoopManagerV1170::~TeskLiveMultipeerCoopManagerV1170()
{
    m_invitationRetries.cancel();
    m_voiceEngine->setOnEncodedVoicePacket(nullptr);
    m_voiceEngine->stop();
}

// An absent or empty code keeps the previous room code; any other is uppercased, "ab12" becoming
// "AB12". The old lobby is always torn down first, emptying the room list and avatars.
void TeskLiveMultipeerCoopManagerV1170::startCoopLobby(std::optional<std::string> code)
{
    if (code && !code->empty()) {
        roomCode = platform::text::uppercase(*code);
    }
    stopCoopLobby();
    m_peer =
        m_identity
            ? std::make_unique<platform::peers::NearbyPeer>(m_actor, *m_identity, m_peerDisplayName,
                                                            m_network)
            : std::make_unique<platform::peers::NearbyPeer>(m_actor, m_peerDisplayName, m_network);
    m_peer->setPeerStateHandler(
        [this](const PeerInfo&, platform::peers::PeerState) { peerStateChanged(); });
    m_peer->setDataHandler([this](std::vector<std::uint8_t> bytes, const PeerInfo& sender) {
        dataReceived(bytes, sender);
    });
    m_peer->setInvitationHandler(
        [this](const PeerInfo& peer, std::function<void(platform::peers::InvitationReply)> reply) {
            invitationReceived(peer, std::move(reply));
        });
    m_peer->setPeerFoundHandler(
        [this](const PeerInfo& peer, const platform::peers::DiscoveryInfo& discoveryInfo) {
            peerFound(peer, discoveryInfo);
        });
    m_peer->setPeerLostHandler([this](const PeerInfo& peer) { peerLost(peer); });
    // A room code beyond the discovery field's limit is not advertised; browsing still runs.
    m_peer->startAdvertising(std::string(serviceType),
                             {{std::string(discoveryRoomKey), roomCode.get()}});
    // Peers of this room are kept ahead of the others when a crowd fills the browsed table.
    m_peer->startBrowsing(std::string(serviceType),
                          {{std::string(discoveryRoomKey), roomCode.get()}});
    isSessionActive = true;
    statusText =
        "Broadcasting Room " + roomCode.get() + " \u00B7 Searching Mac & iPad Squadmates\u2026";
    // Each encoded packet is posted to the actor; the weak_ptr check drops it if the manager was
    // destroyed before the task runs. The float argument is ignored.
    m_voiceEngine->setOnEncodedVoicePacket(
        [this, alive = std::weak_ptr<int>(m_lifetime)](std::vector<std::uint8_t> packet, float) {
            m_actor.post([this, alive, packet = std::move(packet)]() mutable {
                if (alive.lock()) {
                    voicePacketCaptured(std::move(packet));
                }
            });
        });
    scheduleInvitationRetries();
}

// Also works with no peer, as on the first start. Clearing the room list keeps the old room's
// peers from being invited or accepted later, and an empty list to releaseSpeakersOtherThan
// releases every remote speaker.
void TeskLiveMultipeerCoopManagerV1170::stopCoopLobby()
{
    if (m_peer) {
        m_peer->stopAdvertising();
        m_peer->stopBrowsing();
        m_peer->disconnect();
    }
    m_peer.reset();
    m_invitationRetries.cancel();
    m_peersAdvertisingRoom.clear();
    m_voiceEngine->stop();
    m_voiceEngine->releaseSpeakersOtherThan({});
    isVoiceMicEnabled = false;
    isSessionActive = false;
    connectedPeerNames = {};
    remoteAvatars = {};
    statusText = offlineStatus();
}

// Turning the mic on opens a lobby with the current room code if none is active; turning it off
// only stops the voice engine and keeps the session.
void TeskLiveMultipeerCoopManagerV1170::setVoiceMicEnabled(bool enabled)
{
    if (enabled) {
        if (!isSessionActive.get()) {
            startCoopLobby(std::nullopt);
        }
        isVoiceMicEnabled = true;
        m_voiceEngine->startLiveCaptureAndPlayback();
        statusText = "3D Proximity Voice LIVE \u00B7 Room " + roomCode.get() + " (" +
                     std::to_string(connectedPeerNames->size()) + " peers)";
        return;
    }
    isVoiceMicEnabled = false;
    m_voiceEngine->stop();
    statusText = isSessionActive.get() ? "Room " + roomCode.get() + " Active \u00B7 Mic Muted"
                                       : std::string("Offline");
}

// If any bot is shown, every bot is removed; otherwise both preview bots are appended. Peer
// avatars are untouched.
void TeskLiveMultipeerCoopManagerV1170::toggleSoloConvoyBotPreview()
{
    std::vector<TeskRemoteCoopAvatarV1170> avatars = remoteAvatars.get();
    if (std::any_of(avatars.begin(), avatars.end(), isBot)) {
        std::erase_if(avatars, isBot);
    } else {
        for (TeskRemoteCoopAvatarV1170& bot : convoyBots()) {
            avatars.push_back(std::move(bot));
        }
    }
    remoteAvatars = std::move(avatars);
}

bool TeskLiveMultipeerCoopManagerV1170::hasConnectedPeers() const
{
    return m_peer && !m_peer->connectedPeers().empty();
}

// Position, right vector and indoor flag are stored even when nothing is sent, since dataReceived
// places incoming voice against them. The right vector is (cos yaw, 0, -sin yaw): yaw 0 gives +x,
// yaw pi/2 gives -z. Sends are throttled to one per stateInterval, the first always going out; the
// voice field is a fixed 0.35 while the mic is on.
void TeskLiveMultipeerCoopManagerV1170::broadcastLocalState(glm::vec3 pos, float yaw,
                                                            bool carryingCore, bool insideMercy,
                                                            std::int64_t warthogSeat)
{
    m_localPos = pos;
    m_localRight = {std::cos(yaw), 0.0f, -std::sin(yaw)};
    m_localInsideMercy = insideMercy;
    if (!isSessionActive.get() || !hasConnectedPeers()) {
        return;
    }
    const platform::Instant now = m_clock.now();
    if (m_lastStateBroadcastTime && now - *m_lastStateBroadcastTime < stateInterval) {
        return;
    }
    m_lastStateBroadcastTime = now;
    ++m_sendSeq;
    const TeskCoopPlayerStatePacketV1170 packet(
        m_sendSeq, pos, yaw, isVoiceMicEnabled.get() ? 0.35f : 0.0f, carryingCore, insideMercy,
        warthogSeat, gameCenterPlayerName->value_or(m_peerDisplayName));
    m_peer->sendUnreliableToAll(packet.encodeBinary());
}

void TeskLiveMultipeerCoopManagerV1170::voicePacketCaptured(std::vector<std::uint8_t> packet)
{
    if (hasConnectedPeers()) {
        m_peer->sendUnreliableToAll(packet);
    }
}

// Speakers of peers no longer linked are released and their non-bot avatars removed. A linked room
// peer's back-off is reset, so if its link drops the doubling starts over from the first back-off.
void TeskLiveMultipeerCoopManagerV1170::peerStateChanged()
{
    if (!m_peer) {
        return;
    }
    const std::vector<PeerInfo> peers = m_peer->connectedPeers();
    std::vector<std::string> names;
    std::vector<std::string> ids;
    for (const PeerInfo& peer : peers) {
        names.push_back(peer.displayName);
        ids.push_back(platform::peers::peerIdText(peer.id));
    }
    connectedPeerNames = names;
    m_voiceEngine->releaseSpeakersOtherThan(ids);
    for (const PeerInfo& peer : peers) {
        const auto room = m_peersAdvertisingRoom.find(peer.id);
        if (room != m_peersAdvertisingRoom.end()) {
            room->second.backOff = firstInvitationBackOff;
        }
    }
    std::vector<TeskRemoteCoopAvatarV1170> avatars = remoteAvatars.get();
    std::erase_if(avatars, [&](const TeskRemoteCoopAvatarV1170& avatar) {
        return !isBot(avatar) && std::find(ids.begin(), ids.end(), avatar.id) == ids.end();
    });
    remoteAvatars = std::move(avatars);
    statusText = names.empty() ? "Broadcasting Room " + roomCode.get() +
                                     " \u00B7 Waiting for Squadmates\u2026"
                               : "CONNECTED: " + joined(names) + " \u00B7 3D Proximity Active!";
}

// A buffer that decodes as a state packet replaces or adds the sender's avatar. Anything else of
// at least 12 bytes, the size of a voice header, goes to the voice engine.
void TeskLiveMultipeerCoopManagerV1170::dataReceived(const std::vector<std::uint8_t>& bytes,
                                                     const PeerInfo& sender)
{
    const std::string senderId = platform::peers::peerIdText(sender.id);
    if (const std::optional<TeskCoopPlayerStatePacketV1170> state =
            TeskCoopPlayerStatePacketV1170::decodeBinary(bytes)) {
        const TeskRemoteCoopAvatarV1170 avatar{
            senderId,
            state->callsign16,
            state->worldPos(),
            state->yaw,
            state->carryingCore(),
            state->warthogSeat(),
            state->insideMercy(),
            state->voiceRMS,
            accentPalette[std::hash<std::string>{}(senderId) % 3]};
        std::vector<TeskRemoteCoopAvatarV1170> avatars = remoteAvatars.get();
        const auto same = std::find_if(avatars.begin(), avatars.end(), [&](const auto& existing) {
            return existing.id == senderId;
        });
        if (same != avatars.end()) {
            *same = avatar;
        } else {
            avatars.push_back(avatar);
        }
        remoteAvatars = std::move(avatars);
        return;
    }
    if (bytes.size() < 12) {
        return;
    }
    const auto& avatars = remoteAvatars.get();
    const auto speaker = std::find_if(avatars.begin(), avatars.end(),
                                      [&](const auto& avatar) { return avatar.id == senderId; });
    // A speaker with no avatar yet is placed 2.5 along +x and 2.5 along -z from the listener.
    const glm::vec3 speakerPos =
        speaker != avatars.end() ? speaker->worldPos : m_localPos + glm::vec3(2.5f, 0.0f, -2.5f);
    const bool speakerIndoors = speaker != avatars.end() && speaker->isIndoorsMercy;
    // Two walls apply when exactly one of speaker and listener is indoors; a speaker without an
    // avatar counts as outdoors.
    const std::int64_t walls = speakerIndoors != m_localInsideMercy ? 2 : 0;
    m_voiceEngine->ingestRemoteVoicePacket(bytes, senderId, m_localPos, m_localRight, speakerPos,
                                           walls);
}

// Any discovery without this exact room code removes the peer's entry, which covers a peer
// changing rooms. A new peer is refused once the table holds maximumBrowsedPeers, while a known
// one has its schedule reset. With at most two links it is invited at once.
void TeskLiveMultipeerCoopManagerV1170::peerFound(
    const PeerInfo& peer, const platform::peers::DiscoveryInfo& discoveryInfo)
{
    const auto room = discoveryInfo.find(std::string(discoveryRoomKey));
    if (!m_peer || room == discoveryInfo.end() || room->second != roomCode.get()) {
        // A peer that moved to another room is no longer one of ours.
        m_peersAdvertisingRoom.erase(peer.id);
        return;
    }
    if (!m_peersAdvertisingRoom.contains(peer.id) &&
        m_peersAdvertisingRoom.size() >= platform::peers::NearbyPeer::maximumBrowsedPeers) {
        return;
    }
    m_peersAdvertisingRoom[peer.id] = {m_clock.now() + firstInvitationBackOff,
                                       firstInvitationBackOff};
    if (m_peer->connectedPeers().size() <= maximumConnectedBeforeInviting) {
        m_peer->invite(peer.id, invitationTimeout);
    }
}

void TeskLiveMultipeerCoopManagerV1170::peerLost(const PeerInfo& peer)
{
    m_peersAdvertisingRoom.erase(peer.id);
}

// Reschedules itself while a peer exists; the loop ends once m_peer is reset, the handle is
// cancelled or the manager is destroyed.
void TeskLiveMultipeerCoopManagerV1170::scheduleInvitationRetries()
{
    m_invitationRetries =
        m_actor.postAfter(invitationRetryCheck, [this, alive = std::weak_ptr<int>(m_lifetime)] {
            if (alive.lock() && m_peer) {
                inviteRoomPeersWithoutLink();
                scheduleInvitationRetries();
            }
        });
}

// With first back-off b, a peer found at t is invited at t, then no sooner than t+b, t+3b, t+7b,
// as the wait doubles up to maximumInvitationBackOff. Linked peers are skipped, and nothing is
// sent while more than two peers are linked.
void TeskLiveMultipeerCoopManagerV1170::inviteRoomPeersWithoutLink()
{
    const std::vector<PeerInfo> connected = m_peer->connectedPeers();
    if (connected.size() > maximumConnectedBeforeInviting) {
        return;
    }
    const platform::Instant now = m_clock.now();
    for (auto& entry : m_peersAdvertisingRoom) {
        const platform::peers::PeerId& id = entry.first;
        RoomPeer& room = entry.second;
        const bool linked = std::any_of(connected.begin(), connected.end(),
                                        [&](const PeerInfo& peer) { return peer.id == id; });
        if (linked || now < room.nextInvitation) {
            continue;
        }
        // Does nothing while an invitation to or from the peer is still under way.
        m_peer->invite(id, invitationTimeout);
        room.backOff = std::min<std::chrono::steady_clock::duration>(room.backOff * 2,
                                                                     maximumInvitationBackOff);
        room.nextInvitation = now + room.backOff;
    }
}

void TeskLiveMultipeerCoopManagerV1170::invitationReceived(
    const PeerInfo& peer, std::function<void(platform::peers::InvitationReply)> reply)
{
    // The room is only claimed in a beacon, which anyone may send. A peer is in the room's list
    // only once the nearby layer found it, that is once it answered a probe at its address
    // under its identity, and the invitation is tagged by that same identity: so a crowd of
    // beacons gets nothing accepted, and a peer accepted that never confirms holds its place
    // only as long as the layer's rule for unconfirmed handshakes allows.
    const bool accept = m_peer &&
                        m_peer->connectedPeers().size() <= maximumConnectedBeforeInviting &&
                        m_peersAdvertisingRoom.contains(peer.id);
    reply(accept ? platform::peers::InvitationReply::accept
                 : platform::peers::InvitationReply::decline);
}
