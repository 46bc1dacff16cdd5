// Drives the zombie arena through its C interface as an outside host could: a few handles
// created and destroyed in any order, null handles, and steps, interactions, shots and
// snapshots with arbitrary floats (NaN, the infinities, the largest values, denormals) as the
// frame time, the stick and the heading change. After every call each live arena's snapshot
// must describe a possible arena: every float finite, the player inside the arena's walls and
// at a height of the ground, the lobby floor or the stairs, power and squall within their
// ranges, flags 0 or 1, at most the five zombies of the start alive, scrap never below the
// start, and the tick the number of steps taken.

#include "FuzzInput.h"

#include "TallowickSimCore/TWSootmireSim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>

namespace {

constexpr std::size_t handleCount = 3;
constexpr std::size_t maximumOperations = 256;
constexpr int longestRepeat = 64;

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

struct Arena {
    void* handle = nullptr;
    std::int64_t steps = 0;
};

// Values a host may pass, by mistake or on purpose, more often than raw bits would give them.
float hostFloat(FuzzInput& input)
{
    constexpr float largest = std::numeric_limits<float>::max();
    static constexpr std::array<float, 16> values{
        1.0f / 60,
        0.05f,
        0.0f,
        1.0f,
        -1.0f,
        0.5f,
        std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        largest,
        -largest,
        std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::min(),
        1e30f,
        -1e30f,
        3.14159265f,
    };
    const std::uint8_t choice = input.byte();
    if (choice < 192) {
        return values[choice % values.size()];
    }
    return input.anyFloat();
}

bool isFlag(float value)
{
    return value == 0.0f || value == 1.0f;
}

bool within(float value, float lowest, float highest)
{
    return value >= lowest && value <= highest;
}

void checkSnapshot(const Arena& arena)
{
    std::array<float, tw_sootmire_sim_snapshot_float_count> out{};
    require(tw_sootmire_sim_snapshot(arena.handle, out.data()) ==
            tw_sootmire_sim_snapshot_float_count);
    require(std::all_of(out.begin(), out.end(), [](float value) { return std::isfinite(value); }));
    require(out[tw_sootmire_sim_slot_tick] == static_cast<float>(arena.steps));
    require(within(out[tw_sootmire_sim_slot_player_x], -32, 28));
    require(within(out[tw_sootmire_sim_slot_player_z], -86, 4));
    require(within(out[tw_sootmire_sim_slot_player_y], 1.69f, 5.51f));
    require(within(out[tw_sootmire_sim_slot_power_restored_01], 0, 1));
    require(within(out[tw_sootmire_sim_slot_squall_intensity_01], 0.119f, 0.901f));
    require(out[tw_sootmire_sim_slot_scrap] >= 50);
    require(isFlag(out[tw_sootmire_sim_slot_carrying_core]) &&
            isFlag(out[tw_sootmire_sim_slot_inside_mercy_lobby]) &&
            isFlag(out[tw_sootmire_sim_slot_car_alarm_active]));
    const float floor = out[tw_sootmire_sim_slot_mercy_floor_index];
    require(floor == 0 || floor == 1 || floor == 2);
    require((floor == 0) == (out[tw_sootmire_sim_slot_inside_mercy_lobby] == 0));
    const float alive = out[tw_sootmire_sim_slot_alive_zombies];
    require(alive == std::floor(alive) && within(alive, 0, 5));
}

void step(Arena& arena, FuzzInput& input, int times)
{
    const float dt = hostFloat(input);
    const float forward = hostFloat(input);
    const float strafe = hostFloat(input);
    const float yawDelta = hostFloat(input);
    for (int count = 0; count < times; ++count) {
        tw_sootmire_sim_step(arena.handle, dt, forward, strafe, yawDelta);
        if (arena.handle) {
            ++arena.steps;
        }
    }
}

enum class Operation : std::uint8_t {
    create,
    destroy,
    step,
    stepRepeatedly,
    interact,
    fire,
    nullHandle,
};
constexpr std::size_t operationCount = 7;

void run(Arena& arena, Operation operation, FuzzInput& input)
{
    switch (operation) {
    case Operation::create:
        if (!arena.handle) {
            arena.handle = tw_sootmire_sim_create();
            require(arena.handle != nullptr);
            arena.steps = 0;
        }
        break;
    case Operation::destroy:
        tw_sootmire_sim_destroy(arena.handle);
        arena = {};
        break;
    case Operation::step:
        step(arena, input, 1);
        break;
    case Operation::stepRepeatedly:
        step(arena, input, 1 + input.byte() % longestRepeat);
        break;
    case Operation::interact: {
        const std::int32_t result = tw_sootmire_sim_interact(arena.handle);
        require(result >= 0 && result <= 2 && (arena.handle || result == 0));
        break;
    }
    case Operation::fire: {
        const std::int32_t result =
            tw_sootmire_sim_fire(arena.handle, input.integer<std::int32_t>());
        require(result >= 0 && result <= 2 && (arena.handle || result == 0));
        break;
    }
    case Operation::nullHandle: {
        std::array<float, tw_sootmire_sim_snapshot_float_count> out{};
        out.fill(-7);
        tw_sootmire_sim_step(nullptr, hostFloat(input), 1, 1, 1);
        require(tw_sootmire_sim_interact(nullptr) == 0 && tw_sootmire_sim_fire(nullptr, 1) == 0);
        require(tw_sootmire_sim_snapshot(nullptr, out.data()) == 0);
        require(std::all_of(out.begin(), out.end(), [](float value) { return value == -7; }));
        if (arena.handle) {
            require(tw_sootmire_sim_snapshot(arena.handle, nullptr) == 0);
        }
        tw_sootmire_sim_destroy(nullptr);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(std::span(data, size));
    std::array<Arena, handleCount> arenas{};
    arenas[0].handle = tw_sootmire_sim_create();
    for (std::size_t count = 0; count < maximumOperations && !input.isEmpty(); ++count) {
        const std::uint8_t choice = input.byte();
        Arena& arena = arenas[(choice >> 4) % handleCount];
        run(arena, static_cast<Operation>((choice & 0x0f) % operationCount), input);
        for (const Arena& live : arenas) {
            if (live.handle) {
                checkSnapshot(live);
            }
        }
    }
    for (Arena& arena : arenas) {
        tw_sootmire_sim_destroy(arena.handle);
    }
    return 0;
}
