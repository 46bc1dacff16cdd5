#pragma once

// One voice in the friend lobby: where it stands and moves, how many walls lie between it and
// the listener, and how loud it is speaking right now.

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

struct TeskProximityVoiceSpeakerV1020 {
    // "p1" to "p4" in the lobby.
    std::string id;
    std::string displayName;
    // Metres, and metres per second.
    glm::vec3 worldPosition{0.0f};
    glm::vec3 worldVelocity{0.0f};
    std::int64_t occludingWalls = 0;
    bool isMuted = false;
    bool isLocalPlayer = false;
    // 0 is silent.
    float voiceActivityLevel = 0.0f;

    bool operator==(const TeskProximityVoiceSpeakerV1020&) const = default;
};
