// Applies a partner's packets to the table, mixed with what the local player does between them:
// frames of any length, taps of any action, mode changes and camera presets. The input is a
// sequence of such operations; packets carry any seed, mode, realm, seat, action and random
// state, the ends of each range among them, and some arrive as wire text through the packet
// decoder. After every operation the table must still hold a legal position of its game: the
// seat to move is 0 or 1, backgammon keeps 15 checkers a side, every Royal Game of Ur piece is
// waiting, on its course or borne off, Kalah keeps its 48 gems, each rule set has its own dice,
// and the realm is one of the table's realms. A match reset naming a realm the table does not
// have must change nothing at all.
//
// The same table also stands behind the referee of a shared match, as the hosting or the
// joining table, and meets a hostile partner there: actions for any seat and turn number from
// any state, dice commitments and shares for any match, seat and throw (some of them a
// partner's consistent pair), match states with any fingerprint, resets, and the local
// player's and the computer seat's actions through the referee. Whatever the referee refuses
// must leave the match, the dice in the air included, exactly as it was.

#include "FuzzInput.h"

#include "app/BrimmochTarvelWorld.h"

#include "engine/session/shareplay/SharedMatchReferee.h"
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

// Where the dice are, besides the match's encoding, which leaves their flight out.
std::vector<float> diceFlight(const World& world)
{
    std::vector<float> flight;
    for (const VollaryDieBody& die : world.dice()) {
        flight.insert(flight.end(), {die.position.x, die.position.y, die.position.z, die.velocity.x,
                                     die.velocity.y, die.velocity.z});
    }
    return flight;
}

using Bytes32 = SharedMatchReferee::Bytes32;

Bytes32 bytes32From(FuzzInput& input)
{
    Bytes32 bytes{};
    const std::uint8_t fill = input.byte();
    if (fill < 128) {
        bytes.fill(fill);
        return bytes;
    }
    for (std::uint8_t& byte : bytes) {
        byte = input.byte();
    }
    return bytes;
}

// Mostly this match, a seat and a throw near the referee's window; sometimes anything.
std::int64_t nearby(FuzzInput& input, std::int64_t around)
{
    const std::uint8_t choice = input.byte();
    if (choice < 200) {
        return around + std::int64_t(choice % 5) - 1;
    }
    return input.integerFavouringEdges<std::int64_t>();
}

Packet hostilePacketFrom(FuzzInput& input, const SharedMatchReferee& referee, const World& world)
{
    const std::int64_t match = nearby(input, referee.matchNumber());
    const std::int64_t seat = nearby(input, referee.partnerSeat());
    const std::int64_t throwNumber = nearby(input, 0);
    switch (input.byte() % 4) {
    case 0:
        return Packet::gameAction(
            nearby(input, referee.nextTurnNumber()), seat, actionID(input),
            input.byte() < 128 ? world.rngState() : input.integerFavouringEdges<std::uint64_t>());
    case 1:
        return Packet::diceCommit(match, seat, throwNumber, bytes32From(input));
    case 2:
        return Packet::diceReveal(match, seat, throwNumber, bytes32From(input));
    default:
        return Packet::matchState(nearby(input, referee.nextTurnNumber()),
                                  input.byte() < 64 ? referee.fingerprint() : bytes32From(input));
    }
}

// A partner that plays by the rules of commitment: its share's commitment, then the share.
std::vector<Packet> consistentShareFrom(FuzzInput& input, const SharedMatchReferee& referee)
{
    const std::int64_t seat = input.byte() % 2;
    const std::int64_t throwNumber = input.byte() % 4;
    const Bytes32 share = bytes32From(input);
    const auto partnerSide = referee.side() == SharedMatchReferee::Side::host
                                 ? SharedMatchReferee::Side::joiner
                                 : SharedMatchReferee::Side::host;
    const std::int64_t match = referee.matchNumber();
    return {Packet::diceCommit(
                match, seat, throwNumber,
                SharedMatchReferee::commitment(match, partnerSide, seat, throwNumber, share)),
            Packet::diceReveal(match, seat, throwNumber, share)};
}

void refereeReceives(SharedMatchReferee& referee, World& world, const Packet& packet)
{
    if (std::holds_alternative<Packet::MatchReset>(packet.payload)) {
        return;
    }
    const std::string before = world.matchStateEncoding();
    const std::vector<float> flight = diceFlight(world);
    const Position position(world);
    const std::int64_t refusedBefore = referee.refusedPackets();
    const std::int64_t turnBefore = referee.nextTurnNumber();
    const std::vector<VollaryPlayerBadge> badgesBefore = world.playerBadges();
    const bool changed = referee.receive(packet);
    if (!changed) {
        require(world.matchStateEncoding() == before && diceFlight(world) == flight &&
                Position(world) == position);
    }
    if (const auto* action = std::get_if<Packet::GameAction>(&packet.payload); action && changed) {
        // Only the partner's own seat, or on the joining table the computer's primary action
        // that the host plays for it, at the next turn number, is ever applied.
        const bool computers = referee.side() == SharedMatchReferee::Side::joiner &&
                               action->actionID == 0 && action->seatIndex >= 0 &&
                               action->seatIndex < std::int64_t(badgesBefore.size()) &&
                               !badgesBefore[std::size_t(action->seatIndex)].isHuman;
        require((action->seatIndex == referee.partnerSeat() || computers) &&
                action->turnNumber >= turnBefore);
    }
    require(referee.refusedPackets() >= refusedBefore);
}

enum class Operation : std::uint8_t {
    partnerMatchReset,
    partnerGameAction,
    partnerWireText,
    localFrame,
    localTap,
    localModeChange,
    localCameraPreset,
    refereeHostilePacket,
    refereeConsistentShare,
    refereeWireText,
    refereeLocalAction,
    refereeComputerAction,
    refereeMatchReset,
};
constexpr std::size_t operationCount = 13;

// What the referee sends must survive the wire.
void checkSent(const Packet& packet)
{
    const std::optional<Packet> reread = decodedFromWire(packet.encodedJSON());
    require(reread.has_value() && *reread == packet);
}

// Shares from a counter: the fuzzer's runs repeat, and a failing source is met as well.
SharedMatchReferee::ShareSource countingShares()
{
    return [count = std::uint64_t{0}](Bytes32& share) mutable {
        ++count;
        if (count % 17 == 0) {
            return false;
        }
        share.fill(0);
        for (std::size_t index = 0; index < 8; ++index) {
            share[index] = std::uint8_t(count >> (8 * index));
        }
        return true;
    };
}

struct Table {
    Table(std::int64_t mode, std::uint64_t seed, SharedMatchReferee::Side side)
        : world(mode, seed)
        , referee(world, side, &checkSent, countingShares())
    {
    }

    World world;
    SharedMatchReferee referee;
};

void run(Table& table, Operation operation, FuzzInput& input)
{
    World& world = table.world;
    SharedMatchReferee& referee = table.referee;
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
    case Operation::refereeHostilePacket:
        refereeReceives(referee, world, hostilePacketFrom(input, referee, world));
        break;
    case Operation::refereeConsistentShare:
        for (const Packet& packet : consistentShareFrom(input, referee)) {
            refereeReceives(referee, world, packet);
        }
        break;
    case Operation::refereeWireText:
        if (const std::optional<Packet> packet = decodedFromWire(input.text(256))) {
            refereeReceives(referee, world, *packet);
        }
        break;
    case Operation::refereeLocalAction:
        referee.playLocalAction(actionID(input));
        break;
    case Operation::refereeComputerAction:
        referee.playComputerAction();
        break;
    case Operation::refereeMatchReset: {
        const Packet reset = matchResetFrom(input);
        const bool announce = input.byte() < 128;
        referee.startMatch(std::get<Packet::MatchReset>(reset.payload), announce);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(std::span(data, size));
    const std::int64_t mode = modeIndex(input);
    const auto seed = input.integerFavouringEdges<std::uint64_t>();
    // The seed's lowest bit says which table the referee stands for.
    const auto side =
        seed % 2 == 0 ? SharedMatchReferee::Side::host : SharedMatchReferee::Side::joiner;
    const auto table = std::make_unique<Table>(mode, seed, side);
    checkTable(table->world);
    for (std::size_t count = 0; count < maximumOperations && !input.isEmpty(); ++count) {
        run(*table, static_cast<Operation>(input.byte() % operationCount), input);
        checkTable(table->world);
    }
    return 0;
}
