/*
 * Runs the arena kernel tick by tick and checks its public state: the starting snapshot,
 * step-length clamping, carrying and delivering the core, arena and lobby geometry, the squall
 * wave, the car-alarm lure, zombie chase and targeting, scrap payouts, and save-state round trips.
 * Tests set the kernel's fields directly to build a scene, then call step, triggerInteract or
 * triggerFire. stepMany repeats step at the 0.05 s tick with optional movement and no turning, and
 * arenaWith swaps in a custom horde. Distances are measured on the XZ plane, and yaw 0 faces −Z.
 */
#include "TallowickSimCore/SimSootmireArenaKernel.h"

#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace json = platform::json;

namespace {

// Equal to the upper clamp on step length, so each step here advances time by exactly this amount.
constexpr float tickLength = 0.05f;

void stepMany(SimSootmireArenaKernel& kernel, int count, float moveForward = 0.0f,
              float moveStrafe = 0.0f)
{
    for (int index = 0; index < count; ++index) {
        kernel.step(tickLength, moveForward, moveStrafe, 0.0f);
    }
}

// A kernel with the given horde only, the player at (x, ground, z) facing −Z.
SimSootmireArenaKernel arenaWith(std::vector<SimSootmireZombie> zombies, float x = 0.0f,
                                 float z = -14.0f)
{
    // Begins from the default scene so that only the horde and the player's position differ; y 1.7
    // matches the player's starting height.
    SimSootmireArenaKernel kernel;
    kernel.zombies = std::move(zombies);
    kernel.playerPos = SimSootmireVec3{x, 1.7f, z};
    return kernel;
}

TEST(SimSootmireArenaKernel, InitialSnapshot)
{
    const SimSootmireSnapshot snapshot = SimSootmireArenaKernel().snapshot();
    // Default scene: five zombies, 50 scrap, squall at 0.35, and fixed spots for the core,
    // substation and lobby that later tests walk to.
    EXPECT_EQ(snapshot.tick, 0);
    EXPECT_EQ(snapshot.playerPos, (SimSootmireVec3{0.0f, 1.7f, -14.0f}));
    EXPECT_EQ(snapshot.playerYaw, 0.0f);
    EXPECT_EQ(snapshot.playerHP, 100.0f);
    EXPECT_EQ(snapshot.scrap, 50);
    EXPECT_FALSE(snapshot.carryingConEdCore);
    EXPECT_EQ(snapshot.powerRestored01, 0.0f);
    EXPECT_FALSE(snapshot.insideMercyLobby);
    EXPECT_EQ(snapshot.mercyFloorIndex, 0);
    EXPECT_EQ(snapshot.squallIntensity01, 0.35f);
    EXPECT_FALSE(snapshot.carAlarmActive);
    EXPECT_EQ(snapshot.aliveZombies, 5);
    EXPECT_EQ(snapshot.corePos, (SimSootmireVec3{0.0f, 0.0f, -24.0f}));
    EXPECT_EQ(snapshot.substationPos, (SimSootmireVec3{8.5f, 0.0f, -48.0f}));
    EXPECT_EQ(snapshot.mercyLobbyPos, (SimSootmireVec3{-18.0f, 0.0f, -68.0f}));
}

TEST(SimSootmireArenaKernel, StepLengthIsClamped)
{
    struct Case {
        float dt;
        float advance;
    };
    // Step lengths are clamped to [0.001, 0.05] s. Zero and negative values take the lower bound,
    // NaN and infinity take the upper, and the tick always advances by one.
    const std::vector<Case> cases{
        {0.0f, 0.001f},
        {-1.0f, 0.001f},
        {0.0005f, 0.001f},
        {0.02f, 0.02f},
        {0.05f, 0.05f},
        {0.2f, 0.05f},
        {std::numeric_limits<float>::quiet_NaN(), 0.05f},
        {std::numeric_limits<float>::infinity(), 0.05f},
    };
    for (const Case& testCase : cases) {
        SimSootmireArenaKernel kernel;
        kernel.step(testCase.dt, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(kernel.simTimeSec, testCase.advance) << testCase.dt;
        EXPECT_EQ(kernel.tick, 1);
    }
}

TEST(SimSootmireArenaKernel, WalkToTheCorePickItUpAndCarryItAhead)
{
    SimSootmireArenaKernel kernel;
    // Twenty forward steps cover 6.1 m, so walking speed is 6.1 m/s; the player ends 3.9 m from
    // the core at z = −24, within pick-up reach.
    stepMany(kernel, 20, 1.0f);
    EXPECT_NEAR(kernel.playerPos.z, -20.1f, 1e-4f);
    EXPECT_EQ(kernel.playerPos.x, 0.0f);
    EXPECT_EQ(kernel.triggerInteract(), SimSootmireArenaKernel::interactPickedUp);
    // Picking up does not move the core; it starts following the player only on the next step.
    EXPECT_EQ(kernel.corePos, (SimSootmireVec3{0.0f, 0.0f, -24.0f}));

    stepMany(kernel, 1);
    EXPECT_TRUE(kernel.snapshot().carryingConEdCore);
    // While carried, the core sits 1.15 m ahead toward −Z and 0.55 m below the player's height.
    EXPECT_FLOAT_EQ(kernel.corePos.z, kernel.playerPos.z - 1.15f);
    EXPECT_EQ(kernel.corePos.y, 1.7f - 0.55f);
    EXPECT_NEAR(kernel.corePos.y, 1.15f, 1e-6f);

    // Carrying slows the player to 4.4 m/s.
    const float before = kernel.playerPos.z;
    stepMany(kernel, 1, 1.0f);
    EXPECT_NEAR(before - kernel.playerPos.z, 4.4f * tickLength, 1e-5f);
}

TEST(SimSootmireArenaKernel, InteractionsOutOfReachDoNothing)
{
    SimSootmireArenaKernel kernel;
    // Reach lies between 5 m and 5.3 m: the core is 5.3 m away at z = −18.7 and 5 m away at z =
    // −19.
    EXPECT_EQ(kernel.triggerInteract(), SimSootmireArenaKernel::interactNothing); // 10 m away
    kernel.playerPos.z = -18.7f;
    EXPECT_EQ(kernel.triggerInteract(), SimSootmireArenaKernel::interactNothing);
    kernel.playerPos.z = -19.0f;
    EXPECT_EQ(kernel.triggerInteract(), SimSootmireArenaKernel::interactPickedUp);
    // While the core is held, interact looks for the substation at (8.5, −48), which is out of
    // reach here, so nothing happens and the core stays carried.
    EXPECT_EQ(kernel.triggerInteract(), SimSootmireArenaKernel::interactNothing); // far from 8.5
    EXPECT_TRUE(kernel.carryingConEdCore);
}

TEST(SimSootmireArenaKernel, DeliveringTheCoreIgnitesTheGridOnce)
{
    SimSootmireArenaKernel kernel;
    kernel.playerPos = SimSootmireVec3{0.0f, 1.7f, -22.0f};
    ASSERT_EQ(kernel.triggerInteract(), SimSootmireArenaKernel::interactPickedUp);
    // Six metres east of the substation still counts as in reach for delivery.
    kernel.playerPos = SimSootmireVec3{8.5f + 6.0f, 1.7f, -48.0f};
    EXPECT_EQ(kernel.triggerInteract(), SimSootmireArenaKernel::interactDelivered);
    EXPECT_FALSE(kernel.carryingConEdCore);
    EXPECT_TRUE(kernel.powerGridIgnited);
    // Delivery places the core 0.45 m up and 0.65 m toward +Z from the substation, and pays 250
    // scrap on top of the starting 50.
    EXPECT_EQ(kernel.corePos, (SimSootmireVec3{8.5f, 0.45f, -48.0f + 0.65f}));
    EXPECT_NEAR(kernel.corePos.z, -47.35f, 1e-5f);
    EXPECT_EQ(kernel.scrap, 300);

    // After delivery, nothing can be interacted with at the placed core, the substation or the
    // core's old spot.
    for (const SimSootmireVec3 spot :
         {kernel.corePos, kernel.substationPos, SimSootmireVec3{0.0f, 0.0f, -24.0f}}) {
        kernel.playerPos = SimSootmireVec3{spot.x, 1.7f, spot.z};
        EXPECT_EQ(kernel.triggerInteract(), SimSootmireArenaKernel::interactNothing);
    }

    // The grid comes up at 0.58 per second and stays at 1.
    stepMany(kernel, 1);
    EXPECT_FLOAT_EQ(kernel.powerRestored01, 0.58f * tickLength);
    // Power rises by 0.58 × 0.05 = 0.029 per tick; 41 ticks would reach 1.189, so the value is
    // clamped at 1.
    stepMany(kernel, 40);
    EXPECT_EQ(kernel.powerRestored01, 1.0f);
    EXPECT_EQ(kernel.corePos, (SimSootmireVec3{8.5f, 0.45f, -48.0f + 0.65f}));
}

TEST(SimSootmireArenaKernel, ThePlayerStaysInsideTheArena)
{
    struct Case {
        float forward, strafe, yawDelta;
    };
    // Each walk runs 1000 ticks, far longer than needed to cross the arena, so the player must end
    // pinned to a bound of x ∈ [−32, 28] or z ∈ [−86, 4]; the last case first turns 0.7 rad to
    // walk diagonally.
    const std::vector<Case> walks{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {3, 2, 0.7f}};
    for (const Case& walk : walks) {
        SimSootmireArenaKernel kernel;
        kernel.zombies.clear();
        kernel.step(tickLength, 0.0f, 0.0f, walk.yawDelta);
        for (int index = 0; index < 1000; ++index) {
            kernel.step(tickLength, walk.forward, walk.strafe, 0.0f);
            ASSERT_GE(kernel.playerPos.x, -32.0f);
            ASSERT_LE(kernel.playerPos.x, 28.0f);
            ASSERT_GE(kernel.playerPos.z, -86.0f);
            ASSERT_LE(kernel.playerPos.z, 4.0f);
        }
        // At least one coordinate must lie exactly on a bound, showing that position is clamped
        // there.
        EXPECT_TRUE(kernel.playerPos.x == -32.0f || kernel.playerPos.x == 28.0f ||
                    kernel.playerPos.z == -86.0f || kernel.playerPos.z == 4.0f);
    }
}

TEST(SimSootmireArenaKernel, NonFiniteInputCountsAsNoInput)
{
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SimSootmireArenaKernel kernel;
        // NaN or infinite movement and yaw leave the player unmoved and the facing unchanged, and
        // every zombie position stays finite.
        kernel.step(tickLength, bad, bad, bad);
        EXPECT_EQ(kernel.playerPos, (SimSootmireVec3{0.0f, 1.7f, -14.0f}));
        EXPECT_EQ(kernel.playerYaw, 0.0f);
        for (const SimSootmireZombie& zombie : kernel.zombies) {
            EXPECT_TRUE(std::isfinite(zombie.pos.x) && std::isfinite(zombie.pos.z));
        }
    }
}

TEST(SimSootmireArenaKernel, LobbyFloorsAndStairs)
{
    struct Case {
        float dx, dz;
        bool inside;
        float height;
        std::int64_t floor;
    };
    // Offsets are from the lobby centre (−18, −68); inside means |dx| ≤ 7.5 and |dz| ≤ 6.5. Height
    // 1.7 is floor 1 and 5.5 is floor 2. The cases at dx 2, dz −3.6 and −4.0 lie between them: 3.6
    // counts as floor 1, and 1.7 + 0.595238 × 3.8 as floor 2. Outside the lobby the floor index is
    // 0.
    const std::vector<Case> cases{
        {2.0f, -3.6f, true, 3.6f, 1}, {2.0f, -4.0f, true, 0.595238f * 3.8f + 1.7f, 2},
        {0.0f, -5.0f, true, 5.5f, 2}, {0.0f, -3.0f, true, 1.7f, 1},
        {7.5f, 6.5f, true, 1.7f, 1},  {2.0f, -6.5f, true, 5.5f, 2},
        {7.6f, 0.0f, false, 1.7f, 0}, {0.0f, -6.6f, false, 1.7f, 0},
    };
    for (const Case& testCase : cases) {
        SimSootmireArenaKernel kernel;
        kernel.playerPos = SimSootmireVec3{-18.0f + testCase.dx, 0.0f, -68.0f + testCase.dz};
        // One step sets height, lobby flag and floor from the x, z position, replacing the y of 0
        // set above.
        kernel.step(tickLength, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(kernel.insideMercyLobby, testCase.inside) << testCase.dx << "," << testCase.dz;
        EXPECT_NEAR(kernel.playerPos.y, testCase.height, 1e-4f)
            << testCase.dx << "," << testCase.dz;
        EXPECT_EQ(kernel.mercyFloorIndex, testCase.floor) << testCase.dx << "," << testCase.dz;
    }
}

TEST(SimSootmireArenaKernel, SquallIsCalmInsideTheLobbyAndAWaveOutside)
{
    SimSootmireArenaKernel inside;
    inside.zombies.clear();
    inside.playerPos = SimSootmireVec3{-18.0f, 1.7f, -68.0f};
    SimSootmireArenaKernel outside;
    outside.zombies.clear();
    float lowest = 1.0f;
    float highest = 0.0f;
    // 800 ticks span 40 s. Outside the lobby the intensity stays within [0.38, 0.90] and comes
    // close to both ends; inside it holds at 0.12.
    for (int index = 0; index < 800; ++index) {
        inside.step(tickLength, 0.0f, 0.0f, 0.0f);
        outside.step(tickLength, 0.0f, 0.0f, 0.0f);
        EXPECT_EQ(inside.squallIntensity01, 0.12f);
        lowest = std::min(lowest, outside.squallIntensity01);
        highest = std::max(highest, outside.squallIntensity01);
    }
    EXPECT_GE(lowest, 0.38f - 1e-6f);
    EXPECT_LE(highest, 0.90f + 1e-6f);
    EXPECT_LT(lowest, 0.40f);
    EXPECT_GT(highest, 0.88f);
}

TEST(SimSootmireArenaKernel, ShotgunNearTheCabLuresTheHordeForFourteenSeconds)
{
    SimSootmireArenaKernel kernel;
    kernel.parkedCabPos = SimSootmireVec3{0.0f, 0.0f, -34.0f};
    // Exactly 22 m from the cab, the edge of the alarm range; 22.01 m is already too far.
    kernel.playerPos = SimSootmireVec3{0.0f, 1.7f, -34.0f + 22.0f};
    kernel.playerYaw = static_cast<float>(M_PI); // facing +Z, away from every zombie
    // The sidearm never starts the alarm; the shotgun starts it for 14 s even when it finds no
    // target.
    EXPECT_EQ(kernel.triggerFire(false), SimSootmireArenaKernel::fireNoTarget);
    EXPECT_FALSE(kernel.carAlarmActive);
    EXPECT_EQ(kernel.triggerFire(true), SimSootmireArenaKernel::fireNoTarget);
    EXPECT_TRUE(kernel.carAlarmActive);
    EXPECT_EQ(kernel.carAlarmTimerSec, 14.0f);

    SimSootmireArenaKernel tooFar = kernel;
    tooFar.carAlarmActive = false;
    tooFar.playerPos.z += 0.01f;
    tooFar.triggerFire(true);
    EXPECT_FALSE(tooFar.carAlarmActive);

    const SimSootmireVec3 start = kernel.zombies[0].pos;
    stepMany(kernel, 1);
    // Lured zombies walk toward the cab at 3.2 m/s and are marked as distracted.
    EXPECT_NEAR(kernel.zombies[0].pos.distanceXZ(start), 3.2f * tickLength, 1e-5f);
    EXPECT_LT(kernel.zombies[0].pos.distanceXZ(kernel.parkedCabPos),
              start.distanceXZ(kernel.parkedCabPos));
    EXPECT_TRUE(kernel.zombies[0].distractedByAlarm);

    // After 13.5 s in all every zombie waits within reach of the cab.
    stepMany(kernel, 269);
    ASSERT_TRUE(kernel.carAlarmActive);
    for (const SimSootmireZombie& zombie : kernel.zombies) {
        EXPECT_LE(zombie.pos.distanceXZ(kernel.parkedCabPos), 1.35f) << zombie.id;
    }

    // The alarm ends with the tick that uses up its 14 s; that tick already chases the player.
    stepMany(kernel, 10);
    EXPECT_FALSE(kernel.carAlarmActive);
    EXPECT_EQ(kernel.carAlarmTimerSec, 0.0f);
    const SimSootmireVec3 waiting = kernel.zombies[0].pos;
    stepMany(kernel, 1);
    // Zombies are back to chasing at 2.35 m/s, with the distraction flag cleared.
    EXPECT_NEAR(kernel.zombies[0].pos.distanceXZ(waiting), 2.35f * tickLength, 1e-5f);
    EXPECT_FALSE(kernel.zombies[0].distractedByAlarm);
}

TEST(SimSootmireArenaKernel, ZombiesChaseThePlayerAndStopWithinReach)
{
    SimSootmireArenaKernel kernel = arenaWith({SimSootmireZombie(1, {0.0f, 0.0f, -20.0f}, 100.0f),
                                               SimSootmireZombie(2, {1.0f, 0.0f, -14.0f}, 100.0f)});
    stepMany(kernel, 1);
    EXPECT_NEAR(kernel.zombies[0].pos.z, -20.0f + 2.35f * tickLength, 1e-5f);
    EXPECT_EQ(kernel.zombies[0].pos.y, 0.0f);
    EXPECT_EQ(kernel.zombies[1].pos, (SimSootmireVec3{1.0f, 0.0f, -14.0f}));
    stepMany(kernel, 100);
    EXPECT_LE(kernel.zombies[0].pos.distanceXZ(kernel.playerPos), 1.35f);
    EXPECT_EQ(kernel.playerHP, 100.0f);
}

TEST(SimSootmireArenaKernel, ZombieThreeTakesTwoShotgunHitsOrThreeSidearmHits)
{
    struct Case {
        bool isShotgun;
        std::vector<int> results;
    };
    const std::vector<Case> cases{
        {true, {SimSootmireArenaKernel::fireHit, SimSootmireArenaKernel::fireKill}},
        {false,
         {SimSootmireArenaKernel::fireHit, SimSootmireArenaKernel::fireHit,
          SimSootmireArenaKernel::fireKill}},
    };
    for (const Case& testCase : cases) {
        SimSootmireArenaKernel kernel;
        // From this spot, zombie index 2 is the target of every shot; its kill pays 30 scrap on
        // top of 50.
        kernel.playerPos = SimSootmireVec3{-2.5f, 1.7f, -45.0f};
        for (const int expected : testCase.results) {
            EXPECT_EQ(kernel.triggerFire(testCase.isShotgun), expected);
        }
        EXPECT_FALSE(kernel.zombies[2].alive);
        EXPECT_EQ(kernel.snapshot().aliveZombies, 4);
        EXPECT_EQ(kernel.scrap, 80);
    }
    SimSootmireArenaKernel kernel;
    kernel.playerPos = SimSootmireVec3{-2.5f, 1.7f, -45.0f};
    kernel.triggerFire(true);
    // One shotgun blast leaves zombie index 2 with 20 hp.
    EXPECT_EQ(kernel.zombies[2].hp, 20.0f);
}

TEST(SimSootmireArenaKernel, KillsPayMoreOnceTheGridIsIgnited)
{
    for (const auto& [ignited, scrap] :
         std::vector<std::pair<bool, std::int64_t>>{{false, 80}, {true, 95}}) {
        SimSootmireArenaKernel kernel =
            arenaWith({SimSootmireZombie(9, {0.0f, 0.0f, -20.0f}, 10.0f)});
        kernel.powerGridIgnited = ignited;
        EXPECT_EQ(kernel.triggerFire(false), SimSootmireArenaKernel::fireKill);
        EXPECT_EQ(kernel.scrap, scrap);
        EXPECT_EQ(kernel.triggerFire(false), SimSootmireArenaKernel::fireNoTarget);
    }
}

TEST(SimSootmireArenaKernel, TargetChoice)
{
    struct Case {
        const char* name;
        std::vector<SimSootmireZombie> zombies;
        int expected;
        std::int64_t hitID;
    };
    // A sidearm hit removes 55 hp (100 → 45). With the player at (0, −14) facing −Z, a target must
    // be past a short minimum range, ahead, closer than 45 m (exactly 45 m misses), and inside a
    // cone that admits a 3 m sideways offset at 5 m ahead but not 5 m. The nearest target wins,
    // ties go to the first in the list, and dead zombies are skipped.
    const std::vector<Case> cases{
        {"too close to aim at", {SimSootmireZombie(1, {0.0f, 0.0f, -14.05f}, 100.0f)}, 0, 0},
        {"exactly behind", {SimSootmireZombie(1, {0.0f, 0.0f, -9.0f}, 100.0f)}, 0, 0},
        {"beyond 45 m", {SimSootmireZombie(1, {0.0f, 0.0f, -59.0f}, 100.0f)}, 0, 0},
        {"outside the cone", {SimSootmireZombie(1, {5.0f, 0.0f, -19.0f}, 100.0f)}, 0, 0},
        {"inside the cone", {SimSootmireZombie(1, {3.0f, 0.0f, -19.0f}, 100.0f)}, 1, 1},
        {"nearest wins",
         {SimSootmireZombie(1, {0.0f, 0.0f, -30.0f}, 100.0f),
          SimSootmireZombie(2, {0.0f, 0.0f, -20.0f}, 100.0f)},
         1,
         2},
        {"first of equally near ones wins",
         {SimSootmireZombie(1, {1.0f, 0.0f, -24.0f}, 100.0f),
          SimSootmireZombie(2, {-1.0f, 0.0f, -24.0f}, 100.0f)},
         1,
         1},
        {"dead zombies are skipped",
         {SimSootmireZombie(1, {0.0f, 0.0f, -20.0f}, 100.0f),
          SimSootmireZombie(2, {0.0f, 0.0f, -25.0f}, 100.0f)},
         1,
         2},
    };
    for (const Case& testCase : cases) {
        SimSootmireArenaKernel kernel = arenaWith(testCase.zombies);
        if (std::string_view(testCase.name) == "dead zombies are skipped") {
            kernel.zombies[0].alive = false;
        }
        EXPECT_EQ(kernel.triggerFire(false), testCase.expected) << testCase.name;
        for (const SimSootmireZombie& zombie : kernel.zombies) {
            const float expectedHP = zombie.id == testCase.hitID ? 45.0f : 100.0f;
            EXPECT_EQ(zombie.hp, expectedHP) << testCase.name << " " << zombie.id;
        }
    }
}

TEST(SimSootmireArenaKernel, SaveStateRoundTripAndCountersAtTheTop)
{
    SimSootmireArenaKernel kernel;
    stepMany(kernel, 30, 1.0f, 0.3f);
    kernel.triggerInteract();
    kernel.triggerFire(true);
    stepMany(kernel, 7);
    const json::Value saved = json::decode(json::encodeCompact(kernel.toJSON()));
    SimSootmireArenaKernel restored = SimSootmireArenaKernel::fromJSON(saved);
    // Equal JSON right after loading, and again after 50 identical steps, shows the restored
    // kernel behaves the same as the original.
    EXPECT_EQ(restored.toJSON(), kernel.toJSON());
    stepMany(kernel, 50, -1.0f);
    stepMany(restored, 50, -1.0f);
    EXPECT_EQ(restored.toJSON(), kernel.toJSON());
    const SimSootmireSnapshot snapshot = kernel.snapshot();
    EXPECT_EQ(SimSootmireSnapshot::fromJSON(snapshot.toJSON()).toJSON(), snapshot.toJSON());

    json::Value broken = saved;
    // Removing one required zombie field must make the whole load throw.
    broken["zombies"][0].erase("alive");
    EXPECT_THROW(SimSootmireArenaKernel::fromJSON(broken), json::DecodingError);

    // A restored save state may carry counters at their limit.
    SimSootmireArenaKernel atTheTop = arenaWith({SimSootmireZombie(1, {0.0f, 0.0f, -20.0f}, 1.0f)});
    // Tick and scrap stop at the int64 maximum: the step leaves tick at its maximum, and a
    // 30-scrap kill from max − 10 ends at the maximum.
    atTheTop.tick = std::numeric_limits<std::int64_t>::max();
    atTheTop.scrap = std::numeric_limits<std::int64_t>::max() - 10;
    atTheTop.step(tickLength, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(atTheTop.tick, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(atTheTop.triggerFire(false), SimSootmireArenaKernel::fireKill);
    EXPECT_EQ(atTheTop.scrap, std::numeric_limits<std::int64_t>::max());
}

} // namespace
