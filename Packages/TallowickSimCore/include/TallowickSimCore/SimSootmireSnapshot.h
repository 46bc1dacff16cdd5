/*
 * Holds the arena state a frame needs, with the horde reduced to a count of living zombies, and
 * round-trips it through JSON.
 */
#pragma once

// What a host reads back from the zombie arena to draw a frame.

#include "TallowickSimCore/SimSootmireVec3.h"

#include "platform/json/JsonValue.h"

#include <cstdint>

struct SimSootmireSnapshot {
    std::int64_t tick = 0;
    SimSootmireVec3 playerPos;
    float playerYaw = 0.0f;
    float playerHP = 0.0f;
    std::int64_t scrap = 0;
    bool carryingConEdCore = false;
    float powerRestored01 = 0.0f;
    bool insideMercyLobby = false;
    std::int64_t mercyFloorIndex = 0;
    float squallIntensity01 = 0.0f;
    bool carAlarmActive = false;
    // Only a count: the snapshot carries no zombie positions or health.
    std::int64_t aliveZombies = 0;
    SimSootmireVec3 corePos;
    SimSootmireVec3 substationPos;
    SimSootmireVec3 mercyLobbyPos;

    platform::json::Value toJSON() const;
    static SimSootmireSnapshot fromJSON(const platform::json::Value& value);
};
