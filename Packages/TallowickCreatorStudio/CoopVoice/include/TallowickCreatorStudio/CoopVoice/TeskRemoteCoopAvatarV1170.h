#pragma once

// A co-op player as the sheet lists it: a remote peer's last state, or a preview bot.

#include "platform/json/JsonValue.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>

struct TeskRemoteCoopAvatarV1170 {
    // The sender's peer id (random per process, so two players of one name stay two), or a
    // bot id beginning "convoy_sim_".
    std::string id;
    std::string callsign;
    glm::vec3 worldPos{0.0f};
    float yaw = 0.0f;
    bool carryingConEdCore = false;
    std::int64_t inWarthogSeat = -1;
    bool isIndoorsMercy = false;
    float voiceRMS = 0.0f;
    glm::vec3 accentRGB{0.0f};

    // The field names as keys, vectors as arrays of three numbers.
    platform::json::Value toJson() const;

    bool operator==(const TeskRemoteCoopAvatarV1170&) const = default;
};
