/*
 * Exposes the arena kernel through a C interface keyed by an opaque handle. create returns a box
 * that owns one reference, and destroy drops that reference. Each other call takes an extra
 * reference for its own duration before passing its work to the kernel, so a box is freed only
 * after the last running call ends. A null handle makes every call return at once, with 0 where a
 * value is expected. The snapshot call flattens the kernel summary into a float buffer that the
 * caller supplies.
 */
#include "TallowickSimCore/TWSootmireSim.h"

#include "TWSootmireSimBox.h"

#include <array>

namespace {

TWSootmireSimBox* boxOf(void* handle)
{
    return static_cast<TWSootmireSimBox*>(handle);
}

// Booleans cross the interface as 1.0 or 0.0 in the float buffer.
float flag(bool value)
{
    return value ? 1.0f : 0.0f;
}

std::array<float, tw_sootmire_sim_snapshot_float_count>
snapshotFloats(const SimSootmireSnapshot& snapshot)
{
    // Slot order is the contract with the caller: tick; player x, y, z and yaw; core x, y, z;
    // substation x and z; lobby x and z; power; squall; scrap; then the carry, lobby, floor, alarm
    // and alive-zombie values.
    return {
        static_cast<float>(snapshot.tick),
        snapshot.playerPos.x,
        snapshot.playerPos.y,
        snapshot.playerPos.z,
        snapshot.playerYaw,
        snapshot.corePos.x,
        snapshot.corePos.y,
        snapshot.corePos.z,
        snapshot.substationPos.x,
        snapshot.substationPos.z,
        snapshot.mercyLobbyPos.x,
        snapshot.mercyLobbyPos.z,
        snapshot.powerRestored01,
        snapshot.squallIntensity01,
        static_cast<float>(snapshot.scrap),
        flag(snapshot.carryingConEdCore),
        flag(snapshot.insideMercyLobby),
        static_cast<float>(snapshot.mercyFloorIndex),
        flag(snapshot.carAlarmActive),
        static_cast<float>(snapshot.aliveZombies),
    };
}

} // namespace

// Everything else in the shared library is hidden; only these six symbols leave it.
extern "C" {

[[gnu::visibility("default")]] void* tw_sootmire_sim_create(void)
{
    return TWSootmireSimBox::create();
}

[[gnu::visibility("default")]] void tw_sootmire_sim_destroy(void* handle)
{
    if (TWSootmireSimBox* box = boxOf(handle)) {
        box->release();
    }
}

[[gnu::visibility("default")]] void tw_sootmire_sim_step(void* handle, float dt, float moveForward,
                                                         float moveStrafe, float yawDelta)
{
    TWSootmireSimBox* box = boxOf(handle);
    if (!box) {
        return;
    }
    TWSootmireSimBoxReference reference(*box);
    reference.kernel().step(dt, moveForward, moveStrafe, yawDelta);
}

[[gnu::visibility("default")]] int32_t tw_sootmire_sim_interact(void* handle)
{
    TWSootmireSimBox* box = boxOf(handle);
    if (!box) {
        return 0;
    }
    TWSootmireSimBoxReference reference(*box);
    return reference.kernel().triggerInteract();
}

[[gnu::visibility("default")]] int32_t tw_sootmire_sim_fire(void* handle, int32_t isShotgun)
{
    TWSootmireSimBox* box = boxOf(handle);
    if (!box) {
        return 0;
    }
    TWSootmireSimBoxReference reference(*box);
    return reference.kernel().triggerFire(isShotgun != 0);
}

// out must hold tw_sootmire_sim_snapshot_float_count floats. The return value is that count, or 0
// when nothing was written.
[[gnu::visibility("default")]] int32_t tw_sootmire_sim_snapshot(void* handle, float* out)
{
    TWSootmireSimBox* box = boxOf(handle);
    if (!box || !out) {
        return 0;
    }
    TWSootmireSimBoxReference reference(*box);
    // A copy of the kernel, so that reading never changes the arena.
    const SimSootmireArenaKernel kernel = reference.kernel();
    const auto floats = snapshotFloats(kernel.snapshot());
    for (std::size_t slot = 0; slot < floats.size(); ++slot) {
        out[slot] = floats[slot];
    }
    return static_cast<int32_t>(floats.size());
}

} // extern "C"
