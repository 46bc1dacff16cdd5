/*
 * Runs a fixed-rule arena in which the player walks and climbs a two-floor lobby, carries a core
 * to a substation to restore power, and shoots a horde. The horde chases either the player or a
 * parked cab whose alarm is sounding. A caller advances the arena with step and acts through
 * triggerInteract and triggerFire, which read and change the same player, core, alarm and horde
 * fields. snapshot gives a read-only summary, and toJSON and fromJSON save and restore every
 * field. Inputs that are not finite are replaced and counters saturate, so odd restored or passed
 * values keep later steps bounded.
 */
#include "TallowickSimCore/SimSootmireArenaKernel.h"

#include "platform/json/Json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace json = platform::json;

namespace {

// Every step advances by a length in [0.001, 0.05] s, so one call moves the player at most 6.1 ×
// 0.05 = 0.305 units per unit of stick input.
constexpr float shortestStep = 0.001f;
constexpr float longestStep = 0.05f;

constexpr float carryingSpeed = 4.4f;
constexpr float walkingSpeed = 6.1f;
// The player's x and z are clamped to this rectangle after each move; y is set by the lobby floors
// instead.
constexpr float arenaMinimumX = -32.0f;
constexpr float arenaMaximumX = 28.0f;
constexpr float arenaMinimumZ = -86.0f;
constexpr float arenaMaximumZ = 4.0f;

// Lobby geometry relative to mercyLobbyPos: the stairs rise 3.8 over 4.2 units of depth, and 1.7 +
// 3.8 = 5.5 equals the upper floor's eye height, so the top of the stairs meets the upper floor
// without a jump.
constexpr float groundEyeHeight = 1.7f;
constexpr float lobbyHalfWidthX = 7.5f;
constexpr float lobbyHalfDepthZ = 6.5f;
constexpr float stairsStartZ = -1.5f;
constexpr float stairsSideX = 1.0f;
constexpr float stairsLength = 4.2f;
constexpr float stairsRise = 3.8f;
constexpr float stairsUpperShare = 0.55f;
constexpr float upperFloorStartZ = -4.2f;
constexpr float upperFloorEyeHeight = 5.5f;

// A carried core sits 1.15 units ahead of the player and 0.55 below eye height, never lower than
// 0.35.
constexpr float coreCarryReach = 1.15f;
constexpr float coreCarryDrop = 0.55f;
constexpr float coreCarryLowest = 0.35f;
// Starting from zero, full power is reached after 1 / 0.58 ≈ 1.72 s of steps.
constexpr float powerRisePerSecond = 0.58f;

constexpr float lobbySquall = 0.12f;

// A zombie moves at most 3.2 × 0.05 = 0.16 per step, which is less than the 1.35 stopping radius,
// so it cannot step past its target.
constexpr float zombieReachedTarget = 1.35f;
constexpr float zombieAlarmSpeed = 3.2f;
constexpr float zombieChaseSpeed = 2.35f;

// XZ reaches for picking the core up and for delivering it; a delivery earns 250 scrap.
constexpr float corePickupReach = 5.2f;
constexpr float substationReach = 6.0f;
constexpr std::int64_t deliveryScrap = 250;

constexpr float cabAlarmReach = 22.0f;
constexpr float cabAlarmSeconds = 14.0f;
constexpr float nearestTargetDistance = 0.1f;
constexpr float farthestTargetDistance = 45.0f;
constexpr float aimConeCosine = 0.82f;
constexpr float shotgunDamage = 120.0f;
constexpr float sidearmDamage = 55.0f;
// Scrap per kill, higher once the grid is ignited.
constexpr std::int64_t killScrapBeforeIgnition = 30;
constexpr std::int64_t killScrapAfterIgnition = 45;

// Counters of a decoded save state may start anywhere; they stop at the top instead of
// overflowing.
void addSaturating(std::int64_t& counter, std::int64_t amount)
{
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    // Every caller here passes a positive constant, for which this test cannot overflow: with the
    // counter 100 below the maximum and an amount of 250, the result stops at the maximum.
    counter = counter > largest - amount ? largest : counter + amount;
}

// A stick or heading value that is not finite would poison every later position.
float finiteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// Turning one way for long enough runs the sum off the end of the floats, and a heading that
// is not a number would carry the player and the horde out of the arena; such a sum is taken
// within one turn instead, which points the same way.
float turnedHeading(float yaw, float yawDelta)
{
    const float sum = yaw + yawDelta;
    if (std::isfinite(sum)) {
        return sum;
    }
    constexpr float fullTurn = 2.0f * std::numbers::pi_v<float>;
    // std::remainder maps each part into [-π, π], so the result lies within two turns of zero and
    // points the same way as the true sum.
    return std::remainder(finiteOrZero(yaw), fullTurn) + std::remainder(yawDelta, fullTurn);
}

} // namespace

// Works in a fixed order: clean the inputs, clamp dt, advance time and heading, move and clamp the
// player, then set floor and eye height. After that it moves the carried core, raises power, sets
// the squall, runs the alarm timer and moves the horde. The core is placed after the eye height is
// set, and the horde reads the alarm after its timer is updated; in another order, both would lag
// by one step.
void SimSootmireArenaKernel::step(float dt, float moveForward, float moveStrafe, float yawDelta)
{
    moveForward = finiteOrZero(moveForward);
    moveStrafe = finiteOrZero(moveStrafe);
    yawDelta = finiteOrZero(yawDelta);

    // Written so that a step that is not a number becomes the longest step.
    const float h = dt < longestStep ? std::max(dt, shortestStep) : longestStep;
    addSaturating(tick, 1);
    simTimeSec += h;
    playerYaw = turnedHeading(playerYaw, yawDelta);

    const float speed = carryingConEdCore ? carryingSpeed : walkingSpeed;
    const float sine = std::sin(playerYaw);
    const float cosine = std::cos(playerYaw);
    // Forward is (-sin, -cos) and strafe is (cos, -sin) in XZ. At yaw 0 with moveForward 1, h 0.05
    // and walking speed, z falls by 0.305 and x is unchanged.
    const float newX = playerPos.x + h * (speed * (moveStrafe * cosine - moveForward * sine));
    const float newZ = playerPos.z + h * (speed * (-(sine * moveStrafe) - moveForward * cosine));
    playerPos.x = std::max(std::min(newX, arenaMaximumX), arenaMinimumX);
    playerPos.z = std::max(std::min(newZ, arenaMaximumZ), arenaMinimumZ);

    const float dx = playerPos.x - mercyLobbyPos.x;
    const float dz = playerPos.z - mercyLobbyPos.z;
    // Inside the lobby's rectangle around mercyLobbyPos the player is on floor 1 or 2; outside it,
    // the player is on floor 0 at ground eye height.
    if (std::fabs(dx) <= lobbyHalfWidthX && std::fabs(dz) <= lobbyHalfDepthZ) {
        insideMercyLobby = true;
        if (dz < stairsStartZ && dx > stairsSideX) {
            // Stairs are tested before the upper floor. At dx = 2 and dz = -4.0, climb is 2.5 /
            // 4.2 ≈ 0.595, so y ≈ 3.96 and the floor is 2. Past dz = -5.7, climb is clamped to 1
            // and y is 5.5.
            const float climb = std::clamp((stairsStartZ - dz) / stairsLength, 0.0f, 1.0f);
            playerPos.y = climb * stairsRise + groundEyeHeight;
            mercyFloorIndex = climb > stairsUpperShare ? 2 : 1;
        } else if (dz < upperFloorStartZ) {
            playerPos.y = upperFloorEyeHeight;
            mercyFloorIndex = 2;
        } else {
            playerPos.y = groundEyeHeight;
            mercyFloorIndex = 1;
        }
    } else {
        insideMercyLobby = false;
        mercyFloorIndex = 0;
        playerPos.y = groundEyeHeight;
    }

    if (carryingConEdCore) {
        // Places the core ahead of the player along the forward direction, reusing the sine and
        // cosine of the new heading.
        corePos = SimSootmireVec3{
            playerPos.x - sine * coreCarryReach,
            std::max(playerPos.y - coreCarryDrop, coreCarryLowest),
            playerPos.z - cosine * coreCarryReach,
        };
    }

    if (powerGridIgnited) {
        powerRestored01 = std::min(powerRestored01 + h * powerRisePerSecond, 1.0f);
    }

    // Outside the lobby the squall swings between 0.38 and 0.90, with a period of 2π / 0.35 ≈ 18 s
    // of sim time.
    squallIntensity01 = insideMercyLobby
                            ? lobbySquall
                            : (std::sin(simTimeSec * 0.35f) * 0.5f + 0.5f) * 0.52f + 0.38f;

    bool alarmCounts = false;
    if (carAlarmActive) {
        // The timer never goes below zero. On the step it reaches zero the alarm switches off, and
        // that same step's horde already chases the player.
        carAlarmTimerSec = std::max(carAlarmTimerSec - h, 0.0f);
        if (carAlarmTimerSec == 0.0f) {
            carAlarmActive = false;
        } else {
            alarmCounts = true;
        }
    }

    const SimSootmireVec3 target = alarmCounts ? parkedCabPos : playerPos;
    const float zombieSpeed = alarmCounts ? zombieAlarmSpeed : zombieChaseSpeed;
    for (SimSootmireZombie& zombie : zombies) {
        if (!zombie.alive) {
            continue;
        }
        // Only XZ distance counts. A zombie already within 1.35 of its target stays put and keeps
        // its previous distractedByAlarm value.
        const float distance = zombie.pos.distanceXZ(target);
        if (distance <= zombieReachedTarget) {
            continue;
        }
        // Dividing by distance gives a unit direction; this is safe because distance exceeds 1.35
        // here.
        zombie.pos.x += h * (zombieSpeed * ((target.x - zombie.pos.x) / distance));
        zombie.pos.z += h * (zombieSpeed * ((target.z - zombie.pos.z) / distance));
        zombie.distractedByAlarm = alarmCounts;
    }
}

// Returns one of the interact constants. It delivers when carrying the core within 6.0 of the
// substation; otherwise it picks the core up when within 5.2 and the grid is not yet ignited.
int SimSootmireArenaKernel::triggerInteract()
{
    if (carryingConEdCore) {
        // Written as !(d <= reach) so that a distance that is not a number counts as out of reach.
        if (!(playerPos.distanceXZ(substationPos) <= substationReach)) {
            return interactNothing;
        }
        carryingConEdCore = false;
        powerGridIgnited = true;
        // The delivered core rests beside the substation, 0.65 further along z. step moves it only
        // while carrying is true, so it stays there.
        corePos = SimSootmireVec3{substationPos.x, 0.45f, substationPos.z + 0.65f};
        addSaturating(scrap, deliveryScrap);
        return interactDelivered;
    }
    // The core can be carried only once.
    if (powerGridIgnited) {
        return interactNothing;
    }
    if (!(playerPos.distanceXZ(corePos) <= corePickupReach)) {
        return interactNothing;
    }
    carryingConEdCore = true;
    return interactPickedUp;
}

// Fires one shot at the nearest alive zombie inside the aim cone and range, and reports no target,
// a hit or a kill.
int SimSootmireArenaKernel::triggerFire(bool isShotgun)
{
    // The alarm is set before targeting, so a shotgun shot near the cab restarts the 14 s timer
    // even when it hits nothing.
    if (isShotgun && playerPos.distanceXZ(parkedCabPos) <= cabAlarmReach) {
        carAlarmActive = true;
        carAlarmTimerSec = cabAlarmSeconds;
    }

    const float sine = std::sin(playerYaw);
    const float cosine = std::cos(playerYaw);
    SimSootmireZombie* candidate = nullptr;
    float bestDistance = farthestTargetDistance;
    for (SimSootmireZombie& zombie : zombies) {
        if (!zombie.alive) {
            continue;
        }
        const float distance = zombie.pos.distanceXZ(playerPos);
        // Dot product of the forward direction (-sin, -cos) with the unit vector to the zombie,
        // which is the cosine of its angle off the heading; for a zombie straight ahead it is 1.
        const float aim =
            (-sine * (zombie.pos.x - playerPos.x) - cosine * (zombie.pos.z - playerPos.z)) /
            distance;
        // bestDistance starts at 45 and shrinks with each candidate, so the nearest qualifying
        // zombie wins. A zombie within 0.1, whose aim may not be a number, is never chosen.
        if (nearestTargetDistance < distance && distance < bestDistance && aim > aimConeCosine) {
            candidate = &zombie;
            bestDistance = distance;
        }
    }
    if (!candidate) {
        return fireNoTarget;
    }

    // For a zombie at 100 hp, one shotgun shot leaves -20 and kills it, while sidearm shots leave
    // 45 and then -10.
    candidate->hp -= isShotgun ? shotgunDamage : sidearmDamage;
    if (candidate->hp > 0.0f) {
        return fireHit;
    }
    candidate->alive = false;
    // The kill reward depends on the grid state at the moment of the kill.
    addSaturating(scrap, powerGridIgnited ? killScrapAfterIgnition : killScrapBeforeIgnition);
    return fireKill;
}

// Leaves out simTimeSec, parkedCabPos, powerGridIgnited, carAlarmTimerSec and the individual
// zombies; the horde is reduced to a count of the alive ones.
SimSootmireSnapshot SimSootmireArenaKernel::snapshot() const
{
    return SimSootmireSnapshot{
        .tick = tick,
        .playerPos = playerPos,
        .playerYaw = playerYaw,
        .playerHP = playerHP,
        .scrap = scrap,
        .carryingConEdCore = carryingConEdCore,
        .powerRestored01 = powerRestored01,
        .insideMercyLobby = insideMercyLobby,
        .mercyFloorIndex = mercyFloorIndex,
        .squallIntensity01 = squallIntensity01,
        .carAlarmActive = carAlarmActive,
        .aliveZombies = std::count_if(zombies.begin(), zombies.end(),
                                      [](const SimSootmireZombie& zombie) { return zombie.alive; }),
        .corePos = corePos,
        .substationPos = substationPos,
        .mercyLobbyPos = mercyLobbyPos,
    };
}

// Writes every field. Floats go through json::number, while integers and booleans are stored
// directly, and the horde keeps its order.
json::Value SimSootmireArenaKernel::toJSON() const
{
    json::Value object = json::Value::object();
    object["tick"] = tick;
    object["simTimeSec"] = json::number(simTimeSec);
    object["playerPos"] = playerPos.toJSON();
    object["playerYaw"] = json::number(playerYaw);
    object["playerHP"] = json::number(playerHP);
    object["scrap"] = scrap;
    object["corePos"] = corePos.toJSON();
    object["substationPos"] = substationPos.toJSON();
    object["mercyLobbyPos"] = mercyLobbyPos.toJSON();
    object["parkedCabPos"] = parkedCabPos.toJSON();
    object["carryingConEdCore"] = carryingConEdCore;
    object["powerGridIgnited"] = powerGridIgnited;
    object["powerRestored01"] = json::number(powerRestored01);
    object["insideMercyLobby"] = insideMercyLobby;
    object["mercyFloorIndex"] = mercyFloorIndex;
    object["squallIntensity01"] = json::number(squallIntensity01);
    object["carAlarmActive"] = carAlarmActive;
    object["carAlarmTimerSec"] = json::number(carAlarmTimerSec);
    json::Value horde = json::Value::array();
    for (const SimSootmireZombie& zombie : zombies) {
        horde.push_back(zombie.toJSON());
    }
    object["zombies"] = std::move(horde);
    return object;
}

// Every key is required, so a missing or mistyped field throws from the json require helpers
// before any kernel is returned.
SimSootmireArenaKernel SimSootmireArenaKernel::fromJSON(const json::Value& value)
{
    const auto vectorAt = [&](std::string_view key) {
        return SimSootmireVec3::fromJSON(json::requireObject(value, key));
    };
    SimSootmireArenaKernel kernel;
    kernel.tick = json::require<std::int64_t>(value, "tick");
    kernel.simTimeSec = json::require<float>(value, "simTimeSec");
    kernel.playerPos = vectorAt("playerPos");
    kernel.playerYaw = json::require<float>(value, "playerYaw");
    kernel.playerHP = json::require<float>(value, "playerHP");
    kernel.scrap = json::require<std::int64_t>(value, "scrap");
    kernel.corePos = vectorAt("corePos");
    kernel.substationPos = vectorAt("substationPos");
    kernel.mercyLobbyPos = vectorAt("mercyLobbyPos");
    kernel.parkedCabPos = vectorAt("parkedCabPos");
    kernel.carryingConEdCore = json::require<bool>(value, "carryingConEdCore");
    kernel.powerGridIgnited = json::require<bool>(value, "powerGridIgnited");
    kernel.powerRestored01 = json::require<float>(value, "powerRestored01");
    kernel.insideMercyLobby = json::require<bool>(value, "insideMercyLobby");
    kernel.mercyFloorIndex = json::require<std::int64_t>(value, "mercyFloorIndex");
    kernel.squallIntensity01 = json::require<float>(value, "squallIntensity01");
    kernel.carAlarmActive = json::require<bool>(value, "carAlarmActive");
    kernel.carAlarmTimerSec = json::require<float>(value, "carAlarmTimerSec");
    // Replaces whatever horde the default-constructed kernel holds with the saved one.
    kernel.zombies.clear();
    for (const json::Value& zombie : json::requireArray(value, "zombies")) {
        kernel.zombies.push_back(SimSootmireZombie::fromJSON(zombie));
    }
    return kernel;
}
