// Two tables of one shared match wired back to back through their referees: every packet goes
// out as the link's JSON text and is decoded on the other side, in the order it was sent, when
// the test delivers it. One side may be tampered with, as a modified partner would.

#include "WorldTestSupport.h"

#include "engine/session/shareplay/SharedMatchReferee.h"
#include "engine/world/VollarySharePlayPacket.h"

#include <deque>
#include <functional>
#include <string>
#include <variant>

namespace {

using Packet = VollarySharePlayPacket;
using Side = SharedMatchReferee::Side;
using Outcome = SharedMatchReferee::Outcome;

constexpr std::uint64_t sharedSeed = 0xB5120262600;
// The attack seen on a real table: the first throw of seat 0, sent by the other table.
constexpr std::string_view otherSeatsThrow =
    R"({"gameAction":{"turnNumber":1,"seatIndex":0,"actionID":0,"rngStateBefore":963}})";

struct Table {
    Table(Side side, std::int64_t mode)
        : world(mode, sharedSeed)
        , referee(world, side,
                  [this](const Packet& packet) { outbox.push_back(packet.encodedJSON()); })
    {
    }

    World world;
    std::deque<std::string> outbox;
    SharedMatchReferee referee;
};

class SharedMatch : public ::testing::Test {
protected:
    // Both tables start the session's match; with `delivered`, every first packet is read.
    void start(std::int64_t mode, bool delivered = true)
    {
        m_host = std::make_unique<Table>(Side::host, mode);
        m_joiner = std::make_unique<Table>(Side::joiner, mode);
        const Packet::MatchReset reset{.seed = sharedSeed, .modeIndex = mode, .realmIndex = 0};
        ASSERT_TRUE(m_host->referee.startMatch(reset, false));
        ASSERT_TRUE(m_joiner->referee.startMatch(reset, false));
        if (delivered) {
            deliver();
        }
    }

    // Hands every packet in flight to the other table, both ways, until none is left. A
    // tamper hook may rewrite or drop (nullopt) what the joiner sends.
    void deliver()
    {
        while (!m_host->outbox.empty() || !m_joiner->outbox.empty()) {
            deliverOne(*m_host, *m_joiner, {});
            deliverOne(*m_joiner, *m_host, m_tamperJoiner);
        }
    }

    static void deliverOne(Table& from, Table& to,
                           const std::function<std::optional<Packet>(Packet)>& tamper)
    {
        if (from.outbox.empty()) {
            return;
        }
        Packet packet = Packet::decodeJSON(from.outbox.front());
        from.outbox.pop_front();
        if (tamper) {
            const std::optional<Packet> changed = tamper(packet);
            if (!changed) {
                return;
            }
            packet = *changed;
        }
        // Resets are the session host's to play, as it does: the hosting table answers one.
        if (const auto* reset = std::get_if<Packet::MatchReset>(&packet.payload)) {
            to.referee.startMatch(*reset, to.referee.side() == Side::host);
            return;
        }
        to.referee.receive(packet);
    }

    // The table whose player plays the seat to move.
    Table& tableToMove()
    {
        return m_host->world.activePlayerIndex() == SharedMatchReferee::hostSeat ? *m_host
                                                                                 : *m_joiner;
    }

    // One action of the seat to move, played where it is played, its dice flown to rest on
    // both tables and every packet delivered.
    void playOne(std::int64_t actionID = 0)
    {
        const std::int64_t seat = m_host->world.activePlayerIndex();
        if (!m_host->world.isSeatHuman()[std::size_t(seat)]) {
            m_host->referee.playComputerAction();
            m_joiner->referee.playComputerAction();
        } else {
            ASSERT_EQ(tableToMove().referee.playLocalAction(actionID), Outcome::played);
        }
        deliver();
        m_host->world.landDiceInFlight();
        m_joiner->world.landDiceInFlight();
    }

    void expectInStep(const std::string& where)
    {
        EXPECT_EQ(m_host->world.matchStateEncoding(), m_joiner->world.matchStateEncoding())
            << where;
        EXPECT_EQ(m_host->referee.fingerprint(), m_joiner->referee.fingerprint()) << where;
    }

    std::unique_ptr<Table> m_host;
    std::unique_ptr<Table> m_joiner;
    std::function<std::optional<Packet>(Packet)> m_tamperJoiner;
};

std::vector<glm::vec3> dicePositions(const World& world)
{
    std::vector<glm::vec3> positions;
    for (const VollaryDieBody& die : world.dice()) {
        positions.push_back(die.position);
    }
    return positions;
}

} // namespace

TEST_F(SharedMatch, HonestTablesPlayWholeMatchesInStepInEveryMode)
{
    for (const std::int64_t mode : {backgammonMode, royalUrMode, kalahMode, versusComputerMode}) {
        start(mode);
        for (int action = 0; action < 4000 && !m_host->world.winnerSeatIndex(); ++action) {
            playOne();
            expectInStep("mode " + std::to_string(mode) + " action " + std::to_string(action));
            if (HasFailure()) {
                return;
            }
        }
        EXPECT_TRUE(m_host->world.winnerSeatIndex().has_value()) << "mode " << mode;
        EXPECT_EQ(m_host->referee.refusedPackets(), 0) << "mode " << mode;
        EXPECT_EQ(m_joiner->referee.refusedPackets(), 0) << "mode " << mode;
    }
}

TEST_F(SharedMatch, APacketForTheOtherSeatIsRefusedAndChangesNothing)
{
    start(backgammonMode);
    const std::string hostBefore = m_host->world.matchStateEncoding();
    EXPECT_FALSE(m_host->referee.receive(Packet::decodeJSON(otherSeatsThrow)));
    EXPECT_EQ(m_host->referee.refusedPackets(), 1);
    EXPECT_EQ(m_host->world.matchStateEncoding(), hostBefore);
    EXPECT_EQ(m_host->world.phase(), TurnPhase::awaitingRollOrPit);

    // Nor can the host play the joiner's seat on the joining table.
    playOne();
    while (m_host->world.activePlayerIndex() == 0) {
        playOne();
    }
    const std::string joinerBefore = m_joiner->world.matchStateEncoding();
    EXPECT_FALSE(m_joiner->referee.receive(
        Packet::gameAction(m_joiner->referee.nextTurnNumber(), 1, 0, m_joiner->world.rngState())));
    EXPECT_EQ(m_joiner->referee.refusedPackets(), 1);
    EXPECT_EQ(m_joiner->world.matchStateEncoding(), joinerBefore);
    // A table's own keys cannot play the partner's seat either.
    EXPECT_EQ(m_host->referee.playLocalAction(0), Outcome::refused);
}

TEST_F(SharedMatch, AWrongRandomStateIsRefusedCountedAndTheJoinerComesBackInStep)
{
    start(royalUrMode);
    while (m_host->world.activePlayerIndex() == 0) {
        playOne();
    }
    const std::int64_t matchNumber = m_host->referee.matchNumber();
    const std::int64_t actionsKept = m_host->referee.actionsThisMatch();
    ASSERT_GT(actionsKept, 0);

    // The modified joiner throws from a state of its choosing.
    m_tamperJoiner = [](Packet packet) -> std::optional<Packet> {
        if (auto* action = std::get_if<Packet::GameAction>(&packet.payload)) {
            action->rngStateBefore = 963;
        }
        return packet;
    };
    ASSERT_EQ(m_joiner->referee.playLocalAction(0), Outcome::played);
    m_joiner->world.landDiceInFlight();
    deliver();
    m_tamperJoiner = nullptr;
    EXPECT_EQ(m_host->referee.refusedPackets(), 1);
    EXPECT_EQ(m_joiner->referee.refusedPackets(), 0) << "the host's state matched a kept one";
    EXPECT_EQ(m_joiner->world.phase(), TurnPhase::awaitingRollOrPit) << "the throw was taken back";
    expectInStep("after the host's state");
    EXPECT_EQ(m_joiner->referee.matchNumber(), matchNumber) << "the match was kept";
    EXPECT_EQ(m_host->referee.actionsThisMatch(), actionsKept);

    // The joiner throws again, and the same shares give the same throw on both tables.
    for (int action = 0; action < 200 && !m_host->world.winnerSeatIndex(); ++action) {
        playOne();
        expectInStep("action " + std::to_string(action));
    }
    EXPECT_EQ(m_host->referee.refusedPackets(), 1);
}

TEST_F(SharedMatch, AHostileMatchStateIsCountedAndIgnored)
{
    start(backgammonMode);
    playOne();
    const std::string before = m_joiner->world.matchStateEncoding();
    EXPECT_FALSE(m_joiner->referee.receive(Packet::matchState(1LL << 32 | 1, {})));
    EXPECT_FALSE(m_joiner->referee.receive(
        Packet::matchState(m_joiner->referee.nextTurnNumber(), m_joiner->referee.fingerprint())));
    EXPECT_EQ(m_joiner->referee.refusedPackets(), 2);
    EXPECT_EQ(m_joiner->world.matchStateEncoding(), before);
}

TEST_F(SharedMatch, ARefusedPacketLeavesFlyingDiceFlying)
{
    start(royalUrMode);
    ASSERT_EQ(m_host->referee.playLocalAction(0), Outcome::played);
    m_host->world.step(1.0f / 60);
    ASSERT_EQ(m_host->world.phase(), TurnPhase::rollingDice);
    const std::vector<glm::vec3> flying = dicePositions(m_host->world);

    // The joiner's seat at the next turn number: the host lands its dice to look, then refuses.
    EXPECT_FALSE(m_host->referee.receive(
        Packet::gameAction(m_host->referee.nextTurnNumber(), 1, 0, m_host->world.rngState())));
    EXPECT_FALSE(m_host->referee.receive(Packet::decodeJSON(otherSeatsThrow)));
    EXPECT_EQ(m_host->referee.refusedPackets(), 2);
    EXPECT_EQ(m_host->world.phase(), TurnPhase::rollingDice);
    EXPECT_EQ(dicePositions(m_host->world), flying);

    // The world's own replay refuses the same way.
    World world(royalUrMode, 5);
    ASSERT_TRUE(world.executeAction(0));
    world.step(1.0f / 60);
    const std::vector<glm::vec3> worldFlying = dicePositions(world);
    EXPECT_FALSE(world.applySharePlayPacket(Packet::gameAction(1, 1, 0, 963)));
    EXPECT_EQ(world.phase(), TurnPhase::rollingDice);
    EXPECT_EQ(dicePositions(world), worldFlying);
}

TEST_F(SharedMatch, AnActionAcrossAResetIsRefused)
{
    start(kalahMode);
    while (m_host->world.activePlayerIndex() == 0) {
        playOne();
    }
    // The joiner sows while the host starts a new match; each is on its way to the other.
    ASSERT_EQ(m_joiner->referee.playLocalAction(1), Outcome::played);
    ASSERT_TRUE(m_host->referee.startMatch(
        {.seed = 77, .modeIndex = backgammonMode, .realmIndex = 2}, true));
    deliver();
    EXPECT_EQ(m_host->referee.refusedPackets(), 1);
    EXPECT_EQ(m_host->referee.matchNumber(), 2);
    EXPECT_EQ(m_joiner->referee.matchNumber(), 2);
    EXPECT_EQ(m_joiner->world.ruleset(), BrimmochGameRuleset::backgammon);
    expectInStep("new match");
    playOne();
    expectInStep("first throw of the new match");
}

TEST_F(SharedMatch, NoStateAPartnerChoosesChangesAThrow)
{
    start(backgammonMode);
    while (m_host->world.activePlayerIndex() == 0) {
        playOne();
    }
    // The modified joiner sends its reveal and then its throw from every state it likes; only
    // the state both shares give is taken, whatever the joiner's own world did.
    std::optional<Packet> reveal;
    std::optional<Packet> honestThrow;
    m_tamperJoiner = [&](Packet packet) -> std::optional<Packet> {
        if (std::holds_alternative<Packet::DiceReveal>(packet.payload)) {
            reveal = packet;
        } else if (std::holds_alternative<Packet::GameAction>(packet.payload)) {
            honestThrow = packet;
        }
        return std::nullopt;
    };
    ASSERT_EQ(m_joiner->referee.playLocalAction(0), Outcome::played);
    deliver();
    m_tamperJoiner = nullptr;
    ASSERT_TRUE(reveal && honestThrow);
    const std::string before = m_host->world.matchStateEncoding();
    const auto& action = std::get<Packet::GameAction>(honestThrow->payload);

    // A share other than the one committed to is refused, and no second commitment is taken.
    auto otherShare = std::get<Packet::DiceReveal>(reveal->payload);
    otherShare.share[0] ^= 1;
    EXPECT_FALSE(m_host->referee.receive({otherShare}));
    EXPECT_FALSE(m_host->referee.receive(Packet::diceCommit(
        otherShare.matchNumber, 1, otherShare.throwNumber,
        SharedMatchReferee::commitment(otherShare.matchNumber, Side::joiner, 1,
                                       otherShare.throwNumber, otherShare.share))));
    ASSERT_TRUE(m_host->referee.receive(*reveal) == false);
    const std::int64_t refusedBefore = m_host->referee.refusedPackets();
    for (const std::uint64_t chosen :
         {std::uint64_t{963}, std::uint64_t{2}, std::uint64_t{0}, ~std::uint64_t{0},
          action.rngStateBefore + 1, action.rngStateBefore - 1, sharedSeed}) {
        EXPECT_FALSE(m_host->referee.receive(
            Packet::gameAction(action.turnNumber, 1, action.actionID, chosen)));
        EXPECT_EQ(m_host->world.matchStateEncoding(), before);
    }
    EXPECT_EQ(m_host->referee.refusedPackets(), refusedBefore + 7);
    // The host's answers would take the modified joiner's throw back; it is sent once more.
    m_host->outbox.clear();
    EXPECT_TRUE(m_host->referee.receive(*honestThrow));
    m_host->world.landDiceInFlight();
    m_joiner->world.landDiceInFlight();
    deliver();
    expectInStep("after the one throw both shares give");
}

TEST_F(SharedMatch, KnowingTheSeedDoesNotTellTheNextThrow)
{
    // A lone table with the shared seed throws from the seed's stream; a shared match does not.
    World lone(backgammonMode, sharedSeed);
    const std::uint64_t seedStream = lone.rngState();

    std::vector<std::uint64_t> firstThrows;
    for (int session = 0; session < 2; ++session) {
        start(backgammonMode, false);
        while (!m_host->outbox.empty()) {
            deliverOne(*m_host, *m_joiner, {});
        }
        // The host holds no share of the joiner's yet: its throw waits, undrawn.
        EXPECT_EQ(m_host->referee.playLocalAction(0), Outcome::waiting);
        EXPECT_EQ(m_host->world.phase(), TurnPhase::awaitingRollOrPit);
        EXPECT_EQ(m_host->referee.pendingLocalAction(), 0);
        EXPECT_EQ(m_host->referee.playLocalAction(0), Outcome::refused) << "one waits at most";

        // The joiner's commitments and share arrive, and the waiting throw is played.
        while (!m_joiner->outbox.empty()) {
            deliverOne(*m_joiner, *m_host, {});
        }
        EXPECT_EQ(m_host->world.phase(), TurnPhase::rollingDice);
        std::optional<std::uint64_t> thrownFrom;
        for (const std::string& text : m_host->outbox) {
            const Packet packet = Packet::decodeJSON(text);
            if (const auto* action = std::get_if<Packet::GameAction>(&packet.payload)) {
                thrownFrom = action->rngStateBefore;
            }
        }
        ASSERT_TRUE(thrownFrom.has_value());
        EXPECT_NE(*thrownFrom, seedStream);
        firstThrows.push_back(*thrownFrom);
        deliver();
        m_host->world.landDiceInFlight();
        m_joiner->world.landDiceInFlight();
        expectInStep("session " + std::to_string(session));
    }
    EXPECT_NE(firstThrows[0], firstThrows[1]) << "fresh shares, a fresh throw";
}

TEST(SharedMatchDerivation, CommitmentsAndThrowStatesBindEveryInput)
{
    const SharedMatchReferee::Bytes32 share{1, 2, 3};
    const SharedMatchReferee::Bytes32 other{1, 2, 4};
    const auto commitment = SharedMatchReferee::commitment(1, Side::host, 0, 0, share);
    EXPECT_NE(commitment, SharedMatchReferee::commitment(2, Side::host, 0, 0, share));
    EXPECT_NE(commitment, SharedMatchReferee::commitment(1, Side::joiner, 0, 0, share));
    EXPECT_NE(commitment, SharedMatchReferee::commitment(1, Side::host, 1, 0, share));
    EXPECT_NE(commitment, SharedMatchReferee::commitment(1, Side::host, 0, 1, share));
    EXPECT_NE(commitment, SharedMatchReferee::commitment(1, Side::host, 0, 0, other));

    const std::uint64_t state = SharedMatchReferee::throwState(1, 0, 0, share, other);
    EXPECT_NE(state, 0u);
    EXPECT_EQ(state, SharedMatchReferee::throwState(1, 0, 0, share, other));
    EXPECT_NE(state, SharedMatchReferee::throwState(1, 0, 0, other, share));
    EXPECT_NE(state, SharedMatchReferee::throwState(1, 1, 0, share, other));
    EXPECT_NE(state, SharedMatchReferee::throwState(1, 0, 1, share, other));
    EXPECT_NE(state, SharedMatchReferee::throwState(2, 0, 0, share, other));
}
