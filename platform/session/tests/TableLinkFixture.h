/*
 * Sets up test scaffolding for two TableLink instances that share one MainActor, one to host and
 * one to join. The watch helpers spawn coroutines that drain a sessions stream or a messenger's
 * messages stream into a log held by shared_ptr. The test keeps reading that log after the
 * coroutine is gone, by pumping the actor until a condition on it holds. The activation helpers
 * run `activate` to its end on the same actor. HandMadeHost gives tests a raw listening socket to
 * stand in for a host and write whatever bytes they choose.
 */
#pragma once

// Two table links on one main actor, with what their sessions streams and sessions deliver kept
// for the tests to look at.

#include "platform/session/GroupSessionMessenger.h"
#include "platform/session/TableLink.h"

#include "platform/json/Json.h"

#include "TableLinkTestSupport.h"

#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tablelinktest {

using Session = std::shared_ptr<platform::session::GroupSession>;

// The seed goes into `encodedActivity`, so two calls with the same seed and identifier give equal
// descriptors. Tests compare a session's `activity()` against a fresh `testActivity(seed)` and
// rely on this.
inline platform::session::GroupActivityDescriptor
testActivity(std::int64_t seed, std::string identifier = "com.example.table")
{
    platform::json::Value encoded = platform::json::Value::object();
    encoded["seed"] = seed;
    return {.activityIdentifier = std::move(identifier),
            .metadata = {.title = "Table",
                         .subtitle = "Two tables",
                         .type = platform::session::ActivityType::playTogether},
            .encodedActivity = encoded};
}

// The code with its last character changed.
inline std::string oneOff(std::string code)
{
    // The result always differs from the input in its last character. For example, "ABCDEFGH"
    // becomes "ABCDEFGZ" and "ABCDEFGZ" becomes "ABCDEFGY". `code` must not be empty, since
    // `back()` needs a character.
    code.back() = code.back() == 'Z' ? 'Y' : 'Z';
    return code;
}

// What a sessions stream delivered, kept beyond the reading task.
struct SessionLog {
    // Holds sessions in the order the stream yielded them, duplicates included.
    std::vector<Session> sessions;
    // Becomes true only after `next()` has yielded nothing, so once it is set no further session
    // will be appended.
    bool ended = false;
};

// The same as SessionLog, but for the strings a messenger's messages stream yields.
struct MessageLog {
    std::vector<std::string> messages;
    bool ended = false;
};

// Both this coroutine and the test hold `log`, so the test can still read it after the stream ends
// and the coroutine returns. Entries appear only while the actor runs, which is why tests wait on
// them through pumpUntil.
inline asio::awaitable<void> collectSessions(platform::session::AsyncStream<Session> stream,
                                             std::shared_ptr<SessionLog> log)
{
    while (std::optional<Session> session = co_await stream.next()) {
        log->sessions.push_back(*session);
    }
    log->ended = true;
}

inline asio::awaitable<void> collectMessages(platform::session::AsyncStream<std::string> stream,
                                             std::shared_ptr<MessageLog> log)
{
    while (std::optional<std::string> message = co_await stream.next()) {
        log->messages.push_back(*message);
    }
    log->ended = true;
}

// A host made by hand on a loopback port of the system's choosing: it takes one connection and
// says whatever the test writes to `socket`.
struct HandMadeHost {
    // Port 0 lets the system pick a free loopback port, which tests read back through
    // `acceptor.local_endpoint()`. The endpoint constructor opens, binds and listens at once, so a
    // joiner can connect as soon as this object exists.
    explicit HandMadeHost(platform::MainActor& actor)
        : acceptor(actor.context(), asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
        , socket(actor.context())
    {
    }

    asio::ip::tcp::acceptor acceptor;
    asio::ip::tcp::socket socket;
};

using ActivationResultSlot = std::shared_ptr<std::optional<platform::session::TableLinkActivation>>;

class TableLinkTests : public ::testing::Test {
protected:
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s)
    {
        return tablelinktest::pumpUntil(m_actor, condition, timeout);
    }

    // How the activation ended; nothing when it had not within runToEnd's time.
    std::optional<platform::session::TableLinkActivation>
    activation(platform::session::TableLink& link,
               platform::session::GroupActivityDescriptor activity)
    {
        return runToEnd(m_actor, link.activate(std::move(activity)));
    }

    // Collapses the activation to whether it succeeded. `nullopt` means it did not end in time, so
    // `EXPECT_EQ(..., true)` reports a hang separately from a failure.
    std::optional<bool> activate(platform::session::TableLink& link,
                                 platform::session::GroupActivityDescriptor activity)
    {
        const std::optional<platform::session::TableLinkActivation> ended =
            activation(link, std::move(activity));
        // `succeeded()` decides the bool. Tests that need the reason use outcomeOf or activation
        // instead.
        return ended ? std::optional<bool>(ended->succeeded()) : std::nullopt;
    }

    std::optional<platform::session::TableLinkOutcome>
    outcomeOf(platform::session::TableLink& link,
              platform::session::GroupActivityDescriptor activity)
    {
        const std::optional<platform::session::TableLinkActivation> ended =
            activation(link, std::move(activity));
        return ended ? std::optional(ended->outcome) : std::nullopt;
    }

    std::shared_ptr<SessionLog> watchSessions(platform::session::TableLink& link,
                                              std::string_view identifier = "com.example.table")
    {
        // The stream is requested and its reader spawned before the function returns. Sessions the
        // link produces from then on land in the returned log.
        auto log = std::make_shared<SessionLog>();
        m_actor.spawn(collectSessions(link.sessions(identifier), log));
        return log;
    }

    std::shared_ptr<MessageLog> watchMessages(const Session& session)
    {
        auto log = std::make_shared<MessageLog>();
        // The messenger is a temporary. Only the stream returned by `messages()` is kept, inside
        // the spawned coroutine.
        m_actor.spawn(
            collectMessages(platform::session::GroupSessionMessenger(session).messages(), log));
        return log;
    }

    // Starts hosting on `link` and returns the port and code it shows.
    platform::session::TableLinkHosting startHosting(platform::session::TableLink& link,
                                                     std::int64_t seed = 7)
    {
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros only work in functions
        // returning void. On failure the test continues with a default TableLinkHosting.
        link.configure(platform::session::HostConfiguration{});
        EXPECT_EQ(activate(link, testActivity(seed)), true);
        EXPECT_TRUE(link.hosting().has_value());
        return link.hosting().value_or(platform::session::TableLinkHosting{});
    }

    // Starts `link` joining `host` with the code "ABCDEFGH", leaving the outcome in the slot
    // returned; null when the host was not connected to in time.
    ActivationResultSlot startJoiningByHand(platform::session::TableLink& link, HandMadeHost& host)
    {
        link.configure(
            platform::session::JoinConfiguration{.address = "127.0.0.1",
                                                 .port = host.acceptor.local_endpoint().port(),
                                                 .pairingCode = "ABCDEFGH"});
        // The activation is spawned rather than run to its end. With a hand-made host it cannot
        // finish until the test writes an answer, so its result arrives later in this slot.
        auto result = std::make_shared<std::optional<platform::session::TableLinkActivation>>();
        m_actor.spawn(storeResult(link.activate(testActivity(1)), result));
        // The accept callback captures the flag by shared_ptr so it stays valid if this function
        // returns first. The callback sets the flag on error too, so "accepted" means only that
        // accept completed.
        const auto accepted = std::make_shared<bool>(false);
        host.acceptor.async_accept(host.socket,
                                   [accepted](const std::error_code&) { *accepted = true; });
        // Returns null when no connection completed within pumpUntil's default 5 seconds. Callers
        // ASSERT on that before using the slot.
        return pumpUntil([&] { return *accepted; }) ? result : nullptr;
    }

    void configureJoin(platform::session::TableLink& link,
                       const platform::session::TableLinkHosting& hosting)
    {
        link.configure(platform::session::JoinConfiguration{
            .address = "127.0.0.1", .port = hosting.port, .pairingCode = hosting.pairingCode});
    }

    // Declared before the two links so it is constructed first and destroyed last. Both links hold
    // the actor, and the reverse destruction order tears them down before it.
    platform::MainActor m_actor;
    platform::session::TableLink m_host{m_actor};
    platform::session::TableLink m_joiner{m_actor};
};

} // namespace tablelinktest
