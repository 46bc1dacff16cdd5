/* Drives the arena through its C interface exactly as an outside C host would. */

#include "TWSootmireSimCHost.h"

#include "TallowickSimCore/TWSootmireSim.h"

#include <math.h>
#include <stddef.h>

/* Step length used for every step. The tests expect power restored to be 0.58 × 0.05 after the
   first step following delivery. */
static const float frameTime = 0.05f;

/* Returns the snapshot call's result, which the tests expect to be 20, the number of floats
   written. */
int32_t cHostFreshSnapshot(float snapshot[20])
{
    void* arena = tw_sootmire_sim_create();
    const int32_t written = tw_sootmire_sim_snapshot(arena, snapshot);
    tw_sootmire_sim_destroy(arena);
    return written;
}

int32_t cHostNullCalls(float untouched[20])
{
    /* Marker values let the test prove that a snapshot with a null handle writes nothing. */
    for (int slot = 0; slot < tw_sootmire_sim_snapshot_float_count; ++slot) {
        untouched[slot] = -123.0f;
    }
    /* Step and destroy return nothing; with a null handle they must only return without crashing. */
    tw_sootmire_sim_step(NULL, frameTime, 1.0f, 0.0f, 0.0f);
    tw_sootmire_sim_destroy(NULL);
    /* The test expects this sum to be 0, so each null-handle call and the null-buffer snapshot
       must return 0. */
    int32_t sum = tw_sootmire_sim_interact(NULL);
    sum += tw_sootmire_sim_fire(NULL, 1);
    sum += tw_sootmire_sim_snapshot(NULL, untouched);

    void* arena = tw_sootmire_sim_create();
    sum += tw_sootmire_sim_snapshot(arena, NULL);
    tw_sootmire_sim_destroy(arena);
    return sum;
}

int32_t cHostCarryAndDeliver(float afterPickUp[20], float afterDelivery[20], float oneStepLater[20],
                             float muchLater[20])
{
    void* arena = tw_sootmire_sim_create();
    /* Twenty forward steps bring the player to the core; the interact that follows is expected to
       return 1. */
    for (int frame = 0; frame < 20; ++frame) {
        tw_sootmire_sim_step(arena, frameTime, 1.0f, 0.0f, 0.0f);
    }
    const int32_t pickUp = tw_sootmire_sim_interact(arena);
    /* One idle step after pick-up. The test expects tick 21 (20 + 1), so interact adds no tick. */
    tw_sootmire_sim_step(arena, frameTime, 0.0f, 0.0f, 0.0f);
    tw_sootmire_sim_snapshot(arena, afterPickUp);

    /* Turn towards the substation (forward is (−sin yaw, −cos yaw)) and walk there. */
    float position[20];
    tw_sootmire_sim_snapshot(arena, position);
    /* The direction from player to substation comes from a separate snapshot read taken after
       pick-up. */
    const float towardX =
        position[tw_sootmire_sim_slot_substation_x] - position[tw_sootmire_sim_slot_player_x];
    const float towardZ =
        position[tw_sootmire_sim_slot_substation_z] - position[tw_sootmire_sim_slot_player_z];
    /* The yaw makes the forward vector (−sin yaw, −cos yaw) point along (towardX, towardZ). For a
       target straight down −z (towardX 0, towardZ −1), atan2f(0, 1) gives 0 and forward (0, −1). */
    tw_sootmire_sim_step(arena, frameTime, 0.0f, 0.0f, atan2f(-towardX, -towardZ));
    for (int frame = 0; frame < 110; ++frame) {
        tw_sootmire_sim_step(arena, frameTime, 1.0f, 0.0f, 0.0f);
    }
    /* Interact at the substation is expected to return 2. */
    const int32_t delivery = tw_sootmire_sim_interact(arena);
    tw_sootmire_sim_snapshot(arena, afterDelivery);

    tw_sootmire_sim_step(arena, frameTime, 0.0f, 0.0f, 0.0f);
    tw_sootmire_sim_snapshot(arena, oneStepLater);
    /* After 61 idle steps the test expects power restored to be exactly 1.0, although 0.029 × 61
       would be about 1.77, so the value stops at 1. */
    for (int frame = 0; frame < 60; ++frame) {
        tw_sootmire_sim_step(arena, frameTime, 0.0f, 0.0f, 0.0f);
    }
    tw_sootmire_sim_snapshot(arena, muchLater);
    tw_sootmire_sim_destroy(arena);
    /* Packs both interact results into one number, e.g. 1 × 10 + 2 = 12. */
    return pickUp * 10 + delivery;
}

int32_t cHostFireOnce(int32_t isShotgun, float snapshot[20])
{
    void* arena = tw_sootmire_sim_create();
    const int32_t result = tw_sootmire_sim_fire(arena, isShotgun);
    tw_sootmire_sim_snapshot(arena, snapshot);
    tw_sootmire_sim_destroy(arena);
    return result;
}

void cHostTwoHandles(float stepped[20], float untouched[20])
{
    void* first = tw_sootmire_sim_create();
    /* Both arenas are alive at once, and only the first is stepped, with non-zero second and third
       arguments. The second must still match a fresh arena. */
    void* second = tw_sootmire_sim_create();
    for (int frame = 0; frame < 10; ++frame) {
        tw_sootmire_sim_step(first, frameTime, 1.0f, 0.5f, 0.01f);
    }
    tw_sootmire_sim_snapshot(first, stepped);
    tw_sootmire_sim_snapshot(second, untouched);
    tw_sootmire_sim_destroy(second);
    tw_sootmire_sim_destroy(first);
}
