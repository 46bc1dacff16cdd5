#pragma once

// The hostless LAN co-op session of the four-player convoy. Every device advertises and browses
// the same service; devices that show the same room code invite one another into one session of
// at most four players. The local state goes out at most 20 times a second, captured voice with
// every packet the voice engine makes; received states become avatars and received voice plays
// from the speaker's avatar. Two preview bots stand in for squadmates in solo play.
//
// Peers are keyed by their peer id, which their identity key proves, never by the name they
// show. A peer of the room that still beacons but has no link (after a split or a lost link) is
// invited again, with a back-off that doubles up to maximumInvitationBackOff. Everything runs on
// the main actor; only the voice engine's capture callback comes from the audio thread, and it
// only hops onto the actor.

#include "TallowickCreatorStudio/CoopVoice/TeskLive3DProximityVoiceEngineV1170.h"
#include "TallowickCreatorStudio/CoopVoice/TeskRemoteCoopAvatarV1170.h"

#include "platform/core/Clock.h"
#include "platform/core/MainActor.h"
#include "platform/core/Published.h"
#include "platform/peers/NearbyPeer.h"

#include <glm/vec3.hpp>

#include <memory>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class TeskLiveMultipeerCoopManagerV1170 : public platform::ObservableObject {
public:
    static constexpr std::string_view serviceType = "tw-sootmire-v9";
    static constexpr std::string_view discoveryRoomKey = "room";
    static constexpr std::string_view botIdPrefix = "convoy_sim_";
    static constexpr std::chrono::seconds invitationTimeout{10};
    static constexpr std::chrono::milliseconds stateInterval{50};
    static constexpr std::chrono::seconds firstInvitationBackOff{1};
    static constexpr std::chrono::seconds maximumInvitationBackOff{8};
    // How often the lobby looks for room peers to invite again.
    static constexpr std::chrono::milliseconds invitationRetryCheck{250};

    struct Dependencies {
        platform::MainActor& actor;
        const platform::Clock& clock;
        platform::peers::NearbyConfiguration network;
        std::string peerDisplayName;
        // The signed-in player's name, read once at start-up.
        std::optional<std::string> gameCenterPlayerName;
    };

    // On the shared main actor and the steady clock, named after this computer.
    static TeskLiveMultipeerCoopManagerV1170& shared();
    // The host name cut to 20 characters, or "Tallowick-Mac" when there is none.
    static std::string peerDisplayName(std::string_view hostName);

    explicit TeskLiveMultipeerCoopManagerV1170(Dependencies dependencies);
    ~TeskLiveMultipeerCoopManagerV1170() override;

    platform::Published<bool> isSessionActive{*this, false};
    platform::Published<bool> isVoiceMicEnabled{*this, false};
    platform::Published<std::string> roomCode{*this, "NYC-6AVE"};
    platform::Published<std::vector<std::string>> connectedPeerNames{*this, {}};
    platform::Published<std::vector<TeskRemoteCoopAvatarV1170>> remoteAvatars{*this, {}};
    platform::Published<std::optional<std::string>> gameCenterPlayerName{*this, std::nullopt};
    platform::Published<std::string> statusText{*this, offlineStatus()};

    // A present, non-empty code is upper-cased and kept; then everything restarts.
    void startCoopLobby(std::optional<std::string> roomCode);
    void stopCoopLobby();
    void setVoiceMicEnabled(bool enabled);
    void toggleSoloConvoyBotPreview();
    // As often as the game likes; at most one state packet leaves per stateInterval.
    void broadcastLocalState(glm::vec3 pos, float yaw, bool carryingCore, bool insideMercy,
                             std::int64_t warthogSeat);

    TeskLive3DProximityVoiceEngineV1170& voiceEngine() { return *m_voiceEngine; }
    // The session's own peer, while a lobby is open.
    const platform::peers::NearbyPeer* nearbyPeer() const { return m_peer.get(); }
    const platform::peers::PeerId& peerId() const { return m_peerId; }
    // The peers seen advertising this room, while they beacon.
    std::size_t roomPeerCount() const { return m_peersAdvertisingRoom.size(); }

    static std::string offlineStatus();

private:
    void peerStateChanged();
    void dataReceived(const std::vector<std::uint8_t>& bytes,
                      const platform::peers::PeerInfo& sender);
    void peerFound(const platform::peers::PeerInfo& peer,
                   const platform::peers::DiscoveryInfo& discoveryInfo);
    void peerLost(const platform::peers::PeerInfo& peer);
    void invitationReceived(const platform::peers::PeerInfo& peer,
                            std::function<void(platform::peers::InvitationReply)> reply);
    void scheduleInvitationRetries();
    void inviteRoomPeersWithoutLink();
    void voicePacketCaptured(std::vector<std::uint8_t> packet);
    bool hasConnectedPeers() const;

    platform::MainActor& m_actor;
    const platform::Clock& m_clock;
    platform::peers::NearbyConfiguration m_network;
    std::string m_peerDisplayName;
    std::optional<platform::peers::PeerIdentity> m_identity;
    platform::peers::PeerId m_peerId;
    std::unique_ptr<platform::peers::NearbyPeer> m_peer;
    std::unique_ptr<TeskLive3DProximityVoiceEngineV1170> m_voiceEngine;
    std::uint32_t m_sendSeq = 0;
    std::optional<platform::Instant> m_lastStateBroadcastTime;
    glm::vec3 m_localPos{0.0f, 1.7f, -14.0f};
    glm::vec3 m_localRight{1.0f, 0.0f, 0.0f};
    bool m_localInsideMercy = false;
    struct RoomPeer {
        platform::Instant nextInvitation;
        std::chrono::steady_clock::duration backOff = firstInvitationBackOff;
    };
    // Bounded by the nearby peer's browsed table, and forgotten with its beacons.
    std::map<platform::peers::PeerId, RoomPeer> m_peersAdvertisingRoom;
    platform::Cancellation m_invitationRetries;
    // Lets the audio thread's hop find out whether the manager still exists.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
