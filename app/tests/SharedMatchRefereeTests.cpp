// Two tables of one shared match wired back to back through their referees: every packet goes
// out as the link's JSON text and is decoded on the other side, in the order it was sent, when
// the test delivers it. One side may be tampered with, as a modified partner would.

#include "WorldTestSupport.h"

#include "engine/session/shareplay/SharedMatchReferee.h"
#include "engine/world/VollarySharePlayPacket.h"

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <variant>

namespace {

using Packet = VollarySharePlayPacket;
using Side = SharedMatchReferee::Side;
using Outcome = SharedMatchReferee::Outcome;

constexpr std::uint64_t sharedSeed = 0xB5120262600;
// The attack seen on a real table: the first throw of seat 0, sent by the other table.
constexpr std::string_view otherSeatsThrow =
    R"({"gameAction":{"turnNumber":1,"seatIndex":0,"actionID":0,"rngStateBefore":963}})";

// A throw of one match: the match, the seat and the seat's throw number.
using ThrowKey = std::tuple<std::int64_t, std::int64_t, std::int64_t>;

ThrowKey keyOf(const Packet::DiceReveal& reveal)
{
    return {reveal.matchNumber, reveal.seatIndex, reveal.throwNumber};
}

struct Table {
    Table(Side side, std::int64_t mode, const std::chrono::steady_clock::time_point& now)
        : world(mode, sharedSeed)
        , m_now(now)
    {
        newSession(side);
    }

    // A session of its own, with a referee of its own, over the same world.
    void newSession(Side side)
    {
        outbox.clear();
        m_referee = std::make_unique<SharedMatchReferee>(
            world, side, [this](const Packet& packet) { sent(packet); },
            &SharedMatchReferee::systemShare, [this] { return m_now; });
    }
    SharedMatchReferee& referee() const { return *m_referee; }

    // The thrower sends its share and its throwing action one after the other; the other
    // table's share follows something else.
    void sent(const Packet& packet)
    {
        if (const auto* reveal = std::get_if<Packet::DiceReveal>(&packet.payload)) {
            lastReveal = keyOf(*reveal);
        } else if (const auto* action = std::get_if<Packet::GameAction>(&packet.payload)) {
            if (lastReveal && std::get<1>(*lastReveal) == action->seatIndex) {
                throwActionsSent.insert(*lastReveal);
            }
            lastReveal.reset();
        } else {
            lastReveal.reset();
        }
        outbox.push_back(packet.encodedJSON());
    }

    World world;
    std::deque<std::string> outbox;
    std::optional<ThrowKey> lastReveal;
    // The throws whose action this table has sent.
    std::set<ThrowKey> throwActionsSent;

private:
    const std::chrono::steady_clock::time_point& m_now;
    std::unique_ptr<SharedMatchReferee> m_referee;
};

class SharedMatch : public ::testing::Test {
protected:
    // Both tables start the session's match; with `delivered`, every first packet is read.
    void start(std::int64_t mode, bool delivered = true)
    {
        m_host = std::make_unique<Table>(Side::host, mode, m_now);
        m_joiner = std::make_unique<Table>(Side::joiner, mode, m_now);
        const Packet::MatchReset reset{.seed = sharedSeed, .modeIndex = mode, .realmIndex = 0};
        ASSERT_TRUE(m_host->referee().startMatch(reset, false));
        ASSERT_TRUE(m_joiner->referee().startMatch(reset, false));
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

    // Every table holds its own share of every throw from the start; with the partner's, it
    // knows the throw. That must not come before the thrower has sent its action.
    void expectThrowActionSentBeforeBothSharesMeet(const Packet& packet) const
    {
        const auto* reveal = std::get_if<Packet::DiceReveal>(&packet.payload);
        if (reveal == nullptr) {
            return;
        }
        const ThrowKey key = keyOf(*reveal);
        m_sharesChecked += 1;
        EXPECT_TRUE(m_host->throwActionsSent.contains(key) ||
                    m_joiner->throwActionsSent.contains(key))
            << "both shares of throw " << reveal->throwNumber << " of seat " << reveal->seatIndex
            << " meet before its action was sent";
    }

    void deliverOne(Table& from, Table& to,
                    const std::function<std::optional<Packet>(Packet)>& tamper) const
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
        expectThrowActionSentBeforeBothSharesMeet(packet);
        // Resets are the session host's to play, as it does: the hosting table answers one.
        if (const auto* reset = std::get_if<Packet::MatchReset>(&packet.payload)) {
            to.referee().startMatch(*reset, to.referee().side() == Side::host);
            return;
        }
        to.referee().receive(packet);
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
            // The hosting table plays the computer for both.
            ASSERT_EQ(m_joiner->referee().playComputerAction(), Outcome::refused);
            ASSERT_NE(m_host->referee().playComputerAction(), Outcome::refused);
        } else {
            ASSERT_NE(tableToMove().referee().playLocalAction(actionID), Outcome::refused);
        }
        deliver();
        m_host->world.landDiceInFlight();
        m_joiner->world.landDiceInFlight();
    }

    void expectInStep(const std::string& where)
    {
        EXPECT_EQ(m_host->world.matchStateEncoding(), m_joiner->world.matchStateEncoding())
            << where;
        EXPECT_EQ(m_host->referee().fingerprint(), m_joiner->referee().fingerprint()) << where;
    }

    std::unique_ptr<Table> m_host;
    std::unique_ptr<Table> m_joiner;
    std::function<std::optional<Packet>(Packet)> m_tamperJoiner;
    mutable int m_sharesChecked = 0;
    // The referees' clock, moved by hand.
    std::chrono::steady_clock::time_point m_now;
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
        EXPECT_EQ(m_host->referee().refusedPackets(), 0) << "mode " << mode;
        EXPECT_EQ(m_joiner->referee().refusedPackets(), 0) << "mode " << mode;
    }
}

TEST_F(SharedMatch, APacketForTheOtherSeatIsRefusedAndChangesNothing)
{
    start(backgammonMode);
    const std::string hostBefore = m_host->world.matchStateEncoding();
    EXPECT_FALSE(m_host->referee().receive(Packet::decodeJSON(otherSeatsThrow)));
    EXPECT_EQ(m_host->referee().refusedPackets(), 1);
    EXPECT_EQ(m_host->world.matchStateEncoding(), hostBefore);
    EXPECT_EQ(m_host->world.phase(), TurnPhase::awaitingRollOrPit);

    // Nor can the host play the joiner's seat on the joining table.
    playOne();
    while (m_host->world.activePlayerIndex() == 0) {
        playOne();
    }
    const std::string joinerBefore = m_joiner->world.matchStateEncoding();
    EXPECT_FALSE(m_joiner->referee().receive(Packet::gameAction(
        m_joiner->referee().nextTurnNumber(), 1, 0, m_joiner->world.rngState())));
    EXPECT_EQ(m_joiner->referee().refusedPackets(), 1);
    EXPECT_EQ(m_joiner->world.matchStateEncoding(), joinerBefore);
    // A table's own keys cannot play the partner's seat either.
    EXPECT_EQ(m_host->referee().playLocalAction(0), Outcome::refused);
}

TEST_F(SharedMatch, AWrongRandomStateIsRefusedCountedAndTheJoinerComesBackInStep)
{
    start(royalUrMode);
    while (m_host->world.activePlayerIndex() == 0) {
        playOne();
    }
    const std::int64_t matchNumber = m_host->referee().matchNumber();
    const std::int64_t actionsKept = m_host->referee().actionsThisMatch();
    ASSERT_GT(actionsKept, 0);

    // The modified joiner throws from a state of its choosing.
    m_tamperJoiner = [](Packet packet) -> std::optional<Packet> {
        if (auto* action = std::get_if<Packet::GameAction>(&packet.payload)) {
            action->rngStateBefore = 963;
        }
        return packet;
    };
    ASSERT_EQ(m_joiner->referee().playLocalAction(0), Outcome::waiting);
    deliver();
    m_tamperJoiner = nullptr;
    EXPECT_EQ(m_host->referee().refusedPackets(), 1);
    EXPECT_EQ(m_joiner->referee().refusedPackets(), 0) << "the host's state matched the joiner's";
    EXPECT_EQ(m_joiner->world.phase(), TurnPhase::awaitingRollOrPit) << "the throw never landed";
    EXPECT_FALSE(m_joiner->referee().pendingLocalAction().has_value());
    expectInStep("after the host's state");
    EXPECT_EQ(m_joiner->referee().matchNumber(), matchNumber) << "the match was kept";
    EXPECT_EQ(m_host->referee().actionsThisMatch(), actionsKept);

    // The joiner throws again, and the same shares give the same throw on both tables.
    for (int action = 0; action < 200 && !m_host->world.winnerSeatIndex(); ++action) {
        playOne();
        expectInStep("action " + std::to_string(action));
    }
    EXPECT_EQ(m_host->referee().refusedPackets(), 1);
}

TEST_F(SharedMatch, AHostileMatchStateIsCountedAndIgnored)
{
    start(backgammonMode);
    playOne();
    const std::string before = m_joiner->world.matchStateEncoding();
    EXPECT_FALSE(m_joiner->referee().receive(Packet::matchState(1LL << 32 | 1, {})));
    EXPECT_FALSE(m_joiner->referee().receive(Packet::matchState(
        m_joiner->referee().nextTurnNumber(), m_joiner->referee().fingerprint())));
    EXPECT_EQ(m_joiner->referee().refusedPackets(), 2);
    EXPECT_EQ(m_joiner->world.matchStateEncoding(), before);
}

TEST_F(SharedMatch, ARefusedPacketLeavesFlyingDiceFlying)
{
    start(royalUrMode);
    ASSERT_EQ(m_host->referee().playLocalAction(0), Outcome::waiting);
    deliver();
    m_host->world.step(1.0f / 60);
    ASSERT_EQ(m_host->world.phase(), TurnPhase::rollingDice);
    const std::vector<glm::vec3> flying = dicePositions(m_host->world);

    // The joiner's seat at the next turn number: the host lands its dice to look, then refuses.
    EXPECT_FALSE(m_host->referee().receive(
        Packet::gameAction(m_host->referee().nextTurnNumber(), 1, 0, m_host->world.rngState())));
    EXPECT_FALSE(m_host->referee().receive(Packet::decodeJSON(otherSeatsThrow)));
    EXPECT_EQ(m_host->referee().refusedPackets(), 2);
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
    ASSERT_EQ(m_joiner->referee().playLocalAction(1), Outcome::played);
    ASSERT_TRUE(m_host->referee().startMatch(
        {.seed = 77, .modeIndex = backgammonMode, .realmIndex = 2}, true));
    deliver();
    EXPECT_EQ(m_host->referee().refusedPackets(), 1);
    EXPECT_EQ(m_host->referee().matchNumber(), 2);
    EXPECT_EQ(m_joiner->referee().matchNumber(), 2);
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
    // The modified joiner sends its reveal and then its throw naming every state it likes; a
    // throw names none, and only the state both shares give is ever played.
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
    ASSERT_EQ(m_joiner->referee().playLocalAction(0), Outcome::waiting);
    deliver();
    m_tamperJoiner = nullptr;
    ASSERT_TRUE(reveal && honestThrow);
    const std::string before = m_host->world.matchStateEncoding();
    const auto& action = std::get<Packet::GameAction>(honestThrow->payload);
    EXPECT_EQ(action.rngStateBefore, 0u);

    // A share other than the one committed to is refused, and no second commitment is taken.
    auto otherShare = std::get<Packet::DiceReveal>(reveal->payload);
    otherShare.share[0] ^= 1;
    EXPECT_FALSE(m_host->referee().receive({otherShare}));
    EXPECT_FALSE(m_host->referee().receive(Packet::diceCommit(
        otherShare.matchNumber, 1, otherShare.throwNumber,
        SharedMatchReferee::commitment(otherShare.matchNumber, Side::joiner, 1,
                                       otherShare.throwNumber, otherShare.share))));
    ASSERT_FALSE(m_host->referee().receive(*reveal));
    const std::int64_t refusedBefore = m_host->referee().refusedPackets();
    for (const std::uint64_t chosen : {std::uint64_t{963}, std::uint64_t{2}, ~std::uint64_t{0},
                                       m_host->world.rngState(), sharedSeed}) {
        EXPECT_FALSE(m_host->referee().receive(
            Packet::gameAction(action.turnNumber, 1, action.actionID, chosen)));
        EXPECT_EQ(m_host->world.matchStateEncoding(), before);
    }
    EXPECT_EQ(m_host->referee().refusedPackets(), refusedBefore + 5);
    // The host's answers would call the modified joiner's throw off; it is sent once more.
    m_host->outbox.clear();
    EXPECT_TRUE(m_host->referee().receive(*honestThrow));
    deliver();
    EXPECT_EQ(m_joiner->world.phase(), TurnPhase::rollingDice) << "the host's share came";
    m_host->world.landDiceInFlight();
    m_joiner->world.landDiceInFlight();
    expectInStep("after the one throw both shares give");
}

TEST_F(SharedMatch, AThrowWaitsForThePartnersCommitmentAndKnowingTheSeedTellsNothing)
{
    // A lone table with the shared seed throws from the seed's stream; a shared match does not.
    World lone(backgammonMode, sharedSeed);
    ASSERT_TRUE(lone.executeAction(0));
    const std::uint64_t seedStreamAfter = lone.rngState();

    std::vector<std::uint64_t> statesAfterFirstThrow;
    for (int session = 0; session < 2; ++session) {
        start(backgammonMode, false);
        while (!m_host->outbox.empty()) {
            deliverOne(*m_host, *m_joiner, {});
        }
        // The host holds no commitment of the joiner's yet: its throw waits, its share unshown.
        EXPECT_EQ(m_host->referee().playLocalAction(0), Outcome::waiting);
        EXPECT_EQ(m_host->world.phase(), TurnPhase::awaitingRollOrPit);
        EXPECT_EQ(m_host->referee().pendingLocalAction(), 0);
        EXPECT_TRUE(m_host->outbox.empty());
        EXPECT_EQ(m_host->referee().playLocalAction(0), Outcome::refused) << "one waits at most";

        // The joiner's commitments arrive: the host's share and action go out, the joiner's
        // share comes back, and the throw is played on both tables.
        while (!m_joiner->outbox.empty()) {
            deliverOne(*m_joiner, *m_host, {});
        }
        EXPECT_EQ(m_host->world.phase(), TurnPhase::awaitingRollOrPit);
        deliver();
        EXPECT_EQ(m_host->world.phase(), TurnPhase::rollingDice);
        EXPECT_EQ(m_joiner->world.phase(), TurnPhase::rollingDice);
        EXPECT_NE(m_host->world.rngState(), seedStreamAfter);
        statesAfterFirstThrow.push_back(m_host->world.rngState());
        m_host->world.landDiceInFlight();
        m_joiner->world.landDiceInFlight();
        expectInStep("session " + std::to_string(session));
    }
    EXPECT_NE(statesAfterFirstThrow[0], statesAfterFirstThrow[1]) << "fresh shares, a fresh throw";
}

TEST_F(SharedMatch, NoTableHoldsBothSharesOfAThrowBeforeItsActionIsSent)
{
    // Every share delivered is checked (deliverOne); here the throws of each kind are counted,
    // so that the check is known to have seen the own seat's, the other seat's and the
    // computer's throws on both tables.
    std::map<std::pair<std::int64_t, std::int64_t>, int> throwsSeen;
    int throws = 0;
    for (const std::int64_t mode : {backgammonMode, versusComputerMode}) {
        start(mode);
        for (int action = 0; action < 400 && !m_host->world.winnerSeatIndex(); ++action) {
            const std::int64_t seat = m_host->world.activePlayerIndex();
            const bool throwing = m_host->world.actionThrowsDice(0);
            playOne();
            if (throwing) {
                throwsSeen[{mode, seat}] += 1;
                throws += 1;
            }
            if (HasFailure()) {
                return;
            }
        }
    }
    EXPECT_GT((throwsSeen[{backgammonMode, 0}]), 3);
    EXPECT_GT((throwsSeen[{backgammonMode, 1}]), 3);
    EXPECT_GT((throwsSeen[{versusComputerMode, 1}]), 3) << "the computer's";
    EXPECT_EQ(m_sharesChecked, 2 * throws) << "each throw's two shares";
}

TEST_F(SharedMatch, APartnerThatWithholdsItsShareOrCommitmentIsOverdueAfterItsTime)
{
    const auto holdBack = [&](auto kind) {
        m_tamperJoiner = [](Packet packet) -> std::optional<Packet> {
            if (std::holds_alternative<decltype(kind)>(packet.payload)) {
                return std::nullopt;
            }
            return packet;
        };
    };
    for (const bool commitmentWithheld : {false, true}) {
        SCOPED_TRACE(commitmentWithheld ? "commitment" : "share");
        m_tamperJoiner = nullptr;
        start(royalUrMode, false);
        if (commitmentWithheld) {
            holdBack(Packet::DiceCommit{});
        } else {
            holdBack(Packet::DiceReveal{});
        }
        deliver();
        ASSERT_EQ(m_host->referee().playLocalAction(0), Outcome::waiting);
        deliver();
        EXPECT_EQ(m_host->world.phase(), TurnPhase::awaitingRollOrPit);
        m_now += SharedMatchReferee::partnerAnswerTime;
        EXPECT_FALSE(m_host->referee().isPartnerOverdue()) << "not before its time";
        m_now += std::chrono::milliseconds(1);
        EXPECT_TRUE(m_host->referee().isPartnerOverdue());
        EXPECT_FALSE(m_joiner->referee().isPartnerOverdue()) << "the joiner waits for nothing";
    }

    // A joining table waits as long for the host's first match, and no longer once it came.
    Table joiner(Side::joiner, kalahMode, m_now);
    Table late(Side::joiner, kalahMode, m_now);
    m_now += SharedMatchReferee::partnerAnswerTime + std::chrono::milliseconds(1);
    EXPECT_TRUE(joiner.referee().isPartnerOverdue());
    ASSERT_TRUE(late.referee().startMatch({.seed = 5, .modeIndex = kalahMode}, false));
    EXPECT_FALSE(late.referee().isPartnerOverdue());
}

TEST_F(SharedMatch, ATurnIsUnderWayFromTheMoversFirstActionUntilTheTurnPasses)
{
    start(backgammonMode);
    EXPECT_FALSE(m_host->referee().isTurnUnderWay()) << "nobody has acted";
    ASSERT_EQ(m_host->referee().playLocalAction(0), Outcome::waiting);
    EXPECT_TRUE(m_host->referee().isTurnUnderWay()) << "a throw on its way";
    deliver();
    EXPECT_TRUE(m_host->referee().isTurnUnderWay()) << "dice in the air";
    EXPECT_TRUE(m_joiner->referee().isTurnUnderWay());
    m_host->world.landDiceInFlight();
    m_joiner->world.landDiceInFlight();
    while (m_host->world.activePlayerIndex() == 0) {
        EXPECT_TRUE(m_host->referee().isTurnUnderWay());
        playOne();
    }
    EXPECT_FALSE(m_host->referee().isTurnUnderWay()) << "the turn passed";
    EXPECT_FALSE(m_joiner->referee().isTurnUnderWay());
}

TEST_F(SharedMatch, APartnerThatComesBackGetsTheHostsMatchAndPlaysItOnInStep)
{
    for (const std::int64_t mode : {backgammonMode, versusComputerMode, royalUrMode}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        start(mode);
        for (int action = 0; action < 40; ++action) {
            playOne();
        }
        ASSERT_FALSE(m_host->world.winnerSeatIndex().has_value());
        const std::optional<SharedMatchReferee::MatchHistory> kept =
            m_host->referee().matchToKeep();
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->actions.size(), std::size_t(m_host->referee().actionsThisMatch()));
        const std::string hostsMatch = m_host->world.matchStateEncoding();

        // The partner comes back on a table that has started a match of its own meanwhile.
        m_host->newSession(Side::host);
        m_joiner = std::make_unique<Table>(Side::joiner, kalahMode, m_now);
        ASSERT_TRUE(m_host->referee().resumeMatch(*kept));
        EXPECT_EQ(m_host->world.matchStateEncoding(), hostsMatch) << "the host's match goes on";
        deliver();
        EXPECT_EQ(m_joiner->referee().refusedPackets(), 0);
        expectInStep("after the host's match came");
        for (int action = 0; action < 4000 && !m_host->world.winnerSeatIndex(); ++action) {
            playOne();
            expectInStep("action " + std::to_string(action));
            if (HasFailure()) {
                return;
            }
        }
        EXPECT_TRUE(m_host->world.winnerSeatIndex().has_value());
        EXPECT_EQ(m_host->referee().refusedPackets(), 0);
        EXPECT_EQ(m_joiner->referee().refusedPackets(), 0);
    }
}

TEST_F(SharedMatch, AMatchLeftWhileTheHostsThrowAwaitsThePartnersShareIsNotKept)
{
    start(backgammonMode);
    while (m_host->world.activePlayerIndex() == 0) {
        playOne();
    }
    while (m_host->world.activePlayerIndex() == 1) {
        playOne();
    }
    ASSERT_TRUE(m_host->world.actionThrowsDice(0));
    EXPECT_TRUE(m_host->referee().matchToKeep().has_value());

    // The partner sees the host's throw and leaves without showing its share: kept, the match
    // would let it have that throw thrown again.
    m_tamperJoiner = [](Packet packet) -> std::optional<Packet> {
        if (std::holds_alternative<Packet::DiceReveal>(packet.payload)) {
            return std::nullopt;
        }
        return packet;
    };
    ASSERT_EQ(m_host->referee().playLocalAction(0), Outcome::waiting);
    deliver();
    EXPECT_FALSE(m_host->referee().matchToKeep().has_value());
}

TEST_F(SharedMatch, OnlyAHistoryThatLeadsToTheMatchHeldIsResumedOrTaken)
{
    start(backgammonMode);
    for (int action = 0; action < 12; ++action) {
        playOne();
    }
    SharedMatchReferee::MatchHistory kept = *m_host->referee().matchToKeep();

    // The host's world moved on since: the kept match is not the one it holds.
    m_host->newSession(Side::host);
    SharedMatchReferee::MatchHistory shorter = kept;
    shorter.actions.pop_back();
    const std::string hostsMatch = m_host->world.matchStateEncoding();
    EXPECT_FALSE(m_host->referee().resumeMatch(shorter));
    EXPECT_EQ(m_host->world.matchStateEncoding(), hostsMatch) << "nothing changed";
    EXPECT_EQ(m_host->referee().matchNumber(), 0);
    EXPECT_TRUE(m_host->outbox.empty());
    ASSERT_TRUE(m_host->referee().resumeMatch(kept));
    ASSERT_FALSE(m_host->outbox.empty());
    const Packet sent = Packet::decodeJSON(m_host->outbox.front());
    const auto& history = std::get<SharedMatchReferee::MatchHistory>(sent.payload);

    // A joining table takes only a history whose every step its world allows and whose end
    // the host's fingerprint names, and only as the session's first match.
    const auto joinerTakes = [&](const SharedMatchReferee::MatchHistory& offered) {
        Table joiner(Side::joiner, kalahMode, m_now);
        const std::string before = joiner.world.matchStateEncoding();
        const bool taken = joiner.referee().receive(Packet::matchHistory(offered));
        if (!taken) {
            EXPECT_EQ(joiner.world.matchStateEncoding(), before);
            EXPECT_EQ(joiner.referee().refusedPackets(), 1);
        }
        return taken;
    };
    SharedMatchReferee::MatchHistory otherSeat = history;
    otherSeat.actions.back().seatIndex ^= 1;
    SharedMatchReferee::MatchHistory wrongEnd = history;
    wrongEnd.fingerprint[0] ^= 1;
    // A move draws nothing, so its state must be the world's; a throw's leads elsewhere.
    SharedMatchReferee::MatchHistory movedState = history;
    movedState.actions.back().rngStateBefore += 1;
    EXPECT_FALSE(joinerTakes(otherSeat));
    EXPECT_FALSE(joinerTakes(wrongEnd));
    EXPECT_FALSE(joinerTakes(movedState));
    EXPECT_TRUE(joinerTakes(history));

    // One history a session is played through: after a refused one, the host's sending more,
    // each replayed on the joiner's main actor, would hold its frames still.
    {
        Table joiner(Side::joiner, kalahMode, m_now);
        const std::string before = joiner.world.matchStateEncoding();
        EXPECT_FALSE(joiner.referee().receive(Packet::matchHistory(wrongEnd)));
        EXPECT_FALSE(joiner.referee().receive(Packet::matchHistory(history)));
        EXPECT_EQ(joiner.referee().refusedPackets(), 2);
        EXPECT_EQ(joiner.referee().matchNumber(), 0);
        EXPECT_EQ(joiner.world.matchStateEncoding(), before);
    }

    start(backgammonMode);
    EXPECT_FALSE(m_joiner->referee().receive(sent)) << "not in the middle of a match";
    EXPECT_FALSE(m_host->referee().receive(sent)) << "nor on the hosting table";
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
