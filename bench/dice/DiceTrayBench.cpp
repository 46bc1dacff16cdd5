// Cost of one tray step of a throw in flight, for the two dice throws the game makes.

#include "engine/world/DiceFixedStep.h"
#include "engine/world/VollaryDieBody.h"

#include <array>
#include <benchmark/benchmark.h>

namespace {

struct Tray {
    glm::vec3 center;
    glm::vec2 halfExtents;
    float floorY;
};

constexpr Tray backgammonTray{{-2, 0, 0}, {3.2f, 2.4f}, 0.48f};
constexpr Tray royalUrTray{{0, 0, 6.6f}, {3.2f, 2.4f}, 0.05f};

// Die `index` of `count` a few frames after launch: falling and spinning, close enough to its
// neighbours that each neighbouring pair is pushed apart.
VollaryDieBody dieInFlight(int index, int count, bool isTetrahedral, const Tray& tray)
{
    const float offset = float(index) - 0.5f * float(count - 1);
    VollaryDieBody die(
        {tray.center.x + 0.9f * offset, tray.floorY + 0.6f + 0.3f * float(index), tray.center.z},
        isTetrahedral, {1, 1, 1});
    die.isSettled = false;
    die.velocity = {0.8f - 0.5f * offset, -9.0f, 0.4f * offset - 0.6f};
    die.angularVelocity = {14.0f - 7.0f * offset, 11.0f, -9.0f + 5.0f * offset};
    return die;
}

template <std::size_t count>
void stepTray(benchmark::State& state, const std::array<VollaryDieBody, count>& launched,
              const Tray& tray)
{
    std::int64_t bounceCounter = 0;
    for (auto _ : state) {
        std::array<VollaryDieBody, count> dice = launched;
        benchmark::DoNotOptimize(dice);
        const bool rested =
            VollaryDieBody::stepTrayPhysics(dice, DiceFixedStep::subStepSeconds, tray.center,
                                            tray.halfExtents, tray.floorY, bounceCounter);
        benchmark::DoNotOptimize(rested);
        benchmark::DoNotOptimize(dice);
    }
}

void twoCubes(benchmark::State& state)
{
    const std::array<VollaryDieBody, 2> dice{dieInFlight(0, 2, false, backgammonTray),
                                             dieInFlight(1, 2, false, backgammonTray)};
    stepTray(state, dice, backgammonTray);
}

void fourTetrahedralDice(benchmark::State& state)
{
    const std::array<VollaryDieBody, 4> dice{
        dieInFlight(0, 4, true, royalUrTray), dieInFlight(1, 4, true, royalUrTray),
        dieInFlight(2, 4, true, royalUrTray), dieInFlight(3, 4, true, royalUrTray)};
    stepTray(state, dice, royalUrTray);
}

} // namespace

BENCHMARK(twoCubes);
BENCHMARK(fourTetrahedralDice);
