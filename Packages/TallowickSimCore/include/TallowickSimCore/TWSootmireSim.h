#pragma once

/* The C interface of the zombie arena: a host in any language creates arenas through opaque
 * handles, steps them, triggers interactions and shots, and reads a 20-float snapshot.
 * Calls on different handles may run on any threads at once; calls on one handle must not
 * overlap. Every function tolerates a null handle. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The slots of the snapshot buffer: 20 native-endian floats, integers and flags converted to
 * the nearest float (flags as 1.0 or 0.0). */
enum {
    tw_sootmire_sim_slot_tick = 0,
    tw_sootmire_sim_slot_player_x = 1,
    tw_sootmire_sim_slot_player_y = 2,
    tw_sootmire_sim_slot_player_z = 3,
    tw_sootmire_sim_slot_player_yaw = 4,
    tw_sootmire_sim_slot_core_x = 5,
    tw_sootmire_sim_slot_core_y = 6,
    tw_sootmire_sim_slot_core_z = 7,
    tw_sootmire_sim_slot_substation_x = 8,
    tw_sootmire_sim_slot_substation_z = 9,
    tw_sootmire_sim_slot_mercy_x = 10,
    tw_sootmire_sim_slot_mercy_z = 11,
    tw_sootmire_sim_slot_power_restored_01 = 12,
    tw_sootmire_sim_slot_squall_intensity_01 = 13,
    tw_sootmire_sim_slot_scrap = 14,
    tw_sootmire_sim_slot_carrying_core = 15,
    tw_sootmire_sim_slot_inside_mercy_lobby = 16,
    tw_sootmire_sim_slot_mercy_floor_index = 17,
    tw_sootmire_sim_slot_car_alarm_active = 18,
    tw_sootmire_sim_slot_alive_zombies = 19,
    tw_sootmire_sim_snapshot_float_count = 20
};

/* A new arena in its initial state, owning one reference; never null. */
void* tw_sootmire_sim_create(void);

/* Gives up the reference of create, freeing the arena. Destroy each handle exactly once. */
void tw_sootmire_sim_destroy(void* handle);

/* One tick: the frame time in seconds, forward and rightward stick input, heading change in
 * radians. */
void tw_sootmire_sim_step(void* handle, float dt, float moveForward, float moveStrafe,
                          float yawDelta);

/* 0 nothing happened (or a null handle), 1 the core was picked up, 2 the core was delivered. */
int32_t tw_sootmire_sim_interact(void* handle);

/* Any non-zero isShotgun fires the shotgun. 0 no target (or a null handle), 1 hit, 2 kill. */
int32_t tw_sootmire_sim_fire(void* handle, int32_t isShotgun);

/* Writes the 20 snapshot floats to out[0] … out[19] and returns 20; with a null handle or a
 * null out it writes nothing and returns 0. out must have room for 20 floats. */
int32_t tw_sootmire_sim_snapshot(void* handle, float* out);

#ifdef __cplusplus
}
#endif
