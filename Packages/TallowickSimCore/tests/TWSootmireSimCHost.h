#pragma once

/* A small C host of the arena's C interface; each scenario runs in C and reports back. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Creates an arena, fills snapshot from it and destroys it; returns what the snapshot call
 * returned. */
int32_t cHostFreshSnapshot(float snapshot[20]);

/* Calls every function with a null handle, and the snapshot with a null buffer; untouched is
 * filled with a marker first. Returns the sum of the results of interact, fire and both
 * snapshot calls. */
int32_t cHostNullCalls(float untouched[20]);

/* Walks to the core, picks it up, carries it to the substation and delivers it, stepping the
 * grid up afterwards. The four snapshots are taken after pick-up and a step, right after
 * delivery, one step later and 60 steps later. Returns pickUp * 10 + delivery. */
int32_t cHostCarryAndDeliver(float afterPickUp[20], float afterDelivery[20], float oneStepLater[20],
                             float muchLater[20]);

/* Fires once from the initial position with the given isShotgun value and snapshots. */
int32_t cHostFireOnce(int32_t isShotgun, float snapshot[20]);

/* Steps one of two arenas forward; snapshots both. */
void cHostTwoHandles(float stepped[20], float untouched[20]);

#ifdef __cplusplus
}
#endif
