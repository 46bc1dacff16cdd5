// Two tables of one shared match played for thousands of actions: every action travels as the
// table-link packet's JSON, the way the session host sends an accepted action (the seat and the
// random state taken before it) and applies the partner's, and each table steps frames of its
// own. The two tables must hold the same match after every action.

#include "WorldTestSupport.h"

#include "engine/world/VollarySharePlayPacket.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

constexpr std::int64_t actionsPerGame = 10'000;
constexpr float steadyFrameSeconds = 1.0f / 144.0f;
constexpr float shortestRandomFrameSeconds = 0.001f;
constexpr float longestRandomFrameSeconds = 0.05f;
// More frames than any throw needs, the forced settle after eight seconds included.
constexpr int frameLimitPerThrow = 20'000;

struct DieSnapshot {
    glm::vec3 position;
    glm::vec3 velocity;
    platform::Quaternion orientation;
    glm::vec3 angularVelocity;
    bool isSettled;
    std::int64_t settledValue;
    std::int64_t bounceCount;
    float settleTimer;

    friend bool operator==(const DieSnapshot&, const DieSnapshot&) = default;
};

struct BackgammonBoard {
    std::array<std::int64_t, 25> points;
    std::array<std::int64_t, 2> bar;
    std::array<std::int64_t, 2> borneOff;
    std::vector<std::int64_t> remainingDice;
    std::int64_t doublingCube;

    friend bool operator==(const BackgammonBoard&, const BackgammonBoard&) = default;
};

struct RoyalUrBoard {
    std::array<std::array<std::int64_t, 7>, 2> pieces;
    std::optional<std::int64_t> pendingRoll;

    friend bool operator==(const RoyalUrBoard&, const RoyalUrBoard&) = default;
};

struct KalahBoard {
    std::array<std::int64_t, 14> pitsAndStores;

    friend bool operator==(const KalahBoard&, const KalahBoard&) = default;
};

// The board of the game in play. A table keeps the board of a game played before until that
// game is set up again, and nothing reads it meanwhile, so the tables need not agree on it.
std::variant<BackgammonBoard, RoyalUrBoard, KalahBoard> boardInPlay(const World& world)
{
    switch (world.ruleset()) {
    case BrimmochGameRuleset::backgammon:
        return BackgammonBoard{world.bgPoints(), world.bgBar(), world.bgBorneOff(),
                               world.bgRemainingDice(), world.bgDoublingCube()};
    case BrimmochGameRuleset::royalUr:
        return RoyalUrBoard{world.urPieces(), world.urPendingRoll()};
    case BrimmochGameRuleset::mancala:
        break;
    }
    return KalahBoard{world.mancalaPits()};
}

// Everything of the match the tables must agree on: the board in play, the turn, the dice with
// their faces and where they lie, the doubling cube, the stores, the random state and what the
// banner says. The camera, its shake and the clock follow each table's own frames and are left
// out.
struct MatchSnapshot {
    BrimmochGameRuleset ruleset;
    std::int64_t modeIndex;
    std::int64_t realmIndex;
    TurnPhase phase;
    std::int64_t activeSeat;
    std::int64_t turnNumber;
    std::optional<std::int64_t> winnerSeat;
    std::uint64_t rngState;
    std::variant<BackgammonBoard, RoyalUrBoard, KalahBoard> board;
    std::int64_t lastDieFace;
    std::int64_t soundCueCounter;
    std::int64_t lastSoundCueKind;
    std::string headline;
    std::string subline;
    std::int64_t diceBounceCount;
    std::vector<DieSnapshot> dice;

    explicit MatchSnapshot(const World& world)
        : ruleset(world.ruleset())
        , modeIndex(world.activeModeIndex())
        , realmIndex(world.activeRealmIndex())
        , phase(world.phase())
        , activeSeat(world.activePlayerIndex())
        , turnNumber(world.turnNumber())
        , winnerSeat(world.winnerSeatIndex())
        , rngState(world.rngState())
        , board(boardInPlay(world))
        , lastDieFace(world.lastDieFaceDisplay())
        , soundCueCounter(world.soundCueCounter())
        , lastSoundCueKind(world.lastSoundCueKind())
        , headline(world.bannerHeadline())
        , subline(world.bannerSubline())
        , diceBounceCount(world.diceBounceCount())
    {
        for (const VollaryDieBody& die : world.dice()) {
            dice.push_back({die.position, die.velocity, die.orientation, die.angularVelocity,
                            die.isSettled, die.settledValue, die.bounceCount, die.settleTimer});
        }
    }

    friend bool operator==(const MatchSnapshot&, const MatchSnapshot&) = default;
};

std::string describe(const std::optional<std::int64_t>& value)
{
    return value ? std::to_string(*value) : "none";
}

std::string describe(glm::vec3 value)
{
    return fmt::format("({}, {}, {})", value.x, value.y, value.z);
}

std::string describe(const BackgammonBoard& board)
{
    return fmt::format("points {} bar {} off {} dice left {} cube {}", board.points, board.bar,
                       board.borneOff, board.remainingDice, board.doublingCube);
}

std::string describe(const RoyalUrBoard& board)
{
    return fmt::format("pieces {} pending roll {}", board.pieces, describe(board.pendingRoll));
}

std::string describe(const KalahBoard& board)
{
    return fmt::format("pits and stores {}", board.pitsAndStores);
}

std::string describe(const MatchSnapshot& match)
{
    std::string text =
        fmt::format("ruleset {} mode {} realm {} phase {} seat {} turn {} winner {} rng {:#x}\n{}\n"
                    "face {} cues {} (kind {}) bounces {}\n{}\n{}\n",
                    static_cast<int>(match.ruleset), match.modeIndex, match.realmIndex,
                    static_cast<int>(match.phase), match.activeSeat, match.turnNumber,
                    describe(match.winnerSeat), match.rngState,
                    std::visit([](const auto& board) { return describe(board); }, match.board),
                    match.lastDieFace, match.soundCueCounter, match.lastSoundCueKind,
                    match.diceBounceCount, match.headline, match.subline);
    for (const DieSnapshot& die : match.dice) {
        const platform::Quaternion& turn = die.orientation;
        text +=
            fmt::format("die at {} moving {} turned ({}, {}, {}, {}) spinning {} settled {} on {} "
                        "bounces {} timer {}\n",
                        describe(die.position), describe(die.velocity), turn.x, turn.y, turn.z,
                        turn.w, describe(die.angularVelocity), die.isSettled, die.settledValue,
                        die.bounceCount, die.settleTimer);
    }
    return text;
}

enum class FramePace { steady, random };

// One table of the shared match: its world and the frames it steps.
class Table {
public:
    Table(FramePace pace, std::uint64_t frameSeed, std::int64_t modeIndex, std::uint64_t seed)
        : world(modeIndex, seed)
        , m_pace(pace)
        , m_frameTimes{frameSeed}
    {
    }

    bool hasDiceInTheAir() const { return world.phase() == TurnPhase::rollingDice; }

    void stepFrames(std::uint64_t count)
    {
        for (std::uint64_t frame = 0; frame < count; ++frame) {
            world.step(nextFrameSeconds());
        }
    }

    // Steps frames until the throw in the air has come to rest and been resolved; false when
    // it never did.
    bool flyDiceToRest()
    {
        for (int frame = 0; frame < frameLimitPerThrow && hasDiceInTheAir(); ++frame) {
            world.step(nextFrameSeconds());
        }
        return !hasDiceInTheAir();
    }

    World world;

private:
    float nextFrameSeconds()
    {
        if (m_pace == FramePace::steady) {
            return steadyFrameSeconds;
        }
        const float unit = float(m_frameTimes.next() >> 40) / 16777216.0f;
        return shortestRandomFrameSeconds +
               unit * (longestRandomFrameSeconds - shortestRandomFrameSeconds);
    }

    FramePace m_pace;
    ChoiceGenerator m_frameTimes;
};

// The packet as it crosses the link: encoded on the sending table, decoded on the other and
// applied there, as the session host applies a partner's packet.
bool deliver(const VollarySharePlayPacket& packet, Table& receiver)
{
    const std::string wire = packet.encodedJSON();
    const VollarySharePlayPacket decoded = VollarySharePlayPacket::decodeJSON(wire);
    EXPECT_TRUE(decoded == packet) << wire;
    return receiver.world.applySharePlayPacket(decoded);
}

// What the seat to move picks: the primary action, one of the enabled option buttons (the
// doubling cube among them) or the action after the last button, which picks a later option.
std::int64_t chooseAction(const World& world, ChoiceGenerator& choices)
{
    std::vector<std::int64_t> actions{0};
    const std::vector<VollaryTacticalButton> buttons = world.tacticalButtons();
    for (const VollaryTacticalButton& button : buttons) {
        if (button.isEnabled) {
            actions.push_back(button.id);
        }
    }
    actions.push_back(std::int64_t(buttons.size()) + 1);
    return actions[choices.next() % actions.size()];
}

// A new match chosen on one table and announced to the other, as the session host's mode
// selection does it.
bool startNewMatch(Table& chooser, Table& partner, std::int64_t mode, std::uint64_t seed)
{
    chooser.world.configureMode(mode, seed);
    return deliver(VollarySharePlayPacket::matchReset(seed, mode, chooser.world.activeRealmIndex()),
                   partner);
}

std::string differences(const MatchSnapshot& first, const MatchSnapshot& second)
{
    return "first table:\n" + describe(first) + "second table:\n" + describe(second);
}

struct SoakTally {
    std::int64_t throws = 0;
    std::int64_t throwsOvertaken = 0;
    std::int64_t matchesWon = 0;
    std::int64_t matchesAbandoned = 0;
    std::int64_t matchesAbandonedOverFlyingDice = 0;
    std::int64_t cubeRaises = 0;
};

class LockstepSoak : public testing::TestWithParam<std::int64_t> {};

} // namespace

// Seat 0 plays on a table drawn at 1/144 s, seat 1 on one whose frames last 1 to 50 ms. The
// acting table flies its own throw to rest before it acts again; the other table mostly does too,
// but now and then the partner's next packet arrives while its dice are still in the air and
// lands them. A won match is followed by a new one announced by the winner's table, and now and
// then a player abandons the match for a new one, perhaps while the partner's dice still fly.
TEST_P(LockstepSoak, TablesStayIdenticalThroughTenThousandActions)
{
    const std::int64_t mode = GetParam();
    ChoiceGenerator choices{0x50A4'0000 + std::uint64_t(mode)};
    // The tables begin apart, in another game, until the session's reset reaches both.
    std::array<Table, 2> tables{Table(FramePace::steady, 11, (mode + 1) % 3, 1),
                                Table(FramePace::random, 23, (mode + 2) % 3, 2)};
    const auto reset =
        VollarySharePlayPacket::matchReset(0xB5120262600 + std::uint64_t(mode), mode, 0);
    for (Table& table : tables) {
        ASSERT_TRUE(deliver(reset, table));
    }
    ASSERT_TRUE(MatchSnapshot(tables[0].world) == MatchSnapshot(tables[1].world))
        << differences(MatchSnapshot(tables[0].world), MatchSnapshot(tables[1].world));

    SoakTally tally;
    std::int64_t accepted = 0;
    while (accepted < actionsPerGame) {
        // At most the table that received the last throw still has dice in the air.
        ASSERT_FALSE(tables[0].hasDiceInTheAir() && tables[1].hasDiceInTheAir());
        const std::size_t resting = tables[0].hasDiceInTheAir() ? 1 : 0;
        if (choices.next() % 250 == 0) {
            tally.matchesAbandoned += 1;
            Table& chooser = tables[resting];
            Table& partner = tables[1 - resting];
            tally.matchesAbandonedOverFlyingDice += partner.hasDiceInTheAir() ? 1 : 0;
            ASSERT_TRUE(startNewMatch(chooser, partner, mode, choices.next() | 1));
            ASSERT_TRUE(MatchSnapshot(chooser.world) == MatchSnapshot(partner.world))
                << "after the match abandoned at action " << accepted << "\n"
                << differences(MatchSnapshot(chooser.world), MatchSnapshot(partner.world));
            continue;
        }

        const std::int64_t seat = tables[resting].world.activePlayerIndex();
        ASSERT_TRUE(seat == 0 || seat == 1);
        Table& actor = tables[std::size_t(seat)];
        Table& partner = tables[std::size_t(1 - seat)];
        // A player acts on the faces their own table shows.
        ASSERT_TRUE(actor.flyDiceToRest());

        const std::int64_t action = chooseAction(actor.world, choices);
        const std::int64_t cubeBefore = actor.world.bgDoublingCube();
        const std::uint64_t rngStateBefore = actor.world.rngState();
        ASSERT_TRUE(actor.world.executeAction(action)) << "action " << action;
        accepted += 1;
        tally.cubeRaises += actor.world.bgDoublingCube() > cubeBefore ? 1 : 0;
        ASSERT_TRUE(deliver(
            VollarySharePlayPacket::gameAction(accepted, seat, action, rngStateBefore), partner))
            << "action " << accepted;

        if (actor.hasDiceInTheAir()) {
            tally.throws += 1;
            ASSERT_TRUE(actor.flyDiceToRest());
            if (choices.next() % 3 == 0) {
                partner.stepFrames(choices.next() % 40);
            } else {
                ASSERT_TRUE(partner.flyDiceToRest());
            }
        }
        // Frames in which nothing flies change nothing of the match.
        actor.stepFrames(choices.next() % 3);
        if (partner.hasDiceInTheAir()) {
            // Compared once the next packet has landed them.
            tally.throwsOvertaken += 1;
            continue;
        }
        partner.stepFrames(choices.next() % 3);
        const MatchSnapshot acting(actor.world);
        const MatchSnapshot partnered(partner.world);
        ASSERT_TRUE(acting == partnered) << "game " << mode << ", after action " << accepted << "\n"
                                         << differences(acting, partnered);

        if (actor.world.winnerSeatIndex()) {
            tally.matchesWon += 1;
            ASSERT_TRUE(startNewMatch(actor, partner, mode, choices.next() | 1));
            ASSERT_TRUE(MatchSnapshot(actor.world) == MatchSnapshot(partner.world))
                << "after the match won at action " << accepted << "\n"
                << differences(MatchSnapshot(actor.world), MatchSnapshot(partner.world));
        }
    }

    // The soak went through what it is meant to: whole matches and abandoned ones, and for the
    // games with dice, throws landed by frames and throws landed by the partner's next packet.
    EXPECT_GT(tally.matchesWon, 0);
    EXPECT_GT(tally.matchesAbandoned, 0);
    if (mode != kalahMode) {
        EXPECT_GT(tally.throws, 0);
        EXPECT_GT(tally.throwsOvertaken, 0);
        EXPECT_LT(tally.throwsOvertaken, tally.throws);
        EXPECT_GT(tally.matchesAbandonedOverFlyingDice, 0);
    }
    if (mode == backgammonMode) {
        EXPECT_GT(tally.cubeRaises, 0);
    }
}

// A new match started while one table's throw is still in the air, the other's at rest: the
// throw lands first on both, so that the face shown and the bounces carried into the new match
// agree.
TEST(Lockstep, NewMatchOverAThrowInTheAirLandsItFirst)
{
    enum class StillInTheAir { partnersThrow, choosersThrow };
    for (const std::int64_t mode : {backgammonMode, royalUrMode}) {
        for (const StillInTheAir inTheAir :
             {StillInTheAir::partnersThrow, StillInTheAir::choosersThrow}) {
            SCOPED_TRACE("game " + std::to_string(mode) +
                         (inTheAir == StillInTheAir::partnersThrow ? ", partner's throw"
                                                                   : ", chooser's throw"));
            Table chooser(FramePace::steady, 1, mode, 0x5EED);
            Table partner(FramePace::random, 2, mode, 0x5EED);
            const std::uint64_t rngStateBefore = chooser.world.rngState();
            ASSERT_TRUE(chooser.world.executeAction(0));
            ASSERT_TRUE(
                deliver(VollarySharePlayPacket::gameAction(1, 0, 0, rngStateBefore), partner));
            Table& landing = inTheAir == StillInTheAir::partnersThrow ? chooser : partner;
            ASSERT_TRUE(landing.flyDiceToRest());

            ASSERT_TRUE(startNewMatch(chooser, partner, mode, 77));
            const MatchSnapshot chosen(chooser.world);
            const MatchSnapshot partnered(partner.world);
            EXPECT_TRUE(chosen == partnered) << differences(chosen, partnered);
            EXPECT_EQ(chooser.world.phase(), TurnPhase::awaitingRollOrPit);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Games, LockstepSoak,
                         testing::Values(backgammonMode, royalUrMode, kalahMode),
                         [](const testing::TestParamInfo<std::int64_t>& info) {
                             switch (info.param) {
                             case backgammonMode:
                                 return std::string("Backgammon");
                             case royalUrMode:
                                 return std::string("RoyalGameOfUr");
                             default:
                                 return std::string("Kalah");
                             }
                         });
