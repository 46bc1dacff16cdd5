#pragma once

// The headless game logic of one arena of the zombie co-op shooter: one player moves through a
// rainy arena, carries a power core to the substation, can shelter in a two-floor lobby, can
// set off a parked cab's alarm with a shotgun to lure the horde, and shoots zombies for scrap.
// A plain value: the host supplies the time step and input of every tick.

#include "TallowickSimCore/SimSootmireSnapshot.h"
#include "TallowickSimCore/SimSootmireVec3.h"
#include "TallowickSimCore/SimSootmireZombie.h"

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <vector>

struct SimSootmireArenaKernel {
    std::int64_t tick = 0;
    float simTimeSec = 0.0f;
    SimSootmireVec3 playerPos{0.0f, 1.7f, -14.0f};
    // Forward is (−sin yaw, −cos yaw) in X–Z, right is (cos yaw, −sin yaw).
    float playerYaw = 0.0f;
    float playerHP = 100.0f;
    std::int64_t scrap = 50;
    SimSootmireVec3 corePos{0.0f, 0.0f, -24.0f};
    SimSootmireVec3 substationPos{8.5f, 0.0f, -48.0f};
    SimSootmireVec3 mercyLobbyPos{-18.0f, 0.0f, -68.0f};
    SimSootmireVec3 parkedCabPos{-6.2f, 0.0f, -34.0f};
    bool carryingConEdCore = false;
    bool powerGridIgnited = false;
    float powerRestored01 = 0.0f;
    bool insideMercyLobby = false;
    std::int64_t mercyFloorIndex = 0; // 0 outside, 1 lobby ground floor, 2 upper floor
    float squallIntensity01 = 0.35f;
    bool carAlarmActive = false;
    float carAlarmTimerSec = 0.0f;
    std::vector<SimSootmireZombie> zombies{
        SimSootmireZombie(1, {-4.0f, 0.0f, -38.0f}, 100.0f),
        SimSootmireZombie(2, {5.0f, 0.0f, -42.0f}, 100.0f),
        SimSootmireZombie(3, {-2.5f, 0.0f, -52.0f}, 140.0f),
        SimSootmireZombie(4, {9.2f, 0.0f, -55.0f}, 100.0f),
        SimSootmireZombie(5, {-11.0f, 0.0f, -60.0f}, 120.0f),
    };

    // One tick: dt is clamped to 0.001 … 0.05 (not a number counts as 0.05); the stick values
    // are not clamped, and a stick or heading value that is not finite counts as no input.
    void step(float dt, float moveForward, float moveStrafe, float yawDelta);

    enum InteractResult : int { interactNothing = 0, interactPickedUp = 1, interactDelivered = 2 };
    // Picks up the core within 5.2 m, or delivers it within 6 m of the substation.
    int triggerInteract();

    enum FireResult : int { fireNoTarget = 0, fireHit = 1, fireKill = 2 };
    // Hits the nearest living zombie within 45 m inside the aim cone; a shotgun blast within
    // 22 m of the cab also (re)starts its 14 s alarm.
    int triggerFire(bool isShotgun);

    SimSootmireSnapshot snapshot() const;

    platform::json::Value toJSON() const;
    static SimSootmireArenaKernel fromJSON(const platform::json::Value& value);
};
