#pragma once

// An offline four-player drop-in lobby for interface work and demonstrations: a room code,
// the voice switches, a banner and four speakers (the local player and three simulated
// friends) whose voice activity is animated from a time value the owner supplies. No network,
// audio or timer is involved. Main thread only.

#include "TallowickCreatorStudio/FriendLobby/TeskProximityVoiceSpeakerV1020.h"

#include "platform/core/Published.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TeskFriendslopLobbyControllerV1020 : public platform::ObservableObject {
public:
    // A uniformly drawn integer from the closed range [lowest, highest].
    using UniformInteger = std::function<int(int lowest, int highest)>;

    static constexpr int lowestRoomNumber = 1000;
    static constexpr int highestRoomNumber = 9999;

    // Codes are drawn from the system's random source unless `uniform` is given.
    TeskFriendslopLobbyControllerV1020(std::string_view prefix, std::string_view localName,
                                       UniformInteger uniform = {});

    platform::Published<std::string> roomCode;
    platform::Published<bool> isProximityVoiceEnabled{*this, true};
    platform::Published<bool> isMicLive{*this, true};
    // Kept for the interface; no operation reads it.
    platform::Published<bool> pushToTalkEnabled{*this, false};
    platform::Published<std::vector<TeskProximityVoiceSpeakerV1020>> speakers;
    platform::Published<std::string> connectionBanner{*this, "4P Drop-In Ready · Spatial Voice ON"};

    // A fresh code, then the banner announcing it: two changes, in that order.
    void regenerateRoomCode(std::string_view prefix);
    // The first speaker with this id; an unknown id changes and publishes nothing.
    void toggleMute(std::string_view speakerID);
    // Every speaker's level from the running time `time`, each written as its own change.
    void pulseSimulatedChatter(float time);

private:
    std::string makeRoomCode(std::string_view prefix) const;

    UniformInteger m_uniform;
};
