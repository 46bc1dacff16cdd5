#pragma once

// The friend lobby's compact voice bar: a capsule holding the room code chip, the 3D voice
// switch and one activity dot per speaker. It keeps no state: each body() shows the lobby as
// it stands, and its owner rebuilds it when the lobby's objectWillChange fires.

#include "TallowickCreatorStudio/FriendLobby/TeskFriendslopLobbyControllerV1020.h"

#include "platform/ui/View.h"

enum class SpeakerDotState { speaking, muted, idle };

class TeskFriendslopVoiceBarV1020 {
public:
    // A speaker speaks above this level, unmuted, while 3D voice is on.
    static constexpr float speakingThreshold = 0.2f;
    static constexpr double dotDiameter = 9;
    static constexpr double speakingRingScale = 1.55;

    // The lobby must outlive the bar.
    explicit TeskFriendslopVoiceBarV1020(TeskFriendslopLobbyControllerV1020& lobby);

    platform::ui::View body() const;

    static SpeakerDotState dotState(const TeskProximityVoiceSpeakerV1020& speaker,
                                    bool isProximityVoiceEnabled);

private:
    platform::ui::View roomChip() const;
    platform::ui::View voiceSwitch() const;
    platform::ui::View speakerDots() const;

    TeskFriendslopLobbyControllerV1020& m_lobby;
};
