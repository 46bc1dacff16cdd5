/*
 * Converts the read-only arena summary to and from a JSON object of fifteen keys, four of them
 * nested vectors. Decoding requires every key that encoding writes, so toJSON output is accepted
 * back, while a missing or mistyped key throws.
 */
#include "TallowickSimCore/SimSootmireSnapshot.h"

#include "platform/json/Json.h"

namespace json = platform::json;

// Floats are wrapped in json::number, while integers and booleans are written as they are. Fields
// shared with the kernel use the same key names as the kernel's save format.
json::Value SimSootmireSnapshot::toJSON() const
{
    json::Value object = json::Value::object();
    object["tick"] = tick;
    object["playerPos"] = playerPos.toJSON();
    object["playerYaw"] = json::number(playerYaw);
    object["playerHP"] = json::number(playerHP);
    object["scrap"] = scrap;
    object["carryingConEdCore"] = carryingConEdCore;
    object["powerRestored01"] = json::number(powerRestored01);
    object["insideMercyLobby"] = insideMercyLobby;
    object["mercyFloorIndex"] = mercyFloorIndex;
    object["squallIntensity01"] = json::number(squallIntensity01);
    object["carAlarmActive"] = carAlarmActive;
    object["aliveZombies"] = aliveZombies;
    object["corePos"] = corePos.toJSON();
    object["substationPos"] = substationPos.toJSON();
    object["mercyLobbyPos"] = mercyLobbyPos.toJSON();
    return object;
}

// aliveZombies comes back as a plain stored count and is not checked against anything. Each vector
// is decoded by SimSootmireVec3::fromJSON from its own nested object.
SimSootmireSnapshot SimSootmireSnapshot::fromJSON(const json::Value& value)
{
    SimSootmireSnapshot snapshot;
    snapshot.tick = json::require<std::int64_t>(value, "tick");
    snapshot.playerPos = SimSootmireVec3::fromJSON(json::requireObject(value, "playerPos"));
    snapshot.playerYaw = json::require<float>(value, "playerYaw");
    snapshot.playerHP = json::require<float>(value, "playerHP");
    snapshot.scrap = json::require<std::int64_t>(value, "scrap");
    snapshot.carryingConEdCore = json::require<bool>(value, "carryingConEdCore");
    snapshot.powerRestored01 = json::require<float>(value, "powerRestored01");
    snapshot.insideMercyLobby = json::require<bool>(value, "insideMercyLobby");
    snapshot.mercyFloorIndex = json::require<std::int64_t>(value, "mercyFloorIndex");
    snapshot.squallIntensity01 = json::require<float>(value, "squallIntensity01");
    snapshot.carAlarmActive = json::require<bool>(value, "carAlarmActive");
    snapshot.aliveZombies = json::require<std::int64_t>(value, "aliveZombies");
    snapshot.corePos = SimSootmireVec3::fromJSON(json::requireObject(value, "corePos"));
    snapshot.substationPos = SimSootmireVec3::fromJSON(json::requireObject(value, "substationPos"));
    snapshot.mercyLobbyPos = SimSootmireVec3::fromJSON(json::requireObject(value, "mercyLobbyPos"));
    return snapshot;
}
