/*
 * Runs the offline lobby by writing only through its Published members, so each assignment is one
 * observable change. The constructor seeds four speakers and draws the first room code from the
 * injected or system integer source. regenerateRoomCode writes the code and then the banner.
 * toggleMute and pulseSimulatedChatter edit a copy of the speaker vector and assign it back whole.
 * Chatter does this once per speaker.
 */
#include "TallowickCreatorStudio/FriendLobby/TeskFriendslopLobbyControllerV1020.h"

#include <cmath>
#include <random>
#include <utility>

namespace {

// One random_device is shared by all calls; each call makes a new distribution over the closed
// range.
int systemUniformInteger(int lowest, int highest)
{
    static std::random_device source;
    return std::uniform_int_distribution<int>(lowest, highest)(source);
}

// Unnamed fields keep their defaults: zero velocity, unmuted and no walls, except p4's one wall.
// Only p1 is the local player.
std::vector<TeskProximityVoiceSpeakerV1020> initialSpeakers(std::string_view localName)
{
    return {
        {.id = "p1",
         .displayName = std::string(localName),
         .worldPosition = {0.0f, 1.4f, 0.0f},
         .isLocalPlayer = true,
         .voiceActivityLevel = 0.18f},
        {.id = "p2",
         .displayName = "Kai (Co-Op)",
         .worldPosition = {-2.4f, 1.4f, -1.2f},
         .voiceActivityLevel = 0.42f},
        {.id = "p3",
         .displayName = "Mina (Co-Op)",
         .worldPosition = {3.1f, 1.4f, -2.5f},
         .voiceActivityLevel = 0.12f},
        {.id = "p4",
         .displayName = "Dex (Winch)",
         .worldPosition = {0.5f, 4.2f, -5.0f},
         .occludingWalls = 1,
         .voiceActivityLevel = 0.30f},
    };
}

} // namespace

TeskFriendslopLobbyControllerV1020::TeskFriendslopLobbyControllerV1020(std::string_view prefix,
                                                                       std::string_view localName,
                                                                       UniformInteger uniform)
    : roomCode(*this, "")
    , speakers(*this, initialSpeakers(localName))
    , m_uniform(uniform ? std::move(uniform) : UniformInteger(systemUniformInteger))
{
    // The code is set before anyone can observe the lobby, so this is no published change.
    roomCode = makeRoomCode(prefix);
}

std::string TeskFriendslopLobbyControllerV1020::makeRoomCode(std::string_view prefix) const
{
    // Prefix "NYC" and a draw of 4321 give "NYC-4321". The prefix is not trimmed, so an empty
    // prefix gives "-4321".
    return std::string(prefix) + "-" +
           std::to_string(m_uniform(lowestRoomNumber, highestRoomNumber));
}

void TeskFriendslopLobbyControllerV1020::regenerateRoomCode(std::string_view prefix)
{
    roomCode = makeRoomCode(prefix);
    // Reads roomCode after its assignment, so the banner names the new code.
    connectionBanner = "New 4P Room " + roomCode.get() + " Open!";
}

void TeskFriendslopLobbyControllerV1020::toggleMute(std::string_view speakerID)
{
    // Works on a copy and republishes only when an id matches, so an unknown id causes no change.
    // Only the first match is flipped.
    std::vector<TeskProximityVoiceSpeakerV1020> changed = speakers.get();
    for (TeskProximityVoiceSpeakerV1020& speaker : changed) {
        if (speaker.id == speakerID) {
            speaker.isMuted = !speaker.isMuted;
            speakers = std::move(changed);
            return;
        }
    }
}

void TeskFriendslopLobbyControllerV1020::pulseSimulatedChatter(float time)
{
    // With no speakers there is nothing to write.
    if (speakers->empty()) {
        return;
    }
    // The local level swings between 0.18 and 0.43 at angular speed 3.1.
    const float localLevel = std::fabs(std::sin(3.1f * time)) * 0.25f + 0.18f;
    for (std::size_t index = 0; index < speakers->size(); ++index) {
        // A fresh copy per speaker keeps each write a separate change, so four speakers give four
        // changes even when no level moves.
        std::vector<TeskProximityVoiceSpeakerV1020> changed = speakers.get();
        TeskProximityVoiceSpeakerV1020& speaker = changed[index];
        // Muting or 3D voice off wins over everything, the local player included.
        if (speaker.isMuted || !isProximityVoiceEnabled.get()) {
            speaker.voiceActivityLevel = 0.0f;
        } else if (speaker.isLocalPlayer) {
            speaker.voiceActivityLevel = isMicLive.get() ? localLevel : 0.0f;
        } else {
            const auto i = static_cast<float>(index);
            // Each friend has its own phase (2.1·index) and speed (0.7·index + 1.8). Only the part
            // of the wave above 0.55 counts, scaled by 2.1, so levels top out at 0.945. Otherwise
            // the level rests at 0.04. For example, index 1 at time 0 gives sin 2.1 ≈ 0.863 →
            // 0.658.
            const float wave = std::sin(2.1f * i + time * (0.7f * i + 1.8f));
            speaker.voiceActivityLevel = wave > 0.55f ? (wave - 0.55f) * 2.1f : 0.04f;
        }
        speakers = std::move(changed);
    }
}
