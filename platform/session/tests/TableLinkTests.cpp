/*
 * Runs end-to-end tests of TableLink over loopback TCP, plus unit tests of the pieces it is built
 * from. Fixture tests pair `m_host` and `m_joiner`, or drive a link from the other side with a
 * RawClient or HandMadeHost so that malformed, unsealed, oversize or slow input can be injected.
 * Everything runs on one MainActor, so each asynchronous effect is awaited by pumping it with
 * pumpUntil. The plain TEST cases check ReadBudget's pacing, frame encoding and decoding, the
 * pairing handshake, the frame seal and the session announcement without any socket.
 */
#include "platform/session/GroupSessionMessenger.h"
#include "platform/session/TableLink.h"
#include "platform/session/TableLinkFrame.h"
#include "platform/session/TableLinkHandshake.h"

#include "platform/json/Json.h"

#include "TableLinkConnection.h"
#include "TableLinkFixture.h"
#include "TableLinkTestSupport.h"

#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace platform::session;
using platform::MainActor;
using namespace tablelinktest;

TEST_F(TableLinkTests, HostAndJoinerEachReceiveOneSessionOfTheHostsActivity)
{
    const auto hostSessions = watchSessions(m_host);
    const auto joinerSessions = watchSessions(m_joiner);
    const TableLinkHosting hosting = startHosting(m_host, 7);
    // The code has `pairingCodeLength` characters, all from `pairingCodeAlphabet`, and the port is
    // a real one the system picked.
    EXPECT_EQ(hosting.pairingCode.size(), TableLink::pairingCodeLength);
    EXPECT_EQ(hosting.pairingCode.find_first_not_of(TableLink::pairingCodeAlphabet),
              std::string::npos);
    EXPECT_NE(hosting.port, 0);

    configureJoin(m_joiner, hosting);
    // With a join configured, prepareForActivation answers `activationPreferred`. With nothing
    // configured it answers `activationDisabled`, as a later test shows.
    EXPECT_EQ(m_joiner.prepareForActivation(), ActivationResult::activationPreferred);
    // The joining table's own activity is not what is played.
    EXPECT_EQ(activate(m_joiner, testActivity(99)), true);
    ASSERT_TRUE(pumpUntil([&] {
        return hostSessions->sessions.size() == 1 && joinerSessions->sessions.size() == 1;
    }));
    const Session& hostSession = hostSessions->sessions[0];
    const Session& joinerSession = joinerSessions->sessions[0];
    // Both tables carry seed 7, the host's activity, even though the joiner activated with seed
    // 99.
    EXPECT_EQ(hostSession->activity(), testActivity(7));
    EXPECT_EQ(joinerSession->activity(), testActivity(7));
    EXPECT_EQ(hostSession->state(), GroupSessionState::waiting);
    EXPECT_EQ(joinerSession->state(), GroupSessionState::waiting);

    std::vector<GroupSessionState> seen;
    platform::Subscription watch =
        joinerSession->subscribeState([&](GroupSessionState state) { seen.push_back(state); });
    joinerSession->join();
    joinerSession->join();
    EXPECT_EQ(joinerSession->state(), GroupSessionState::joined);
    EXPECT_EQ(seen, (std::vector<GroupSessionState>{GroupSessionState::waiting,
                                                    GroupSessionState::joined}));
}

// The host's session would reach none of the joining table's streams: a join that reported
// success would leave its player with a partner and no game.
TEST_F(TableLinkTests, AJoinToAHostOfAnotherGameFailsSayingSo)
{
    const auto hostSessions = watchSessions(m_host, "com.example.other");
    const auto joinerSessions = watchSessions(m_joiner);
    const auto joinerOtherSessions = watchSessions(m_joiner, "com.example.other");
    m_host.configure(HostConfiguration{});
    ASSERT_EQ(activate(m_host, testActivity(7, "com.example.other")), true);
    ASSERT_TRUE(m_host.hosting().has_value());
    configureJoin(m_joiner, *m_host.hosting());

    const std::optional<TableLinkActivation> joined = activation(m_joiner, testActivity(1));
    ASSERT_TRUE(joined.has_value());
    // Unlike the failures in the hand-made-host cases, which leave `failureText` empty, this one
    // explains itself.
    EXPECT_EQ(joined->outcome, TableLinkOutcome::failed);
    EXPECT_EQ(joined->failureText, "the host is playing another game");
    EXPECT_TRUE(joinerSessions->sessions.empty());
    EXPECT_TRUE(joinerOtherSessions->sessions.empty());

    // The host paired for a moment: a session it began for that table ends as the table
    // leaves, and none begins when the table was gone first. Either way the host is free for a
    // table of its own game, whose session is the one left standing.
    ASSERT_EQ(activate(m_joiner, testActivity(1, "com.example.other")), true);
    // Waits until the newest host session is waiting and every earlier one is invalidated.
    // Depending on timing there may be one earlier session, from the brief pairing with the
    // wrong-game table, or none.
    ASSERT_TRUE(pumpUntil([&] {
        return !hostSessions->sessions.empty() &&
               hostSessions->sessions.back()->state() == GroupSessionState::waiting &&
               std::all_of(hostSessions->sessions.begin(), hostSessions->sessions.end() - 1,
                           [](const Session& earlier) {
                               return earlier->state() == GroupSessionState::invalidated;
                           });
    }));
    // At most the brief session and the one from the second join.
    EXPECT_LE(hostSessions->sessions.size(), 2u);
    EXPECT_TRUE(joinerSessions->sessions.empty());
}

TEST_F(TableLinkTests, MessagesFlowBothWaysInOrderOnlyOnceJoined)
{
    const auto hostSessions = watchSessions(m_host);
    const auto joinerSessions = watchSessions(m_joiner);
    configureJoin(m_joiner, startHosting(m_host));
    ASSERT_EQ(activate(m_joiner, testActivity(1)), true);
    ASSERT_TRUE(pumpUntil([&] { return joinerSessions->sessions.size() == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return hostSessions->sessions.size() == 1; }));
    const Session hostSession = hostSessions->sessions[0];
    const Session joinerSession = joinerSessions->sessions[0];

    GroupSessionMessenger hostMessenger(hostSession);
    GroupSessionMessenger joinerMessenger(joinerSession);
    // A send before either side has joined returns false rather than queueing.
    EXPECT_FALSE(hostMessenger.send("{\"early\":1}", Participants::all)) << "not joined yet";

    hostSession->join();
    joinerSession->join();
    // The readers start after joining. The later expectation that all three messages arrive shows
    // nothing sent after this point is lost.
    const auto atJoiner = watchMessages(joinerSession);
    const auto atHost = watchMessages(hostSession);
    EXPECT_TRUE(hostMessenger.send("{\"n\":1}", Participants::all));
    EXPECT_TRUE(hostMessenger.send("{\"n\":2}", Participants::all));
    EXPECT_TRUE(hostMessenger.send("{\"n\":3}", Participants::all));
    EXPECT_TRUE(joinerMessenger.send("{\"back\":true}", Participants::all));

    // The joiner must receive the host's three messages in the order they were sent.
    ASSERT_TRUE(pumpUntil([&] { return atJoiner->messages.size() == 3; }));
    ASSERT_TRUE(pumpUntil([&] { return atHost->messages.size() == 1; }));
    EXPECT_EQ(atJoiner->messages,
              (std::vector<std::string>{"{\"n\":1}", "{\"n\":2}", "{\"n\":3}"}));
    EXPECT_EQ(atHost->messages, std::vector<std::string>{"{\"back\":true}"});

    // A body of `maxFrameLength` bytes cannot fit. The framing test shows a frame's payload holds
    // at most `maxFrameLength - 1` bytes after the kind byte, and a message payload adds a 4-byte
    // session number in front of the data.
    const std::string tooLong(maxFrameLength, 'x');
    EXPECT_FALSE(hostMessenger.send(tooLong, Participants::all));
}

TEST_F(TableLinkTests, AnyOtherPairingCodeIsRefusedAndTheHostWaitsOn)
{
    const auto hostSessions = watchSessions(m_host);
    const auto joinerSessions = watchSessions(m_joiner);
    const TableLinkHosting hosting = startHosting(m_host);
    std::string lowerCase = hosting.pairingCode;
    // The cast to `unsigned char` keeps `std::tolower` defined for bytes above 0x7F.
    for (char& character : lowerCase) {
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    // Each of these differs from the code in one way: empty, last character changed, one short,
    // one extra, rotated by one, or lowercased.
    const std::vector<std::string> wrongCodes = {
        "",
        oneOff(hosting.pairingCode),
        hosting.pairingCode.substr(0, 7),
        hosting.pairingCode + "2",
        hosting.pairingCode.substr(1) + hosting.pairingCode.substr(0, 1),
        lowerCase,
    };

    // Each from a network of its own.
    for (std::size_t index = 0; index < wrongCodes.size(); ++index) {
        const std::string& code = wrongCodes[index];
        // A candidate can still equal the code, for example lowercasing a code with no letters or
        // rotating one whose characters are all the same. Such a candidate would pair rather than
        // be refused, so it is skipped.
        if (code == hosting.pairingCode) {
            continue;
        }
        SCOPED_TRACE("code \"" + code + "\"");
        RawClient guess(hosting.port, "127.0." + std::to_string(index + 1) + ".1");
        ASSERT_TRUE(greetAsJoiner(m_actor, guess, code));
        // Five bytes is a 4-byte length header plus the kind byte, exactly the size of a refusal
        // with an empty payload as encoded in the framing test.
        ASSERT_TRUE(pumpUntil([&] { return guess.available() >= 5; }));
        EXPECT_EQ(guess.readFrame().first, static_cast<std::uint8_t>(FrameKind::refused));
        EXPECT_TRUE(pumpUntil([&] { return guess.isClosedByPeer(); }));
    }
    // No wrong guess may create a session on the host.
    EXPECT_TRUE(hostSessions->sessions.empty());

    // A table that mistyped is refused at once, and pairs at its next try.
    m_joiner.configure(JoinConfiguration{
        .address = "127.0.0.1", .port = hosting.port, .pairingCode = oneOff(hosting.pairingCode)});
    // A joining link reports a wrong code as `refused`. Pairing with the right code afterwards
    // shows the host kept its code and is still listening.
    EXPECT_EQ(outcomeOf(m_joiner, testActivity(1)), TableLinkOutcome::refused);
    EXPECT_TRUE(joinerSessions->sessions.empty());
    configureJoin(m_joiner, hosting);
    EXPECT_EQ(activate(m_joiner, testActivity(1)), true);
    EXPECT_TRUE(pumpUntil([&] { return hostSessions->sessions.size() == 1; }));
}

TEST_F(TableLinkTests, ActivationNeedsAConfigurationAndAReachableHostAndSaysWhyItFailed)
{
    EXPECT_EQ(m_host.prepareForActivation(), ActivationResult::activationDisabled);
    // Activating without configuration ends with `notConfigured` and leaves no hosting.
    EXPECT_EQ(outcomeOf(m_host, testActivity(1)), TableLinkOutcome::notConfigured);
    EXPECT_FALSE(m_host.hosting().has_value());

    const TableLinkHosting hosting = startHosting(m_host);
    // Nobody listens once the host has stopped: the port of a link that is gone.
    {
        // The scoped link hosts on a port the system picked. It is destroyed at the closing brace,
        // so the port is one that was listened on and no longer is.
        TableLink gone(m_actor);
        gone.configure(HostConfiguration{});
        ASSERT_EQ(activate(gone, testActivity(1)), true);
        m_joiner.configure(JoinConfiguration{
            .address = "127.0.0.1", .port = gone.hosting()->port, .pairingCode = "ABCDEFGH"});
    }
    EXPECT_EQ(outcomeOf(m_joiner, testActivity(1)), TableLinkOutcome::nobodyListening);

    // Names are not looked up, on either side.
    for (const char* address : {"not an address", "localhost", ""}) {
        SCOPED_TRACE(address);
        m_joiner.configure(JoinConfiguration{
            .address = address, .port = hosting.port, .pairingCode = hosting.pairingCode});
        EXPECT_EQ(outcomeOf(m_joiner, testActivity(1)), TableLinkOutcome::badAddress);
        TableLink misplaced(m_actor);
        misplaced.configure(HostConfiguration{.bindAddress = address});
        EXPECT_EQ(outcomeOf(misplaced, testActivity(1)), TableLinkOutcome::badAddress);
    }

    // A second host cannot take a port that is listened on already, and the system says why.
    TableLink rival(m_actor);
    rival.configure(HostConfiguration{.port = hosting.port});
    const std::optional<TableLinkActivation> taken = activation(rival, testActivity(1));
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->outcome, TableLinkOutcome::failed);
    // `failureText` carries the system's own message for the bind error.
    EXPECT_EQ(taken->failureText, std::make_error_code(std::errc::address_in_use).message());
    // A failed hosting leaves no hosting state behind.
    EXPECT_FALSE(rival.hosting().has_value());

    // Clearing the configuration makes prepareForActivation answer `activationDisabled` again, as
    // it did before any configure.
    m_host.clearConfiguration();
    EXPECT_EQ(m_host.prepareForActivation(), ActivationResult::activationDisabled);
}

TEST_F(TableLinkTests, AJoinUnderWayMakesAnotherActivationCancelled)
{
    // A listener that never answers: the join waits for its session frame.
    HandMadeHost silent(m_actor);
    const ActivationResultSlot result = startJoiningByHand(m_joiner, silent);
    ASSERT_NE(result, nullptr);
    // The slot is still empty, so the join is still under way.
    EXPECT_FALSE(result->has_value());
    // While that join is under way, prepareForActivation answers `cancelled` and a second activate
    // ends with `alreadyActivating`. The first activation is not disturbed.
    EXPECT_EQ(m_joiner.prepareForActivation(), ActivationResult::cancelled);
    EXPECT_EQ(outcomeOf(m_joiner, testActivity(1)), TableLinkOutcome::alreadyActivating);
}

TEST_F(TableLinkTests, AJoinToAHostThatNeverPairsTimesOutUnlessTheHostIsNoTable)
{
    const std::optional<KeyPair> key = KeyPair::generate("ABCDEFGH");
    ASSERT_TRUE(key.has_value());
    // A valid key share made under the same code the hand-made join uses, so the cases that send
    // it get past the first handshake step.
    const std::string keyShare = rawFrame(5, key->keySharePayload());
    struct Case {
        const char* name;
        // What the host by hand writes once it has accepted; then it stays silent, or hangs up.
        std::string answer;
        TableLinkOutcome expected;
        bool hangsUp = false;
    };
    // In each case the hand-made host first writes the case's answer. A silent peer ends in
    // `timedOut`. Bytes that are no frame end in `failed`. A close ends in `hungUp`. A refusal
    // ends in `refused` whether or not a key share came first.
    const std::vector<Case> cases = {
        {"silence", "", TableLinkOutcome::timedOut},
        {"a key share, then no answer to the hello", keyShare, TableLinkOutcome::timedOut},
        {"another protocol", "HTTP/1.1 400 Bad Request\r\n\r\n", TableLinkOutcome::failed},
        {"a hang-up before the key share", "", TableLinkOutcome::hungUp, true},
        {"a key share, then a hang-up", keyShare, TableLinkOutcome::hungUp, true},
        {"a refusal in place of the key share", rawFrame(3, ""), TableLinkOutcome::refused, true},
        {"a key share, then a refusal", keyShare + rawFrame(3, ""), TableLinkOutcome::refused,
         true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Short where the time-out is the point, so that the test does not wait out the real
        // one; long where it must not interfere.
        m_joiner.setHandshakeTimeout(each.expected == TableLinkOutcome::timedOut ? 300ms : 60s);
        // Each case gets a fresh host. The joiner is reused, which works because the previous case
        // waited for its activation to end.
        HandMadeHost host(m_actor);
        const ActivationResultSlot result = startJoiningByHand(m_joiner, host);
        ASSERT_NE(result, nullptr);
        // An empty answer writes nothing, leaving the cases that follow with silence or a bare
        // hang-up.
        asio::write(host.socket, asio::buffer(each.answer));
        if (each.hangsUp) {
            host.socket.close();
        }
        ASSERT_TRUE(pumpUntil([&] { return result->has_value(); }));
        EXPECT_EQ((*result)->outcome, each.expected);
        // None of these outcomes comes with a failure text, including `failed` for another
        // protocol.
        EXPECT_EQ((*result)->failureText, "");
    }
}

TEST_F(TableLinkTests, APeerGoingAwayInvalidatesTheSessionOnBothTables)
{
    const auto hostSessions = watchSessions(m_host);
    const TableLinkHosting hosting = startHosting(m_host);
    // Held by unique_ptr so the joining link can be destroyed in the middle of the test.
    auto leaving = std::make_unique<TableLink>(m_actor);
    const auto leavingSessions = watchSessions(*leaving);
    configureJoin(*leaving, hosting);
    ASSERT_EQ(activate(*leaving, testActivity(1)), true);
    ASSERT_TRUE(pumpUntil([&] {
        return hostSessions->sessions.size() == 1 && leavingSessions->sessions.size() == 1;
    }));
    const Session hostSession = hostSessions->sessions[0];
    const Session leavingSession = leavingSessions->sessions[0];
    leavingSession->join();
    hostSession->join();
    const auto messages = watchMessages(hostSession);
    EXPECT_TRUE(GroupSessionMessenger(leavingSession).send("{\"last\":1}", Participants::all));
    // The message is delivered before the partner goes, which is what the later check that it is
    // still there relies on.
    ASSERT_TRUE(pumpUntil([&] { return messages->messages.size() == 1; }));

    std::vector<GroupSessionState> seenByHost;
    platform::Subscription hostWatch =
        hostSession->subscribeState([&](GroupSessionState state) { seenByHost.push_back(state); });
    leaving.reset();
    // The leaving table's own session and sessions stream end with its link.
    EXPECT_EQ(leavingSession->state(), GroupSessionState::invalidated);
    EXPECT_TRUE(pumpUntil([&] { return leavingSessions->ended; }));

    // The host's message stream ends once the partner has gone, keeping the message that arrived
    // before.
    ASSERT_TRUE(pumpUntil([&] { return messages->ended; }));
    EXPECT_EQ(messages->messages, std::vector<std::string>{"{\"last\":1}"});
    EXPECT_EQ(hostSession->state(), GroupSessionState::invalidated);
    // The subscription first reports `joined` as the current state, then reports `invalidated`
    // once.
    EXPECT_EQ(seenByHost, (std::vector<GroupSessionState>{GroupSessionState::joined,
                                                          GroupSessionState::invalidated}));
    // An invalidated session refuses sends, and `join()` cannot bring it back.
    EXPECT_FALSE(GroupSessionMessenger(hostSession).send("{}", Participants::all));
    hostSession->join();
    EXPECT_EQ(hostSession->state(), GroupSessionState::invalidated);

    // The host goes on listening, with the same code.
    EXPECT_EQ(m_host.hosting(), hosting);
    configureJoin(m_joiner, hosting);
    EXPECT_EQ(activate(m_joiner, testActivity(1)), true);
    EXPECT_TRUE(pumpUntil([&] { return hostSessions->sessions.size() == 2; }));
}

TEST_F(TableLinkTests, ATableThatLeavesItsSessionHangsUpAndTheHostPairsAgainAtOnce)
{
    const auto hostSessions = watchSessions(m_host);
    const auto joinerSessions = watchSessions(m_joiner);
    const TableLinkHosting hosting = startHosting(m_host);
    configureJoin(m_joiner, hosting);
    ASSERT_EQ(activate(m_joiner, testActivity(1)), true);
    ASSERT_TRUE(pumpUntil([&] {
        return hostSessions->sessions.size() == 1 && joinerSessions->sessions.size() == 1;
    }));

    // The host gives up on a partner whose connection is still open.
    hostSessions->sessions[0]->leave();
    EXPECT_EQ(hostSessions->sessions[0]->state(), GroupSessionState::invalidated);
    EXPECT_TRUE(pumpUntil(
        [&] { return joinerSessions->sessions[0]->state() == GroupSessionState::invalidated; }));

    // Another table pairs at once, and leaving a session already ended changes nothing.
    TableLink next(m_actor);
    const auto nextSessions = watchSessions(next);
    configureJoin(next, hosting);
    ASSERT_EQ(activate(next, testActivity(1)), true);
    ASSERT_TRUE(pumpUntil(
        [&] { return hostSessions->sessions.size() == 2 && nextSessions->sessions.size() == 1; }));
    // Leaving the first session, already invalidated, must not affect the second. The later send
    // and the state check confirm that.
    hostSessions->sessions[0]->leave();
    const Session hostSession = hostSessions->sessions[1];
    const Session nextSession = nextSessions->sessions[0];
    hostSession->join();
    nextSession->join();
    const auto messages = watchMessages(nextSession);
    EXPECT_TRUE(GroupSessionMessenger(hostSession).send("{\"after\":1}", Participants::all));
    ASSERT_TRUE(pumpUntil([&] { return messages->messages.size() == 1; }));
    EXPECT_EQ(hostSession->state(), GroupSessionState::joined);
}

TEST_F(TableLinkTests, TheHostGoingAwayInvalidatesTheJoinersSession)
{
    auto leavingHost = std::make_unique<TableLink>(m_actor);
    const auto joinerSessions = watchSessions(m_joiner);
    configureJoin(m_joiner, startHosting(*leavingHost));
    ASSERT_EQ(activate(m_joiner, testActivity(1)), true);
    ASSERT_TRUE(pumpUntil([&] { return joinerSessions->sessions.size() == 1; }));
    const Session joinerSession = joinerSessions->sessions[0];
    // Destroying the host link must reach the joiner over the connection and invalidate its
    // session.
    leavingHost.reset();
    EXPECT_TRUE(
        pumpUntil([&] { return joinerSession->state() == GroupSessionState::invalidated; }));
}

TEST_F(TableLinkTests, AnotherActivationOnTheHostReplacesTheSessionOnBothTables)
{
    const auto hostSessions = watchSessions(m_host);
    const auto joinerSessions = watchSessions(m_joiner);
    const TableLinkHosting hosting = startHosting(m_host, 7);
    configureJoin(m_joiner, hosting);
    ASSERT_EQ(activate(m_joiner, testActivity(1)), true);
    ASSERT_TRUE(pumpUntil([&] {
        return hostSessions->sessions.size() == 1 && joinerSessions->sessions.size() == 1;
    }));
    const Session firstAtHost = hostSessions->sessions[0];
    const Session firstAtJoiner = joinerSessions->sessions[0];
    firstAtHost->join();
    firstAtJoiner->join();

    // Activating again on a host that is already paired keeps the listener and code. It ends the
    // current session on both tables and announces a new one, here carrying seed 8.
    EXPECT_EQ(activate(m_host, testActivity(8)), true);
    EXPECT_EQ(m_host.hosting(), hosting) << "the same listener and code";
    ASSERT_TRUE(pumpUntil([&] {
        return hostSessions->sessions.size() == 2 && joinerSessions->sessions.size() == 2;
    }));
    EXPECT_EQ(firstAtHost->state(), GroupSessionState::invalidated);
    EXPECT_EQ(firstAtJoiner->state(), GroupSessionState::invalidated);
    const Session secondAtHost = hostSessions->sessions[1];
    const Session secondAtJoiner = joinerSessions->sessions[1];
    EXPECT_EQ(secondAtJoiner->activity(), testActivity(8));

    secondAtHost->join();
    secondAtJoiner->join();
    const auto atHost = watchMessages(secondAtHost);
    EXPECT_TRUE(GroupSessionMessenger(secondAtJoiner).send("{\"new\":1}", Participants::all));
    // A send on the replaced session fails, so only the new session's message reaches the host.
    EXPECT_FALSE(GroupSessionMessenger(firstAtJoiner).send("{\"old\":1}", Participants::all));
    ASSERT_TRUE(pumpUntil([&] { return atHost->messages.size() == 1; }));
    EXPECT_EQ(atHost->messages, std::vector<std::string>{"{\"new\":1}"});
}

TEST_F(TableLinkTests, TheHostPairsWithOneTableAtATime)
{
    const auto hostSessions = watchSessions(m_host);
    const TableLinkHosting hosting = startHosting(m_host);
    configureJoin(m_joiner, hosting);
    ASSERT_EQ(activate(m_joiner, testActivity(1)), true);
    TableLink third(m_actor);
    configureJoin(third, hosting);
    // The joiner has paired, so a third table that tries the same hosting is refused rather than
    // queued.
    EXPECT_EQ(outcomeOf(third, testActivity(1)), TableLinkOutcome::refused);
    ASSERT_TRUE(pumpUntil([&] { return !hostSessions->sessions.empty(); }));
    // Exactly one session is created on the host.
    EXPECT_EQ(hostSessions->sessions.size(), 1u);
}

TEST_F(TableLinkTests, SessionsGoOnlyToStreamsOfTheirActivity)
{
    const auto otherActivity = watchSessions(m_joiner, "com.example.other");
    const auto sameActivity = watchSessions(m_joiner);
    configureJoin(m_joiner, startHosting(m_host));
    ASSERT_EQ(activate(m_joiner, testActivity(1)), true);
    // The host's next activity is the other one: its session is the first the other stream
    // may hold.
    ASSERT_EQ(activate(m_host, testActivity(2, "com.example.other")), true);
    ASSERT_TRUE(pumpUntil(
        [&] { return !sameActivity->sessions.empty() && !otherActivity->sessions.empty(); }));
    EXPECT_EQ(sameActivity->sessions[0]->activity().activityIdentifier, "com.example.table");
    EXPECT_EQ(otherActivity->sessions[0]->activity().activityIdentifier, "com.example.other");
    // The host's session for the other activity went only to the other stream, so the first stream
    // still holds one session.
    EXPECT_EQ(sameActivity->sessions.size(), 1u);
}

TEST_F(TableLinkTests, GarbageBeforePairingIsRefused)
{
    const auto hostSessions = watchSessions(m_host);
    const TableLinkHosting hosting = startHosting(m_host);
    // Each opening is invalid as the first thing a client sends: text that is no frame, a message
    // or session before the hello, an oversize length, an unknown kind, or the code as a plain
    // hello frame.
    const std::vector<std::pair<std::string, std::string>> openings = {
        {"text that is no frame", "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"a message before the hello", rawFrame(4, littleEndian(1) + "{}")},
        {"a session frame", rawFrame(2, "{}")},
        {"the code in an oversize frame",
         littleEndian(maxFrameLength + 1) + "\x01" + hosting.pairingCode},
        {"the code in an unknown kind", rawFrame(9, hosting.pairingCode)},
        {"the code in the clear", rawFrame(1, hosting.pairingCode)},
    };
    for (const auto& [name, bytes] : openings) {
        SCOPED_TRACE(name);
        RawClient client(hosting.port);
        // Each client first waits for the host's key share, so its bytes arrive at the step where
        // the hello is expected.
        ASSERT_TRUE(pumpUntil([&] { return client.hasKeyShare(); }));
        client.write(bytes);
        ASSERT_TRUE(pumpUntil([&] { return client.available() >= 5; }));
        EXPECT_EQ(client.readFrame().first, static_cast<std::uint8_t>(FrameKind::refused));
        EXPECT_TRUE(pumpUntil([&] { return client.isClosedByPeer(); }));
    }
    EXPECT_TRUE(hostSessions->sessions.empty());

    // The refused clients do not stop the host from pairing with a real table afterwards.
    configureJoin(m_joiner, hosting);
    EXPECT_EQ(activate(m_joiner, testActivity(1)), true);
}

TEST_F(TableLinkTests, OversizeEmptyAndUnknownFramesAreDroppedAndTheLinkGoesOn)
{
    const auto hostSessions = watchSessions(m_host);
    const TableLinkHosting hosting = startHosting(m_host);
    auto rawClient = std::make_unique<RawClient>(hosting.port);
    RawClient& client = *rawClient;
    ASSERT_TRUE(greetAsJoiner(m_actor, client, hosting.pairingCode));
    ASSERT_TRUE(pumpUntil([&] { return client.available() >= 5; }));
    const auto [kind, payload] = client.readSealedFrame();
    ASSERT_EQ(kind, static_cast<std::uint8_t>(FrameKind::session));
    // The session number comes from the sealed announcement's JSON. The stale and kept frames
    // below are built from it.
    const auto sessionNumber =
        platform::json::require<std::uint32_t>(platform::json::decode(payload), "session");
    ASSERT_TRUE(pumpUntil([&] { return hostSessions->sessions.size() == 1; }));
    const Session hostSession = hostSessions->sessions[0];

    const std::string oversizeBody(maxFrameLength + 1, '\x06');
    // The oversize frame's whole body is sent. Since the link goes on and later frames are read,
    // the host has skipped past it and not lost framing.
    client.write(littleEndian(maxFrameLength + 1) + oversizeBody);
    // A zero-length frame is a header with no kind byte.
    client.write(littleEndian(0));
    client.write(rawFrame(9, "unknown kind"));
    client.write(rawFrame(1, hosting.pairingCode));
    // Unsealed frames are nobody's: a message in the clear is not the session's.
    client.write(rawMessage(sessionNumber, "{\"clear\":1}"));
    client.writeSealed(9, "unknown kind, sealed");
    client.writeSealed(2, "{\"not\":\"from a joiner\"}");
    // The payload "ab" is too short to hold the 4-byte session number, so the message is dropped.
    client.writeSealed(4, "ab");
    // A message for another session number is dropped rather than delivered to this session.
    client.writeSealed(4, littleEndian(sessionNumber + 1) + "{\"stale\":1}");
    client.writeSealed(4, littleEndian(sessionNumber) + "{\"kept\":1}");
    // A frame cut off by the connection's end is not delivered; the session ends.
    client.write(littleEndian(100) + "\x06" + littleEndian(sessionNumber) + "{\"cut");
    rawClient.reset();
    ASSERT_TRUE(pumpUntil([&] { return hostSession->state() == GroupSessionState::invalidated; }));

    // Read only now: what arrived before the end is held for the session's reader.
    const auto messages = watchMessages(hostSession);
    ASSERT_TRUE(pumpUntil([&] { return messages->ended; }));
    // Of all the frames written, only the correctly sealed message with the current session number
    // was delivered.
    EXPECT_EQ(messages->messages, std::vector<std::string>{"{\"kept\":1}"});
    // No frame, sealed or not, created a second session.
    EXPECT_EQ(hostSessions->sessions.size(), 1u);
}

TEST_F(TableLinkTests, BytesThatNeverFormAFrameEndTheLinkAfterTheUnfinishedFrameTimeOut)
{
    const auto hostSessions = watchSessions(m_host);
    const TableLinkHosting hosting = startHosting(m_host);
    RawClient client(hosting.port);
    ASSERT_TRUE(greetAsJoiner(m_actor, client, hosting.pairingCode));
    ASSERT_TRUE(pumpUntil([&] { return hostSessions->sessions.size() == 1; }));
    const Session hostSession = hostSessions->sessions[0];

    // 4 KB: a header promising the longest frame, and far too little of it.
    const auto sent = std::chrono::steady_clock::now();
    // The write is 4096 bytes in all: a header for `maxFrameLength`, then 4096 minus
    // `frameHeaderLength` body bytes, far short of the promised length.
    client.write(littleEndian(maxFrameLength) + std::string(4096 - frameHeaderLength, '\x06'));
    // The wait allows the timeout plus 10 seconds of slack.
    ASSERT_TRUE(pumpUntil([&] { return hostSession->state() == GroupSessionState::invalidated; },
                          TableLinkConnection::unfinishedFrameTimeout + 10s));
    // The session must not end before `unfinishedFrameTimeout` has passed since the bytes were
    // sent.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, TableLinkConnection::unfinishedFrameTimeout);
    EXPECT_TRUE(pumpUntil([&] { return client.isClosedByPeer(); }));
}

TEST_F(TableLinkTests, MessagesTravelSealedAndATamperedFrameEndsTheConnection)
{
    const auto hostSessions = watchSessions(m_host);
    const TableLinkHosting hosting = startHosting(m_host);
    RawClient client(hosting.port);
    ASSERT_TRUE(greetAsJoiner(m_actor, client, hosting.pairingCode));
    ASSERT_TRUE(pumpUntil([&] { return client.available() >= 5; }));
    const auto [rawKind, rawSession] = client.readFrame();
    // The first frame after the hello is sealed as a whole, and the activity identifier does not
    // appear in its bytes.
    EXPECT_EQ(rawKind, static_cast<std::uint8_t>(FrameKind::sealed));
    EXPECT_EQ(rawSession.find("com.example.table"), std::string::npos);
    ASSERT_TRUE(pumpUntil([&] { return hostSessions->sessions.size() == 1; }));
    const Session hostSession = hostSessions->sessions[0];
    hostSession->join();
    const auto messages = watchMessages(hostSession);

    // What the host sends is unreadable on the wire.
    ASSERT_TRUE(GroupSessionMessenger(hostSession).send("{\"secret\":1}", Participants::all));
    ASSERT_TRUE(pumpUntil([&] { return client.available() >= 5; }));
    const auto [messageKind, sealedMessage] = client.readFrame();
    EXPECT_EQ(messageKind, static_cast<std::uint8_t>(FrameKind::sealed));
    EXPECT_EQ(sealedMessage.find("secret"), std::string::npos);

    // A frame changed on the way is not delivered, nor anything after it.
    const std::uint32_t sessionNumber = 1;
    client.writeSealed(4, littleEndian(sessionNumber) + "{\"first\":1}");
    ASSERT_TRUE(pumpUntil([&] { return messages->messages.size() == 1; }));
    // A frame of the sealed kind with garbage contents fails to open. The host then ends the
    // connection, so the properly sealed frame written after it is never delivered.
    client.write(rawFrame(6, std::string(40, 'x')));
    client.writeSealed(4, littleEndian(sessionNumber) + "{\"after\":1}");
    ASSERT_TRUE(pumpUntil([&] { return hostSession->state() == GroupSessionState::invalidated; }));
    ASSERT_TRUE(pumpUntil([&] { return messages->ended; }));
    EXPECT_EQ(messages->messages, std::vector<std::string>{"{\"first\":1}"});
    EXPECT_TRUE(pumpUntil([&] { return client.isClosedByPeer(); }));
}

TEST_F(TableLinkTests, ASendRefusedForAFullQueueLeavesTheSealedStreamWhole)
{
    const auto hostSessions = watchSessions(m_host);
    const TableLinkHosting hosting = startHosting(m_host);
    RawClient client(hosting.port);
    ASSERT_TRUE(greetAsJoiner(m_actor, client, hosting.pairingCode));
    ASSERT_TRUE(pumpUntil([&] { return client.hasWholeFrame(); }));
    ASSERT_EQ(client.readSealedFrame().first, static_cast<std::uint8_t>(FrameKind::session));
    ASSERT_TRUE(pumpUntil([&] { return hostSessions->sessions.size() == 1; }));
    const Session hostSession = hostSessions->sessions[0];
    hostSession->join();
    GroupSessionMessenger messenger(hostSession);

    // The client reads nothing until the socket's buffers and then the queue are full.
    const std::string large(16 * 1024, 'x');
    int accepted = 0;
    // Sends 16 KB messages until a send is refused, with 1 ms of actor time between sends so that
    // writes progress and the socket buffers fill first. The loop stops after 100,000 attempts.
    for (int attempt = 0; attempt < 100'000 && messenger.send(large, Participants::all);
         ++attempt) {
        ++accepted;
        m_actor.runFor(1ms);
    }
    ASSERT_GT(accepted, 0);
    // A refused send must leave the sealed stream unchanged. The seal test shows frames open only
    // in order, so a refused frame that still used up its place would stop every later frame from
    // opening at the client.
    EXPECT_FALSE(messenger.send(large, Participants::all));

    // Every frame accepted opens, in order, and so does the next one sent.
    for (int index = 0; index < accepted; ++index) {
        // The timeout is generous because the client drains every queued 16 KB frame.
        ASSERT_TRUE(pumpUntil([&] { return client.hasWholeFrame(); }, 60s)) << "frame " << index;
        ASSERT_EQ(client.readSealedFrame().first, static_cast<std::uint8_t>(FrameKind::message))
            << "frame " << index;
    }
    ASSERT_TRUE(messenger.send("{\"after\":1}", Participants::all));
    ASSERT_TRUE(pumpUntil([&] { return client.hasWholeFrame(); }, 60s));
    const auto [kind, payload] = client.readSealedFrame();
    EXPECT_EQ(kind, static_cast<std::uint8_t>(FrameKind::message));
    // The payload ends with the data because a message payload starts with its 4-byte session
    // number.
    EXPECT_TRUE(payload.ends_with("{\"after\":1}"));
}

TEST_F(TableLinkTests, ASilentConnectionDoesNotHoldUpATableThatPairs)
{
    const auto hostSessions = watchSessions(m_host);
    const TableLinkHosting hosting = startHosting(m_host);
    // This client connects first and never speaks, yet the joiner that follows still pairs.
    RawClient silent(hosting.port);
    configureJoin(m_joiner, hosting);
    EXPECT_EQ(activate(m_joiner, testActivity(1)), true);
    EXPECT_TRUE(pumpUntil([&] { return hostSessions->sessions.size() == 1; }));
    // Once a table has paired, the silent one is turned away when it speaks.
    ASSERT_TRUE(greetAsJoiner(m_actor, silent, hosting.pairingCode));
    ASSERT_TRUE(pumpUntil([&] { return silent.available() >= 5; }));
    EXPECT_EQ(silent.readFrame().first, static_cast<std::uint8_t>(FrameKind::refused));
}

TEST_F(TableLinkTests, APartnerGoneSilentIsLetGoAndAQuietOneKeptByItsKeepAlives)
{
    constexpr auto limit = 600ms;
    // Both links use a 600 ms silence limit, so the test runs in seconds rather than waiting out
    // the real one.
    m_host.setSilenceLimit(limit);
    m_joiner.setSilenceLimit(limit);
    const auto hostSessions = watchSessions(m_host);
    const TableLinkHosting hosting = startHosting(m_host);

    // Paired, then nothing more: a machine or network gone without closing the connection.
    RawClient gone(hosting.port);
    ASSERT_TRUE(greetAsJoiner(m_actor, gone, hosting.pairingCode));
    ASSERT_TRUE(pumpUntil([&] { return hostSessions->sessions.size() == 1; }));
    hostSessions->sessions[0]->join();
    // The raw client never answers, so after the limit the host invalidates the session and closes
    // the connection.
    ASSERT_TRUE(pumpUntil(
        [&] { return hostSessions->sessions[0]->state() == GroupSessionState::invalidated; }));
    EXPECT_TRUE(pumpUntil([&] { return gone.isClosedByPeer(); }));

    // The partner comes back from elsewhere and pairs; two tables that say nothing for several
    // limits stay paired.
    const auto joinerSessions = watchSessions(m_joiner);
    configureJoin(m_joiner, hosting);
    ASSERT_EQ(activate(m_joiner, testActivity(1)), true);
    ASSERT_TRUE(pumpUntil([&] {
        return hostSessions->sessions.size() == 2 && joinerSessions->sessions.size() == 1;
    }));
    const Session hostSession = hostSessions->sessions[1];
    const Session joinerSession = joinerSessions->sessions[0];
    hostSession->join();
    joinerSession->join();
    // Pumps for 2400 ms, four limits, with neither side sending. Both sessions must stay joined,
    // which needs the links' own keep-alives.
    pump(m_actor, 4 * limit);
    EXPECT_EQ(hostSession->state(), GroupSessionState::joined);
    EXPECT_EQ(joinerSession->state(), GroupSessionState::joined);
    const auto messages = watchMessages(hostSession);
    EXPECT_TRUE(GroupSessionMessenger(joinerSession).send("{\"still\":1}", Participants::all));
    EXPECT_TRUE(pumpUntil([&] { return messages->messages.size() == 1; }));
}

TEST(ReadBudget, ReadsABurstThenPausesForWhatItReadBeyondTheRate)
{
    // Starts an hour past the clock's epoch, so that times computed before and after `start` do
    // not fall below the epoch.
    const auto start = std::chrono::steady_clock::time_point{} + 1h;
    // Converts a byte count to the time it takes at `bytesPerSecond`, in the steady clock's units,
    // which are the units `take` returns.
    const auto rateSeconds = [](double bytes) {
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(bytes / ReadBudget::bytesPerSecond));
    };
    ReadBudget budget(start);
    // A full burst taken at once costs no wait.
    EXPECT_EQ(budget.take(ReadBudget::burstBytes, start), std::chrono::steady_clock::duration{});
    // Past the burst, each frame waits for the bytes it took.
    EXPECT_EQ(budget.take(1000, start), rateSeconds(1000));
    EXPECT_EQ(budget.take(1000, start), rateSeconds(2000));
    // Time pays the debt back, and a quiet spell refills no more than the burst.
    EXPECT_EQ(budget.take(0, start + rateSeconds(2000)), std::chrono::steady_clock::duration{});
    const auto later = start + 1h;
    // After an hour idle, one burst is free, but a single byte more already waits. The refill
    // stopped at `burstBytes`.
    EXPECT_EQ(budget.take(ReadBudget::burstBytes, later), std::chrono::steady_clock::duration{});
    EXPECT_EQ(budget.take(1, later), rateSeconds(1));
}

TEST_F(TableLinkTests, APartnerSendingLargeFramesFastIsReadAtTheLinksRateAndNothingIsLost)
{
    const auto hostSessions = watchSessions(m_host);
    const TableLinkHosting hosting = startHosting(m_host);
    RawClient partner(hosting.port);
    ASSERT_TRUE(greetAsJoiner(m_actor, partner, hosting.pairingCode));
    ASSERT_TRUE(pumpUntil([&] { return hostSessions->sessions.size() == 1; }));
    const Session hostSession = hostSessions->sessions[0];
    hostSession->join();
    const auto messages = watchMessages(hostSession);

    // Each message is decoded on the host's main actor: sent as fast as the network goes, they
    // would hold its frames behind them.
    constexpr int large = 8;
    // Eight fillers of 61,440 bytes each, 491,520 bytes in all.
    const std::string filler(60 * 1024, 'x');
    const auto began = std::chrono::steady_clock::now();
    for (int index = 0; index < large; ++index) {
        partner.writeSealed(4, littleEndian(1) + "{\"filler\":\"" + filler + "\"}");
    }
    partner.writeSealed(4, littleEndian(1) + "{\"last\":1}");
    ASSERT_TRUE(pumpUntil([&] { return messages->messages.size() == large + 1; }, 30s));
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(messages->messages.back(), "{\"last\":1}");
    // Only the filler bytes are counted, not the JSON wrapped around them, so the bound is
    // slightly below the real byte count.
    const double beyondBurst = double(large * filler.size()) - double(ReadBudget::burstBytes);
    // Reading all the filler must take at least 90% of the time the bytes beyond the burst need at
    // `bytesPerSecond`. The other 10% is slack for timing.
    EXPECT_GE(std::chrono::duration<double>(took).count(),
              0.9 * beyondBurst / ReadBudget::bytesPerSecond);
}

TEST_F(TableLinkTests, AJoinerDropsAMalformedSessionFrameAndKeepsItsSession)
{
    // A host by hand: it accepts, reads the hello and answers with frames of its own.
    HandMadeHost host(m_actor);
    asio::ip::tcp::socket& hand = host.socket;
    const auto joinerSessions = watchSessions(m_joiner);
    const ActivationResultSlot result = startJoiningByHand(m_joiner, host);
    ASSERT_NE(result, nullptr);
    // Completes the handshake as a host would, under the same code the hand-made join uses, and
    // returns the host side's seal for the frames that follow.
    std::optional<FrameSeal> seal = answerAsHost(m_actor, hand, "ABCDEFGH");
    ASSERT_TRUE(seal.has_value());
    const auto sendSealed = [&](FrameKind kind, std::string_view payload) {
        asio::write(hand, asio::buffer(*seal->seal(kind, payload)));
    };
    // A well-formed announcement for session 5 whose metadata has no title.
    const std::string session =
        R"({"session":5,"activityIdentifier":"com.example.table",)"
        R"("metadata":{"activityType":"playTogether"},"activity":{"seed":3}})";
    sendSealed(FrameKind::session, session);
    ASSERT_TRUE(pumpUntil([&] { return result->has_value(); }));
    EXPECT_TRUE(**result);
    ASSERT_TRUE(pumpUntil([&] { return joinerSessions->sessions.size() == 1; }));

    // Frames that must each be dropped: a session number with no other fields, a session number as
    // a string, an activity type not in the enum, and bytes that are not JSON.
    sendSealed(FrameKind::session, R"({"session":6})");
    sendSealed(FrameKind::session, R"({"session":"6","activityIdentifier":"x",)"
                                   R"("metadata":{"activityType":"playTogether"},)"
                                   R"("activity":{}})");
    sendSealed(FrameKind::session, R"({"session":6,"activityIdentifier":"x",)"
                                   R"("metadata":{"activityType":"dance"},)"
                                   R"("activity":{}})");
    sendSealed(FrameKind::session, "\xff\xfe not json");
    // A session in the clear is nobody's.
    asio::write(hand, asio::buffer(rawFrame(2, session)));
    const auto messages = watchMessages(joinerSessions->sessions[0]);
    // A message for session 5 still arrives, so the connection and the first session survived
    // every dropped frame.
    sendSealed(FrameKind::message, littleEndian(5) + "{\"still\":1}");
    ASSERT_TRUE(pumpUntil([&] { return messages->messages.size() == 1; }));
    EXPECT_EQ(joinerSessions->sessions.size(), 1u);
    EXPECT_EQ(joinerSessions->sessions[0]->state(), GroupSessionState::waiting);
    // The session kept the first announcement, whose metadata had no title.
    EXPECT_EQ(joinerSessions->sessions[0]->activity().metadata.title, std::nullopt);
}

TEST_F(TableLinkTests, EveryHostingDrawsAFreshCode)
{
    const TableLinkHosting first = startHosting(m_host);
    m_host.configure(HostConfiguration{.port = 0, .bindAddress = "::1"});
    // The reconfigured host rebinds on IPv6 loopback. If that fails, the test switches to a second
    // IPv4 link.
    std::optional<bool> onIPv6 = activate(m_host, testActivity(1));
    if (onIPv6 != true) {
        // Without IPv6 loopback a second IPv4 hosting on a new port does the same.
        TableLink other(m_actor);
        other.configure(HostConfiguration{});
        ASSERT_EQ(activate(other, testActivity(1)), true);
        EXPECT_NE(other.hosting()->pairingCode, first.pairingCode);
        return;
    }
    ASSERT_TRUE(m_host.hosting().has_value());
    EXPECT_NE(m_host.hosting()->pairingCode, first.pairingCode);
}

TEST(TableLinkFrame, EncodesALittleEndianLengthOfKindAndPayload)
{
    // Layout: a 4-byte little-endian length covering the kind byte and payload, then the kind,
    // then the payload. "ab" gives a length of 3 and 7 bytes in all.
    EXPECT_EQ(encodeFrame(FrameKind::message, "ab"), std::string("\x03\x00\x00\x00\x04"
                                                                 "ab",
                                                                 7));
    EXPECT_EQ(encodeFrame(FrameKind::refused, ""), std::string("\x01\x00\x00\x00\x03", 5));
    // The length counts the kind byte, so `maxFrameLength - 1` payload bytes fill a frame exactly
    // and one more is refused.
    const std::string largest(maxFrameLength - 1, 'x');
    EXPECT_EQ(encodeFrame(FrameKind::message, largest)->size(), frameHeaderLength + maxFrameLength);
    EXPECT_FALSE(encodeFrame(FrameKind::message, largest + "x").has_value());
    // The session number is written little-endian, so 0x01020304 becomes the bytes 04 03 02 01
    // before the data.
    EXPECT_EQ(encodeMessagePayload(0x01020304, "{}"), std::string("\x04\x03\x02\x01{}"));
}

TEST(TableLinkFrame, DecodesHeadersBodiesAndMessagePayloads)
{
    struct HeaderCase {
        std::uint32_t length;
        FrameBody body;
    };
    // Length 0 is `empty`, 1 through `maxFrameLength` are `readable`, and anything larger is
    // `oversize`, up to 0xFFFFFFFF. In every case the length is passed through unchanged.
    for (const HeaderCase& header :
         {HeaderCase{0, FrameBody::empty}, HeaderCase{1, FrameBody::readable},
          HeaderCase{maxFrameLength, FrameBody::readable},
          HeaderCase{maxFrameLength + 1, FrameBody::oversize},
          HeaderCase{0xFFFFFFFFu, FrameBody::oversize}}) {
        SCOPED_TRACE(header.length);
        const std::string bytes = littleEndian(header.length);
        std::array<unsigned char, frameHeaderLength> headerBytes{};
        std::copy(bytes.begin(), bytes.end(), headerBytes.begin());
        const FrameHeader decoded = decodeFrameHeader(headerBytes);
        EXPECT_EQ(decoded.body, header.body);
        EXPECT_EQ(decoded.length, header.length);
    }

    // An empty body has no kind byte and does not decode. An unknown kind byte is kept as it is
    // rather than rejected.
    EXPECT_EQ(decodeFrameBody(""), std::nullopt);
    EXPECT_EQ(decodeFrameBody("\x01"), (Frame{FrameKind::hello, ""}));
    EXPECT_EQ(decodeFrameBody(std::string(1, '\x09') + "code"),
              (Frame{static_cast<FrameKind>(9), "code"}));

    // Three bytes cannot hold the 4-byte session number.
    EXPECT_FALSE(decodeMessagePayload("abc").has_value());
    const std::string payload = encodeMessagePayload(0xA1B2C3D4, "{\"n\":1}");
    const std::optional<MessagePayload> message = decodeMessagePayload(payload);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->sessionNumber, 0xA1B2C3D4);
    EXPECT_EQ(message->data, "{\"n\":1}");
}

namespace {

// Both ends of one connection, paired as the link pairs them.
struct SealedPair {
    FrameSeal host;
    FrameSeal joiner;
};

// Runs both sides of the handshake in memory, with no socket. The host makes its key share under
// `hostCode`, the joiner answers it under `joinerCode`, and the host checks the hello. Returns
// nullopt if the joiner rejects the share or the codes do not match.
std::optional<SealedPair> pairSeals(std::string_view hostCode, std::string_view joinerCode)
{
    const std::optional<KeyPair> hostKey = KeyPair::generate(hostCode);
    std::optional<Greeting> greeting =
        greetHost({FrameKind::keyShare, hostKey->keySharePayload()}, joinerCode);
    if (!greeting) {
        return std::nullopt;
    }
    HelloOutcome outcome = checkHello({FrameKind::hello, greeting->helloPayload}, *hostKey);
    if (outcome.check != HelloCheck::pairingCodeMatches) {
        return std::nullopt;
    }
    return SealedPair{std::move(*outcome.seal), std::move(greeting->seal)};
}

// Strips the header and decodes the rest, so a test can open a frame given as a decoded Frame
// rather than as raw bytes.
std::optional<Frame> frameOf(std::string_view bytes)
{
    if (bytes.size() < frameHeaderLength) {
        return std::nullopt;
    }
    return decodeFrameBody(bytes.substr(frameHeaderLength));
}

} // namespace

TEST(TableLinkHandshake, PairsOnlyUnderTheSameCodeAndNeverSendsItInTheClear)
{
    const std::optional<KeyPair> hostKey = KeyPair::generate("ABCDEFGH");
    ASSERT_TRUE(hostKey.has_value());
    const std::string share = hostKey->keySharePayload();
    // The plain code must appear in neither the key share nor the hello.
    ASSERT_EQ(share.size(), hostKeyShareLength);
    EXPECT_EQ(share.find("ABCDEFGH"), std::string::npos);
    const Frame keyShare{FrameKind::keyShare, share};

    const std::optional<Greeting> greeting = greetHost(keyShare, "ABCDEFGH");
    ASSERT_TRUE(greeting.has_value());
    EXPECT_EQ(greeting->helloPayload.find("ABCDEFGH"), std::string::npos);
    const Frame hello{FrameKind::hello, greeting->helloPayload};
    EXPECT_EQ(checkHello(hello, *hostKey).check, HelloCheck::pairingCodeMatches);
    // The host's share is made under its code, so a joining table that holds another answers
    // with a hello that does not open.
    for (const std::string_view wrong : {"ABCDEFGZ", "abcdefgh", "ABCDEFG", "ABCDEFGHI", ""}) {
        SCOPED_TRACE(std::string(wrong));
        const std::optional<Greeting> wrongGreeting = greetHost(keyShare, wrong);
        ASSERT_TRUE(wrongGreeting.has_value());
        const HelloOutcome outcome =
            checkHello({FrameKind::hello, wrongGreeting->helloPayload}, *hostKey);
        EXPECT_EQ(outcome.check, HelloCheck::wrongPairingCode);
        EXPECT_FALSE(outcome.seal.has_value());
    }
    // A hello made for another host's share does not open here either, though the code is the
    // same.
    const std::optional<KeyPair> otherHost = KeyPair::generate("ABCDEFGH");
    // A hello answers one particular key share. The same code under a different host key does not
    // open it.
    EXPECT_EQ(checkHello(hello, *otherHost).check, HelloCheck::wrongPairingCode);

    std::string cutShort = greeting->helloPayload;
    cutShort.pop_back();
    const std::string joinerShare = greeting->helloPayload.substr(0, keyShareLength);
    // These are rejected as `notAHello`, not as a wrong code: the wrong kind, the code in plain
    // text, a share with nothing sealed after it, the identity element, and bytes that are no
    // group element.
    const std::vector<std::pair<std::string, Frame>> notHellos = {
        {"another kind", {FrameKind::message, greeting->helloPayload}},
        {"the code in the clear", {FrameKind::hello, "ABCDEFGH"}},
        {"a share alone", {FrameKind::hello, joinerShare}},
        {"the identity as the share", {FrameKind::hello, std::string(32, '\0') + "x"}},
        {"a share that is no group element", {FrameKind::hello, std::string(32, '\xff') + "x"}},
    };
    for (const auto& [name, frame] : notHellos) {
        SCOPED_TRACE(name);
        EXPECT_EQ(checkHello(frame, *hostKey).check, HelloCheck::notAHello);
    }
    // A hello one byte short parses as a hello but does not open, so it counts as a wrong code.
    EXPECT_EQ(checkHello({FrameKind::hello, cutShort}, *hostKey).check,
              HelloCheck::wrongPairingCode);

    const std::string sessionId = share.substr(0, sessionIdLength);
    // greetHost rejects a share sent as the wrong kind, one with an extra byte, one missing its
    // session id, and shares of the identity or of no group element.
    EXPECT_FALSE(greetHost({FrameKind::hello, share}, "ABCDEFGH").has_value());
    EXPECT_FALSE(greetHost({FrameKind::keyShare, share + "x"}, "ABCDEFGH"));
    EXPECT_FALSE(greetHost({FrameKind::keyShare, share.substr(sessionIdLength)}, "ABCDEFGH"))
        << "a share without its session id";
    EXPECT_FALSE(greetHost({FrameKind::keyShare, sessionId + std::string(32, '\0')}, "ABCDEFGH"))
        << "the identity gives no key";
    EXPECT_FALSE(greetHost({FrameKind::keyShare, sessionId + std::string(32, '\xff')}, "ABCDEFGH"))
        << "nor does a share that is no group element";
}

TEST(TableLinkSeal, FramesOpenOnlyOnceInOrderUnchangedAndAtTheOtherEnd)
{
    std::optional<SealedPair> pair = pairSeals("ABCDEFGH", "ABCDEFGH");
    ASSERT_TRUE(pair.has_value());
    EXPECT_FALSE(pairSeals("ABCDEFGH", "ABCDEFGZ").has_value());

    const std::optional<std::string> first = pair->host.seal(FrameKind::session, "{\"n\":1}");
    const std::optional<std::string> second = pair->host.seal(FrameKind::message, "{\"n\":2}");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->find("{\"n\":1}"), std::string::npos) << "sealed means unreadable";
    // A sealed frame's header holds the length of everything after the header.
    EXPECT_EQ(readLittleEndian32(reinterpret_cast<const unsigned char*>(first->data())),
              first->size() - frameHeaderLength);

    // Every changed byte, header included, keeps it shut, and so does the wrong end or order.
    for (std::size_t index = 0; index < first->size(); ++index) {
        std::string changed = *first;
        changed[index] = static_cast<char>(changed[index] ^ 0x20);
        EXPECT_FALSE(pair->joiner.open(changed).has_value()) << "byte " << index;
    }
    // Each end opens frames only in the order they were sealed, only from the other end, and only
    // once. The first open therefore succeeds and a repeat of it fails. The second frame then
    // opens from its decoded Frame form.
    EXPECT_FALSE(pair->joiner.open(*second).has_value()) << "out of order";
    EXPECT_FALSE(pair->host.open(*first).has_value()) << "its own frame";
    EXPECT_EQ(pair->joiner.open(*first), (Frame{FrameKind::session, "{\"n\":1}"}));
    EXPECT_FALSE(pair->joiner.open(*first).has_value()) << "replayed";
    EXPECT_EQ(pair->joiner.open(*frameOf(*second)), (Frame{FrameKind::message, "{\"n\":2}"}));

    // And back the other way, under keys of its own.
    const std::optional<std::string> answer = pair->joiner.seal(FrameKind::message, "");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(pair->host.open(*answer), (Frame{FrameKind::message, ""}));

    // `maxSealedPayloadLength` is the largest payload whose sealed frame still fits. It fills
    // exactly `maxFrameLength` bytes after the header, and one byte more is refused.
    const std::string largest(maxSealedPayloadLength, 'x');
    const std::optional<std::string> full = pair->host.seal(FrameKind::message, largest);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->size(), frameHeaderLength + maxFrameLength);
    EXPECT_EQ(decodeFrameHeader(
                  std::span<const unsigned char, frameHeaderLength>(
                      reinterpret_cast<const unsigned char*>(full->data()), frameHeaderLength))
                  .body,
              FrameBody::readable);
    EXPECT_FALSE(pair->host.seal(FrameKind::message, largest + "x").has_value());
    EXPECT_EQ(pair->joiner.open(*full), (Frame{FrameKind::message, largest}));
}

TEST(TableLinkHandshake, RoundTripsTheSessionAnnouncement)
{
    // The largest 32-bit session number must survive the round trip.
    const SessionAnnouncement announcement{.sessionNumber = 0xFFFFFFFFu,
                                           .activity = testActivity(3)};
    const std::optional<std::string> payload = encodeSessionAnnouncement(announcement);
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(decodeSessionAnnouncement(*payload), announcement);

    GroupActivityDescriptor tooLarge = testActivity(3);
    // A filler of `maxFrameLength` bytes alone makes the announcement too large for any frame, so
    // encoding refuses it.
    tooLarge.encodedActivity["filler"] = std::string(maxFrameLength, 'x');
    EXPECT_FALSE(encodeSessionAnnouncement({1, tooLarge}).has_value());
}
