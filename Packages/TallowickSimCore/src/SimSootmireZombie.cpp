/*
 * One horde member with id, position, health and two flags, together with its JSON form. The JSON
 * form writes and requires the same five keys.
 */
#include "TallowickSimCore/SimSootmireZombie.h"

#include "platform/json/Json.h"

namespace json = platform::json;

// A new zombie starts alive and not distracted, and hp is stored as given.
SimSootmireZombie::SimSootmireZombie(std::int64_t id, SimSootmireVec3 pos, float hp)
    : id(id)
    , pos(pos)
    , hp(hp)
    , alive(true)
    , distractedByAlarm(false)
{
}

json::Value SimSootmireZombie::toJSON() const
{
    json::Value object = json::Value::object();
    object["id"] = id;
    object["pos"] = pos.toJSON();
    object["hp"] = json::number(hp);
    object["alive"] = alive;
    object["distractedByAlarm"] = distractedByAlarm;
    return object;
}

// All five keys are required, so a dead zombie is restored with alive false and whatever hp it was
// saved with.
SimSootmireZombie SimSootmireZombie::fromJSON(const json::Value& value)
{
    SimSootmireZombie zombie;
    zombie.id = json::require<std::int64_t>(value, "id");
    zombie.pos = SimSootmireVec3::fromJSON(json::requireObject(value, "pos"));
    zombie.hp = json::require<float>(value, "hp");
    zombie.alive = json::require<bool>(value, "alive");
    zombie.distractedByAlarm = json::require<bool>(value, "distractedByAlarm");
    return zombie;
}
