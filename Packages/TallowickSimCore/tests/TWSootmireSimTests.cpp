/*
 * Runs the C host's scenarios under GoogleTest and checks the 20-float snapshots they return, read
 * through the tw_sootmire_sim_slot_* indices. The scenarios cover a fresh arena's full snapshot,
 * null handles and buffers, carrying and delivering the core, the fire call's isShotgun argument,
 * and the independence of two handles. The last test opens the shared library with dlopen and
 * checks that the six C functions resolve while two C++ symbols do not.
 */
#include "TWSootmireSimCHost.h"

#include "TallowickSimCore/TWSootmireSim.h"

#include <gtest/gtest.h>

#include <array>
#include <dlfcn.h>
#include <vector>

namespace {

using Snapshot = std::array<float, 20>;

TEST(TWSootmireSim, FreshArenaSnapshot)
{
    Snapshot snapshot{};
    EXPECT_EQ(cHostFreshSnapshot(snapshot.data()), 20);
    // The whole snapshot is compared exactly, so any change to a fresh arena's starting state or
    // to the slot order breaks this test.
    const Snapshot expected{0.0f,   0.0f,   1.7f, -14.0f, 0.0f,  0.0f, 0.0f, -24.0f, 8.5f, -48.0f,
                            -18.0f, -68.0f, 0.0f, 0.35f,  50.0f, 0.0f, 0.0f, 0.0f,   0.0f, 5.0f};
    EXPECT_EQ(snapshot, expected);
}

TEST(TWSootmireSim, NullHandlesAndBuffersAreTolerated)
{
    Snapshot untouched{};
    EXPECT_EQ(cHostNullCalls(untouched.data()), 0);
    // Every marker must still be in place, so no call wrote to the buffer.
    for (const float value : untouched) {
        EXPECT_EQ(value, -123.0f);
    }
}

TEST(TWSootmireSim, CarryingAndDeliveringTheCoreShowInTheSnapshot)
{
    Snapshot afterPickUp{};
    Snapshot afterDelivery{};
    Snapshot oneStepLater{};
    Snapshot muchLater{};
    // 12 decodes as a pick-up result of 1 and a delivery result of 2.
    EXPECT_EQ(cHostCarryAndDeliver(afterPickUp.data(), afterDelivery.data(), oneStepLater.data(),
                                   muchLater.data()),
              12);
    EXPECT_EQ(afterPickUp[tw_sootmire_sim_slot_carrying_core], 1.0f);
    EXPECT_EQ(afterPickUp[tw_sootmire_sim_slot_scrap], 50.0f);
    // 21 ticks are the 20 walking steps plus the one step after pick-up.
    EXPECT_EQ(afterPickUp[tw_sootmire_sim_slot_tick], 21.0f);
    EXPECT_NEAR(afterPickUp[tw_sootmire_sim_slot_core_y], 1.15f, 1e-6f);

    EXPECT_EQ(afterDelivery[tw_sootmire_sim_slot_carrying_core], 0.0f);
    EXPECT_EQ(afterDelivery[tw_sootmire_sim_slot_scrap], 300.0f);
    // Power restored is still 0 right after delivery and only starts rising on the next step.
    EXPECT_EQ(afterDelivery[tw_sootmire_sim_slot_power_restored_01], 0.0f);
    EXPECT_EQ(afterDelivery[tw_sootmire_sim_slot_core_x], 8.5f);
    EXPECT_EQ(afterDelivery[tw_sootmire_sim_slot_core_y], 0.45f);
    // The first rise is 0.58 × 0.05 = 0.029.
    EXPECT_FLOAT_EQ(oneStepLater[tw_sootmire_sim_slot_power_restored_01], 0.58f * 0.05f);
    EXPECT_EQ(muchLater[tw_sootmire_sim_slot_power_restored_01], 1.0f);
}

TEST(TWSootmireSim, AnyNonZeroValueFiresTheShotgun)
{
    struct Case {
        int32_t isShotgun;
        int32_t result; // zombie 1 dies to the shotgun and survives the sidearm
        float alarm;    // the cab is 20.9 m from the start
        float aliveZombies;
        float scrap;
    };
    // Any non-zero isShotgun (1, 2, −1) behaves as the shotgun: result 2, alarm on, 4 zombies
    // alive and scrap at 80. Zero behaves as the sidearm: result 1, no alarm, 5 alive and scrap
    // still at 50.
    const std::vector<Case> cases{
        {1, 2, 1.0f, 4.0f, 80.0f},
        {2, 2, 1.0f, 4.0f, 80.0f},
        {-1, 2, 1.0f, 4.0f, 80.0f},
        {0, 1, 0.0f, 5.0f, 50.0f},
    };
    for (const Case& testCase : cases) {
        Snapshot snapshot{};
        EXPECT_EQ(cHostFireOnce(testCase.isShotgun, snapshot.data()), testCase.result)
            << testCase.isShotgun;
        EXPECT_EQ(snapshot[tw_sootmire_sim_slot_car_alarm_active], testCase.alarm);
        EXPECT_EQ(snapshot[tw_sootmire_sim_slot_alive_zombies], testCase.aliveZombies);
        EXPECT_EQ(snapshot[tw_sootmire_sim_slot_scrap], testCase.scrap);
    }
}

TEST(TWSootmireSim, HandlesKeepIndependentStates)
{
    Snapshot stepped{};
    Snapshot untouched{};
    cHostTwoHandles(stepped.data(), untouched.data());
    Snapshot fresh{};
    cHostFreshSnapshot(fresh.data());
    // The untouched handle matches a fresh arena, so stepping one handle leaves the other's state
    // alone.
    EXPECT_EQ(untouched, fresh);
    EXPECT_EQ(stepped[tw_sootmire_sim_slot_tick], 10.0f);
    EXPECT_NE(stepped[tw_sootmire_sim_slot_player_z], fresh[tw_sootmire_sim_slot_player_z]);
    EXPECT_NE(stepped[tw_sootmire_sim_slot_player_yaw], 0.0f);
}

TEST(TWSootmireSim, SharedLibraryExportsOnlyTheCInterface)
{
    // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here, with
    // dlerror's text in the message.
    void* library = dlopen(SOOTMIRE_SIM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name :
         {"tw_sootmire_sim_create", "tw_sootmire_sim_destroy", "tw_sootmire_sim_step",
          "tw_sootmire_sim_interact", "tw_sootmire_sim_fire", "tw_sootmire_sim_snapshot"}) {
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    }
    // The kernels inside stay hidden: SimSootmireArenaKernel::step(float, float, float, float)
    // and the JSON coder of the platform layer.
    EXPECT_EQ(dlsym(library, "_ZN22SimSootmireArenaKernel4stepEffff"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN8platform4json6decodeESt17basic_string_viewIcSt11char_traitsIcEE"),
              nullptr);
    dlclose(library);
}

} // namespace
