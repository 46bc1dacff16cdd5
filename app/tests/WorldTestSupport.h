#pragma once

// Set-up of positions the opening never reaches, the dice settled on chosen faces, whole
// matches played the way the match runner plays them, and the drawn scene, for the world's
// tests.

#include "app/BrimmochTarvelWorld.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <gtest/gtest.h>
#include <vector>

struct WorldTestAccess {
    using TurnPhase = BrimmochTarvelWorld::TurnPhase;

    static std::array<std::int64_t, 25>& bgPoints(BrimmochTarvelWorld& world)
    {
        return world.m_bgPoints;
    }
    static std::array<std::int64_t, 2>& bgBar(BrimmochTarvelWorld& world) { return world.m_bgBar; }
    static std::array<std::int64_t, 2>& bgBorneOff(BrimmochTarvelWorld& world)
    {
        return world.m_bgBorneOff;
    }
    static std::vector<std::int64_t>& bgRemainingDice(BrimmochTarvelWorld& world)
    {
        return world.m_bgRemainingDice;
    }
    static std::int64_t& bgDoublingCube(BrimmochTarvelWorld& world)
    {
        return world.m_bgDoublingCube;
    }
    static std::array<std::array<std::int64_t, 7>, 2>& urPieces(BrimmochTarvelWorld& world)
    {
        return world.m_urPieces;
    }
    static std::optional<std::int64_t>& urPendingRoll(BrimmochTarvelWorld& world)
    {
        return world.m_urPendingRoll;
    }
    static std::array<std::int64_t, 14>& mancalaPits(BrimmochTarvelWorld& world)
    {
        return world.m_mancalaPits;
    }
    static TurnPhase& phase(BrimmochTarvelWorld& world) { return world.m_phase; }
    static std::int64_t& activePlayerIndex(BrimmochTarvelWorld& world)
    {
        return world.m_activePlayerIndex;
    }
    static float& cameraTrauma(BrimmochTarvelWorld& world) { return world.m_cameraTrauma; }
    static float& elapsedSeconds(BrimmochTarvelWorld& world) { return world.m_elapsedSeconds; }
    static std::optional<std::int64_t>& winnerSeatIndex(BrimmochTarvelWorld& world)
    {
        return world.m_winnerSeatIndex;
    }
    static std::int64_t& turnNumber(BrimmochTarvelWorld& world) { return world.m_turnNumber; }
    static void resolveSettledDice(BrimmochTarvelWorld& world) { world.resolveSettledDice(); }
};

using World = BrimmochTarvelWorld;
using Access = WorldTestAccess;
using TurnPhase = BrimmochTarvelWorld::TurnPhase;

constexpr std::int64_t backgammonMode = 0;
constexpr std::int64_t royalUrMode = 1;
constexpr std::int64_t kalahMode = 2;
constexpr std::int64_t versusComputerMode = 3;

// An empty backgammon board with seat 0 to move and these dice to play.
inline void clearBackgammonBoard(World& world, std::vector<std::int64_t> dice)
{
    Access::bgPoints(world).fill(0);
    Access::bgBar(world) = {0, 0};
    Access::bgBorneOff(world) = {0, 0};
    Access::bgRemainingDice(world) = std::move(dice);
    Access::phase(world) = TurnPhase::choosingMove;
}

// The thrown dice come to rest on these faces (cubes) or values (tetrahedral dice) and the
// throw is resolved, as the frame step does once the dice settle.
inline void landDice(World& world, const std::vector<std::int64_t>& values)
{
    Access::phase(world) = TurnPhase::rollingDice;
    for (std::size_t index = 0; index < values.size(); ++index) {
        world.dice()[index].isSettled = true;
        world.dice()[index].settledValue = values[index];
    }
    Access::resolveSettledDice(world);
}

// Steps the world by `dt` until the throw in the air has been resolved.
inline void stepUntilSettled(World& world, float dt)
{
    for (int frame = 0; frame < 100000 && world.phase() == TurnPhase::rollingDice; ++frame) {
        world.step(dt);
    }
    ASSERT_NE(world.phase(), TurnPhase::rollingDice);
}

// The number of options the seat to move may choose from in the current phase.
inline std::size_t optionCount(const World& world)
{
    return world.optionCount();
}

// A small generator of the test's own, so that choosing options never touches the world's dice.
struct ChoiceGenerator {
    std::uint64_t state;

    std::uint64_t next()
    {
        state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
};

struct MatchOutcome {
    bool finished = false;
    std::int64_t actions = 0;
};

// Plays until a seat wins: the seats in `randomSeat` pick a random option, the others action 0;
// throws are always action 0. Each accepted action is counted and handed to `afterAction`.
template <class AfterAction>
MatchOutcome playMatch(World& world, std::array<bool, 2> randomSeat, std::uint64_t choiceSeed,
                       std::int64_t actionLimit, float dt, AfterAction afterAction)
{
    ChoiceGenerator choices{choiceSeed};
    MatchOutcome outcome;
    while (!world.winnerSeatIndex() && outcome.actions < actionLimit) {
        if (world.phase() == TurnPhase::rollingDice) {
            stepUntilSettled(world, dt);
            continue;
        }
        std::int64_t action = 0;
        const std::size_t options = optionCount(world);
        if (world.phase() == TurnPhase::choosingMove &&
            randomSeat[std::size_t(world.activePlayerIndex())] && options > 0) {
            action = 1 + std::int64_t(choices.next() % options);
        }
        if (!world.executeAction(action)) {
            return outcome;
        }
        ++outcome.actions;
        afterAction(action);
    }
    outcome.finished = world.winnerSeatIndex().has_value();
    return outcome;
}

// The world never looks at the vault it is handed, so the scene tests hand it this stand-in
// and need no GPU.
class VollaryMeshVault {};

// The scene the world draws this frame, into a fresh builder.
inline VollarySceneBuilder populatedScene(World& world)
{
    static const VollaryMeshVault vault;
    VollarySceneBuilder builder;
    world.populateScene(builder, vault);
    return builder;
}

// The instances of one stem, none when the stem is not drawn.
inline std::vector<VollaryInstanceGPU> instancesOf(const VollarySceneBuilder& scene,
                                                   std::string_view stem)
{
    const auto found = scene.batchesByStem.find(stem);
    return found == scene.batchesByStem.end() ? std::vector<VollaryInstanceGPU>{} : found->second;
}
