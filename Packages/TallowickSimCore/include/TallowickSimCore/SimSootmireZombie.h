#pragma once

// One zombie of the arena's horde.

#include "TallowickSimCore/SimSootmireVec3.h"

#include "platform/json/JsonValue.h"

#include <cstdint>

struct SimSootmireZombie {
    std::int64_t id = 0;
    SimSootmireVec3 pos;
    float hp = 0.0f; // may go below 0 on the killing hit
    bool alive = true;
    bool distractedByAlarm = false; // whether its last move headed for the cab's alarm

    SimSootmireZombie() = default;
    SimSootmireZombie(std::int64_t id, SimSootmireVec3 pos, float hp);

    platform::json::Value toJSON() const;
    static SimSootmireZombie fromJSON(const platform::json::Value& value);
};
