// Applies a partner's packets to the table, mixed with what the local player does between them:
// frames of any length, taps of any action, mode changes and camera presets. The input is a
// sequence of such operations; packets carry any seed, mode, realm, seat, action and random
// state, the ends of each range among them, and some arrive as wire text through the packet
// decoder. After every operation the table must still hold a legal position of its game: the
// seat to move is 0 or 1, backgammon keeps 15 checkers a side, every Royal Game of Ur piece is
// waiting, on its course or borne off, Kalah keeps its 48 gems, each rule set has its own dice,
// and the realm is one of the table's realms. A match reset naming a realm the table does not
// have must change nothing at all.

#include "FuzzInput.h"

#include "app/BrimmochTarvelWorld.h"

#include "engine/world/VollarySharePlayPacket.h"

#include "platform/json/Json.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using World = BrimmochTarvelWorld;
using Packet = VollarySharePlayPacket;

// Enough for several whole turns of every game; each operation may fly a throw to rest.
constexpr std::size_t maximumOperations = 96;
constexpr std::int64_t checkersPerSide = 15;
constexpr std::int64_t kalahGems = 48;
constexpr std::int64_t urBorneOffStep = 14;

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

// The frame times a table meets: steady rates, a stall, and times no clock should give.
float frameSeconds(FuzzInput& input)
{
    static constexpr std::array<float, 8> usual{
        1.0f / 60, 1.0f / 144, 1.0f / 30, 0.5f, 1.0f, 0.0f, -1.0f, 1e-7f,
    };
    const std::uint8_t choice = input.byte();
    if (choice < 224) {
        return usual[choice % usual.size()];
    }
    return input.anyFloat();
}

std::int64_t modeIndex(FuzzInput& input)
{
    return input.integerFavouringEdges<std::int64_t>();
}

std::int64_t realmIndex(FuzzInput& input)
{
    return input.integerFavouringEdges<std::int64_t>();
}

// Mostly the few actions the games know, sometimes any number.
std::int64_t actionID(FuzzInput& input)
{
    const std::uint8_t choice = input.byte();
    if (choice < 192) {
        return choice % 10;
    }
    return input.integerFavouringEdges<std::int64_t>();
}

// What can be compared of two tables without their texts.
struct Position {
    BrimmochGameRuleset ruleset;
    World::TurnPhase phase;
    std::int64_t modeIndex;
    std::int64_t realmIndex;
    std::uint64_t rngState;
    std::int64_t activePlayerIndex;
    std::int64_t turnNumber;
    std::optional<std::int64_t> winnerSeatIndex;
    std::array<std::int64_t, 25> bgPoints;
    std::array<std::int64_t, 2> bgBar;
    std::array<std::int64_t, 2> bgBorneOff;
    std::vector<std::int64_t> bgRemainingDice;
    std::int64_t bgDoublingCube;
    std::array<std::array<std::int64_t, 7>, 2> urPieces;
    std::optional<std::int64_t> urPendingRoll;
    std::array<std::int64_t, 14> mancalaPits;
    std::size_t diceCount;
    std::int64_t soundCueCounter;

    explicit Position(const World& world)
        : ruleset(world.ruleset())
        , phase(world.phase())
        , modeIndex(world.activeModeIndex())
        , realmIndex(world.activeRealmIndex())
        , rngState(world.rngState())
        , activePlayerIndex(world.activePlayerIndex())
        , turnNumber(world.turnNumber())
        , winnerSeatIndex(world.winnerSeatIndex())
        , bgPoints(world.bgPoints())
        , bgBar(world.bgBar())
        , bgBorneOff(world.bgBorneOff())
        , bgRemainingDice(world.bgRemainingDice())
        , bgDoublingCube(world.bgDoublingCube())
        , urPieces(world.urPieces())
        , urPendingRoll(world.urPendingRoll())
        , mancalaPits(world.mancalaPits())
        , diceCount(world.dice().size())
        , soundCueCounter(world.soundCueCounter())
    {
    }

    friend bool operator==(const Position&, const Position&) = default;
};

void checkBackgammon(const World& world)
{
    std::array<std::int64_t, 2> checkers{};
    for (std::size_t point = 1; point < world.bgPoints().size(); ++point) {
        const std::int64_t count = world.bgPoints()[point];
        checkers[count > 0 ? 0 : 1] += count > 0 ? count : -count;
    }
    require(world.bgPoints()[0] == 0);
    for (std::size_t seat = 0; seat < 2; ++seat) {
        require(world.bgBar()[seat] >= 0 && world.bgBorneOff()[seat] >= 0);
        require(checkers[seat] + world.bgBar()[seat] + world.bgBorneOff()[seat] == checkersPerSide);
    }
    for (const std::int64_t die : world.bgRemainingDice()) {
        require(die >= 1 && die <= 6);
    }
    require(world.dice().size() == 2);
}

void checkRoyalUr(const World& world)
{
    for (const auto& pieces : world.urPieces()) {
        for (const std::int64_t step : pieces) {
            require(step >= -1 && step <= urBorneOffStep);
        }
    }
    if (const std::optional<std::int64_t> roll = world.urPendingRoll()) {
        require(*roll >= 1 && *roll <= 4);
    }
    require(world.dice().size() == 4);
}

void checkKalah(const World& world)
{
    const auto& pits = world.mancalaPits();
    require(std::all_of(pits.begin(), pits.end(), [](std::int64_t gems) { return gems >= 0; }));
    require(std::accumulate(pits.begin(), pits.end(), std::int64_t{0}) == kalahGems);
    require(world.dice().empty());
}

void checkTable(const World& world)
{
    require(world.activePlayerIndex() == 0 || world.activePlayerIndex() == 1);
    const auto realmCount = static_cast<std::int64_t>(world.realmNames().size());
    require(world.activeRealmIndex() >= 0 && world.activeRealmIndex() < realmCount);
    require(world.activeModeIndex() >= 0 &&
            world.activeModeIndex() < static_cast<std::int64_t>(world.modePresets().size()));
    if (const std::optional<std::int64_t> winner = world.winnerSeatIndex()) {
        require(*winner == 0 || *winner == 1);
    }
    switch (world.ruleset()) {
    case BrimmochGameRuleset::backgammon:
        checkBackgammon(world);
        break;
    case BrimmochGameRuleset::royalUr:
        checkRoyalUr(world);
        break;
    case BrimmochGameRuleset::mancala:
        checkKalah(world);
        break;
    }
    // What the HUD reads every frame must come out of any position.
    require(!world.leftStatusSubline().empty() && !world.leftStatusHeadline().empty());
    require(world.playerBadges().size() == 2);
    world.tacticalButtons();
    world.activeEnvironment();
}

bool namesARealm(const World& world, std::int64_t realm)
{
    return realm >= 0 && realm < static_cast<std::int64_t>(world.realmNames().size());
}

void applyPacket(World& world, const Packet& packet)
{
    const Position before(world);
    const bool changed = world.applySharePlayPacket(packet);
    if (const auto* reset = std::get_if<Packet::MatchReset>(&packet.payload)) {
        if (namesARealm(world, reset->realmIndex)) {
            require(changed && world.activeRealmIndex() == reset->realmIndex);
        } else {
            require(!changed && Position(world) == before);
        }
    }
}

Packet matchResetFrom(FuzzInput& input)
{
    const auto seed = input.integerFavouringEdges<std::uint64_t>();
    const std::int64_t mode = modeIndex(input);
    return Packet::matchReset(seed, mode, realmIndex(input));
}

// The seat is the one to move more often than not, so that actions get replayed.
Packet gameActionFrom(FuzzInput& input, const World& world)
{
    const auto turn = input.integerFavouringEdges<std::int64_t>();
    const std::uint8_t seatChoice = input.byte();
    const std::int64_t seat =
        seatChoice < 160 ? world.activePlayerIndex() : input.integerFavouringEdges<std::int64_t>();
    const std::int64_t action = actionID(input);
    return Packet::gameAction(turn, seat, action, input.integerFavouringEdges<std::uint64_t>());
}

std::optional<Packet> decodedFromWire(std::string_view text)
{
    try {
        return Packet::decodeJSON(text);
    } catch (const platform::json::DecodingError&) {
        return std::nullopt;
    }
}

enum class Operation : std::uint8_t {
    partnerMatchReset,
    partnerGameAction,
    partnerWireText,
    localFrame,
    localTap,
    localModeChange,
    localCameraPreset,
};
constexpr std::size_t operationCount = 7;

void run(World& world, Operation operation, FuzzInput& input)
{
    switch (operation) {
    case Operation::partnerMatchReset:
        applyPacket(world, matchResetFrom(input));
        break;
    case Operation::partnerGameAction:
        applyPacket(world, gameActionFrom(input, world));
        break;
    case Operation::partnerWireText:
        if (const std::optional<Packet> packet = decodedFromWire(input.text(256))) {
            applyPacket(world, *packet);
        }
        break;
    case Operation::localFrame:
        world.step(frameSeconds(input));
        break;
    case Operation::localTap:
        world.executeAction(actionID(input));
        break;
    case Operation::localModeChange: {
        const std::int64_t mode = modeIndex(input);
        world.configureMode(mode, input.integerFavouringEdges<std::uint64_t>());
        break;
    }
    case Operation::localCameraPreset:
        world.cycleCameraPreset();
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(std::span(data, size));
    const std::int64_t mode = modeIndex(input);
    World world(mode, input.integerFavouringEdges<std::uint64_t>());
    checkTable(world);
    for (std::size_t count = 0; count < maximumOperations && !input.isEmpty(); ++count) {
        run(world, static_cast<Operation>(input.byte() % operationCount), input);
        checkTable(world);
    }
    return 0;
}
