/*
 * Drives whole telemetry clients against a local recording hub, with a hand-moved clock and a main
 * actor that the test runs itself. RecordingTransport keeps each request the client hands over
 * before passing it on, so a test can count what left the client even while the hub holds its
 * answers. ManualTimeline turns heartbeat sleeps into timers that end only when the test advances
 * time. The fixture builds each client from these parts, and elapse moves time and then runs what
 * became due, which is how heartbeats are counted per interval. The shared-instance tests use the
 * real process environment and main actor.
 */
#include "telemetry/TallowickTelemetry.h"

#include "telemetry/CompressedSessionSignal.h"

#include "platform/json/Json.h"
#include "platform/net/HttpSession.h"

#include "ProxyFreeEnvironment.h"
#include "RecordingLoopbackHub.h"
#include "ScopedEnvironment.h"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace json = platform::json;
using telemetry::CompressedSessionSignal;
using telemetry::TallowickTelemetry;
using telemetry::TallowickTelemetryEvent;
using Environment = TallowickTelemetry::Environment;

using LoopbackHub = platform::net::testing::RecordingLoopbackHub;

// Passes every request on to a real HTTP session and keeps a copy, so that a test knows exactly
// what the client handed over, also what it did not.
class RecordingTransport final : public platform::net::HttpTransport {
public:
    void send(platform::net::HttpRequest request, platform::net::HttpCompletion completion) override
    {
        // The request is recorded before sending, so it counts even if the session never completes
        // it.
        sent.push_back(request);
        m_session.send(std::move(request), std::move(completion));
    }

    std::size_t countSentTo(std::string_view pathSuffix) const
    {
        // Matches on the end of the URL, so the count holds under any base path.
        return static_cast<std::size_t>(std::ranges::count_if(
            sent, [&](const auto& request) { return request.url.ends_with(pathSuffix); }));
    }

    std::vector<platform::net::HttpRequest> sent;

private:
    platform::net::HttpSession m_session;
};

// A hand-driven clock whose sleeps end when the test moves it past their deadlines.
class ManualTimeline {
public:
    platform::ManualClock clock;

    // Hands the client a sleep that waits on this timeline instead of on real time.
    TallowickTelemetry::HeartbeatSleep sleep()
    {
        return [this](std::chrono::steady_clock::duration duration) {
            return wait(duration);
        };
    }

    void advance(std::chrono::steady_clock::duration duration)
    {
        clock.advance(duration);
        // Marks each sleeper whose deadline has passed and cancels its timer, which wakes its
        // wait; isDue tells that wake apart from a task cancellation.
        for (const std::weak_ptr<Sleeper>& weakSleeper : m_sleepers) {
            const std::shared_ptr<Sleeper> sleeper = weakSleeper.lock();
            if (sleeper && !sleeper->isDue && sleeper->deadline <= clock.now()) {
                sleeper->isDue = true;
                sleeper->timer.cancel();
            }
        }
        // Drops sleepers that are finished or whose wait has gone, so the list does not grow.
        std::erase_if(m_sleepers, [](const std::weak_ptr<Sleeper>& sleeper) {
            const std::shared_ptr<Sleeper> alive = sleeper.lock();
            return !alive || alive->isDue;
        });
    }

private:
    struct Sleeper {
        Sleeper(const asio::any_io_executor& executor, platform::Instant deadline)
            : timer(executor, asio::steady_timer::time_point::max())
            , deadline(deadline)
        {
        }

        asio::steady_timer timer;
        platform::Instant deadline;
        bool isDue = false;
    };

    asio::awaitable<void> wait(std::chrono::steady_clock::duration duration)
    {
        const auto sleeper =
            std::make_shared<Sleeper>(co_await asio::this_coro::executor, clock.now() + duration);
        m_sleepers.push_back(sleeper);
        std::error_code error;
        // redirect_error stops the cancel from throwing here; whether it was a deadline or a task
        // cancellation is read from isDue.
        co_await sleeper->timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
        if (!sleeper->isDue) {
            // A wake that advance did not cause is a task cancellation. It is reported as a thrown
            // error, and runHeartbeats ends when it sees one.
            throw std::system_error(asio::error::operation_aborted);
        }
    }

    std::vector<std::weak_ptr<Sleeper>> m_sleepers;
};

json::Value decoded(const LoopbackHub::Received& request)
{
    // Parses a received body as JSON, so single keys can be read.
    return json::decode(request.body);
}

// Lists an object's keys in the order the object holds them, so encoding order can be compared.
std::vector<std::string> keysOf(const json::Value& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    return keys;
}

class TallowickTelemetryTests : public testing::Test {
protected:
    ProxyFreeEnvironment m_proxyFree;

    void TearDown() override
    {
        // Lets the tasks of clients that are gone see their cancellation.
        m_mainActor.runUntilIdle();
    }

    // Every client shares the fixture's clock, transport and main actor; an empty environment
    // gives a live run.
    std::shared_ptr<TallowickTelemetry> makeClient(Environment environment = {})
    {
        return TallowickTelemetry::create({
            .environment = std::move(environment),
            .clock = m_timeline.clock,
            .sleep = m_timeline.sleep(),
            .transport = m_transport,
            .mainActor = m_mainActor,
        });
    }

    // Moves time on and lets the main actor do what became due.
    void elapse(std::chrono::steady_clock::duration duration)
    {
        m_timeline.advance(duration);
        m_mainActor.runUntilIdle();
    }

    std::size_t heartbeatsSent() const { return m_transport.countSentTo("/api/heartbeat"); }
    std::size_t signalsSent() const { return m_transport.countSentTo("/api/app-signal"); }

    LoopbackHub m_hub;
    RecordingTransport m_transport;
    platform::MainActor m_mainActor;
    ManualTimeline m_timeline;
};

TEST_F(TallowickTelemetryTests, HeartbeatsAtStartAndEveryNinetySeconds)
{
    const auto client = makeClient();
    client->start("brimmochtarvel", "1.0", m_hub.url());
    // The first heartbeat is sent inside start, before the main actor runs.
    EXPECT_EQ(heartbeatsSent(), 1u);
    // Lets the heartbeat task begin and reach its first sleep, so its deadline counts from time
    // zero.
    m_mainActor.runUntilIdle();

    // 89s leaves the first sleep unfinished and the next 1s completes 90s. Then 45s plus 45s
    // completes the second interval, because each sleep starts after the previous beat.
    elapse(89s);
    EXPECT_EQ(heartbeatsSent(), 1u);
    elapse(1s);
    EXPECT_EQ(heartbeatsSent(), 2u);
    elapse(45s);
    EXPECT_EQ(heartbeatsSent(), 2u);
    elapse(45s);
    EXPECT_EQ(heartbeatsSent(), 3u);

    const std::vector<LoopbackHub::Received> received = m_hub.waitForRequests(3);
    ASSERT_EQ(received.size(), 3u);
    for (const LoopbackHub::Received& request : received) {
        EXPECT_EQ(request.path, "/api/heartbeat");
        // All three beats carry the key made at start.
        EXPECT_EQ(decoded(request)["sessionKey"], client->sessionKey());
    }
    EXPECT_EQ(signalsSent(), 0u);
}

TEST_F(TallowickTelemetryTests, HeartbeatCarriesItsFiveKeysAndTheClientsValues)
{
    const auto client = makeClient();
    // With no version given, start falls back to "1.0".
    client->start("  My App!  ", std::nullopt, m_hub.url());
    ASSERT_EQ(m_hub.waitForRequests(1).size(), 1u);
    client->track(TallowickTelemetryEvent::screen("Main Menu"));
    client->sendHeartbeatNow();

    const std::vector<LoopbackHub::Received> received = m_hub.waitForRequests(2);
    ASSERT_EQ(received.size(), 2u);
    const json::Value first = decoded(received[0]);
    EXPECT_EQ(keysOf(first),
              (std::vector<std::string>{"sessionKey", "app", "platform", "ver", "screen"}));
    // The key is "tw-" plus 16 characters of a lower-case version 4 UUID, so it ends at the
    // version digit and the character after it.
    EXPECT_TRUE(std::regex_match(first["sessionKey"].get<std::string>(),
                                 std::regex("tw-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]")))
        << first["sessionKey"];
    EXPECT_EQ(first["app"], "my_app");
    EXPECT_EQ(first["platform"], "linux");
    EXPECT_EQ(first["ver"], "1.0");
    // Before any screen event, the heartbeat reports "home".
    EXPECT_EQ(first["screen"], "home");
    EXPECT_EQ(decoded(received[1])["screen"], "main_menu");
    EXPECT_EQ(received[0].contentType, "application/json");

    ASSERT_FALSE(m_transport.sent.empty());
    EXPECT_EQ(m_transport.sent[0].method, "POST");
    // postJSON sets POST and an 8-second timeout on every request.
    EXPECT_EQ(m_transport.sent[0].timeout, 8s);
    // Each client makes its own random key.
    EXPECT_NE(makeClient()->sessionKey(), client->sessionKey());
}

TEST_F(TallowickTelemetryTests, LaterStartOnlyUpdatesSlugVersionAndHub)
{
    const auto client = makeClient();
    client->start("First", "1.0", m_hub.url("/one"));
    m_mainActor.runUntilIdle();
    ASSERT_EQ(m_hub.waitForRequests(1).size(), 1u);
    const std::string sessionKey = client->sessionKey();

    // A second start changes the slug, version and hub, but keeps the session, the observers and
    // the single heartbeat task.
    client->start("Second Game", "2.0", m_hub.url("/two"));
    m_mainActor.runUntilIdle();
    EXPECT_EQ(heartbeatsSent(), 1u);
    EXPECT_EQ(client->appSlug(), "second_game");
    EXPECT_EQ(client->appVersion(), "2.0");
    EXPECT_EQ(client->sessionKey(), sessionKey);
    EXPECT_EQ(client->observers().size(), 2u);

    // One heartbeat task only: a single beat per interval.
    elapse(90s);
    EXPECT_EQ(heartbeatsSent(), 2u);
    const std::vector<LoopbackHub::Received> received = m_hub.waitForRequests(2);
    ASSERT_EQ(received.size(), 2u);
    // The next beat goes to the new hub path, because the base URL is read at each post.
    EXPECT_EQ(received[1].path, "/two/api/heartbeat");
    EXPECT_EQ(decoded(received[1])["app"], "second_game");
    EXPECT_EQ(decoded(received[1])["ver"], "2.0");
}

TEST_F(TallowickTelemetryTests, SessionSignalOnceAtResignActiveAndTerminateUntilANewerEvent)
{
    // Longer than 20 characters, so the signal carries it cut while the heartbeat carries it
    // whole.
    const std::string longVersion = "1.2.3-beta.4+build.56789";
    const auto client = makeClient();
    client->start("brimmochtarvel", longVersion, m_hub.url());
    client->track(TallowickTelemetryEvent::onboardingComplete());
    const std::string sessionKey = client->sessionKey();
    ASSERT_EQ(m_hub.waitForRequests(1).size(), 1u);
    elapse(20s);

    client->applicationDidResignActive();
    EXPECT_EQ(signalsSent(), 0u) << "the flush is queued on the main actor";
    m_mainActor.runUntilIdle();
    EXPECT_EQ(signalsSent(), 1u);
    ASSERT_EQ(m_hub.waitForRequests(2).size(), 2u);
    // Nothing new was tracked since the flush, so both notifications are ignored.
    client->applicationDidResignActive();
    client->applicationWillTerminate();
    m_mainActor.runUntilIdle();
    EXPECT_EQ(signalsSent(), 1u);

    // These 100s let one heartbeat interval pass, so the hub now holds two heartbeats and one
    // signal.
    elapse(100s);
    ASSERT_EQ(m_hub.waitForRequests(3).size(), 3u);
    // A new event allows another flush. The signal now has stage core_used and a duration of 120s,
    // which falls in the "1-5m" bucket.
    client->track(TallowickTelemetryEvent::coreAction("Roll"));
    client->applicationWillTerminate();
    m_mainActor.runUntilIdle();
    EXPECT_EQ(signalsSent(), 2u);
    // A flush does not start a new session, so the key stays the same.
    EXPECT_EQ(client->sessionKey(), sessionKey);

    std::vector<CompressedSessionSignal> signals;
    std::string heartbeatVersion;
    for (const LoopbackHub::Received& request : m_hub.waitForRequests(4)) {
        if (request.path == "/api/app-signal") {
            signals.push_back(CompressedSessionSignal::fromJSON(decoded(request)));
        } else {
            heartbeatVersion = decoded(request)["ver"];
        }
    }
    ASSERT_EQ(signals.size(), 2u);
    EXPECT_EQ(signals[0],
              (CompressedSessionSignal{"brimmochtarvel", "1.2.3-beta.4+build.5", "linux",
                                       "onboarded", "none", "none", "15-60s"}));
    EXPECT_EQ(signals[1], (CompressedSessionSignal{"brimmochtarvel", "1.2.3-beta.4+build.5",
                                                   "linux", "core_used", "roll", "none", "1-5m"}));
    EXPECT_EQ(heartbeatVersion, longVersion);
}

TEST_F(TallowickTelemetryTests, TerminateFirstPostsTheSignalOnce)
{
    const auto client = makeClient();
    client->start("brimmochtarvel", "1.0", m_hub.url());
    // Terminate and resign each queue a flush, but the first marks the session flushed and the
    // second returns early.
    client->applicationWillTerminate();
    client->applicationDidResignActive();
    m_mainActor.runUntilIdle();
    EXPECT_EQ(signalsSent(), 1u);
    EXPECT_TRUE(client->hasFlushedCurrentSession());
}

TEST_F(TallowickTelemetryTests, LifecycleHooksDoNothingBeforeStart)
{
    const auto client = makeClient();
    client->track(TallowickTelemetryEvent::coreAction("Roll"));
    client->applicationDidResignActive();
    client->applicationWillTerminate();
    client->flushDistilledSession();
    client->sendHeartbeatNow();
    m_mainActor.runUntilIdle();
    // Before start nothing is sent: track still records, but the lifecycle calls find no observer,
    // and the flush and the heartbeat return early.
    EXPECT_TRUE(m_transport.sent.empty());

    // Start begins a new session: what was tracked before it is gone.
    client->start("brimmochtarvel", "1.0", m_hub.url());
    EXPECT_TRUE(client->events().empty());
}

TEST_F(TallowickTelemetryTests, RingKeepsTheSixtyFourLatestEvents)
{
    const auto client = makeClient();
    client->start("brimmochtarvel", "1.0", m_hub.url());
    // 65 tracks overflow the 64-event ring by one, which drops e1.
    for (int index = 1; index <= 65; ++index) {
        client->track(TallowickTelemetryEvent::coreAction("e" + std::to_string(index)));
    }
    ASSERT_EQ(client->events().size(), 64u);
    EXPECT_EQ(client->events().front(), TallowickTelemetryEvent::coreAction("e2"));
    EXPECT_EQ(client->events().back(), TallowickTelemetryEvent::coreAction("e65"));
}

TEST_F(TallowickTelemetryTests, SignalDistilsOnlyTheEventsStillInTheRing)
{
    const auto client = makeClient();
    client->start("brimmochtarvel", "1.0", m_hub.url());
    client->track(TallowickTelemetryEvent::onboardingComplete());
    // onboardingComplete plus 63 screens fill the ring to 64. One more screen below pushes
    // onboardingComplete out, so the second signal falls back to "opened".
    for (int index = 0; index < 63; ++index) {
        client->track(TallowickTelemetryEvent::screen("Board"));
    }
    ASSERT_EQ(m_hub.waitForRequests(1).size(), 1u);
    // Called directly, the flush posts at once, without the main actor.
    client->flushDistilledSession();
    ASSERT_EQ(m_hub.waitForRequests(2).size(), 2u);
    client->track(TallowickTelemetryEvent::screen("Board"));
    client->flushDistilledSession();

    const std::vector<LoopbackHub::Received> received = m_hub.waitForRequests(3);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(decoded(received[1])["stage"], "onboarded");
    EXPECT_EQ(decoded(received[2])["stage"], "opened");
}

TEST_F(TallowickTelemetryTests, RequestPathsGoUnderTheBaseURLWithOrWithoutATrailingSlash)
{
    struct Case {
        std::string basePath;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"/hub", "/hub"}, {"/hub/", "/hub"}, {"/tele/hub", "/tele/hub"}, {"", ""}, {"/", ""}};
    std::size_t expectedCount = 0;
    for (const Case& given : cases) {
        SCOPED_TRACE(given.basePath);
        const auto client = makeClient();
        client->start("brimmochtarvel", "1.0", m_hub.url(given.basePath));
        // Each client adds its start heartbeat and then one signal, so the hub's running total
        // grows by two per case.
        ASSERT_EQ(m_hub.waitForRequests(expectedCount + 1).size(), expectedCount + 1);
        client->flushDistilledSession();
        expectedCount += 2;
        const std::vector<LoopbackHub::Received> received = m_hub.waitForRequests(expectedCount);
        ASSERT_EQ(received.size(), expectedCount);
        EXPECT_EQ(received[expectedCount - 2].path, given.folder + "/api/heartbeat");
        EXPECT_EQ(received[expectedCount - 1].path, given.folder + "/api/app-signal");
    }
}

TEST_F(TallowickTelemetryTests, TestRunEnvironmentsSendNothing)
{
    // XCTestConfigurationFilePath counts by its presence, whatever its value, and wins over
    // IBCP_TEST_MODE=0.
    const std::vector<Environment> testRuns = {
        {{"IBCP_TEST_MODE", "1"}},
        {{"XCTestConfigurationFilePath", ""}},
        {{"XCTestConfigurationFilePath", "/tmp/run.xctestconfiguration"}},
        {{"XCTestConfigurationFilePath", "x"}, {"IBCP_TEST_MODE", "0"}},
    };
    for (const Environment& environment : testRuns) {
        SCOPED_TRACE(environment.begin()->first + "=" + environment.begin()->second);
        const auto client = makeClient(environment);
        EXPECT_TRUE(client->isRunningUnderTests());
        client->start("  My App!  ", std::nullopt, m_hub.url());
        EXPECT_TRUE(client->isStarted());
        EXPECT_EQ(client->appSlug(), "my_app");
        EXPECT_EQ(client->appVersion(), "1.0");
        // Even in a test run the session is reset, so a 19-character key exists: "tw-" plus 16
        // characters.
        EXPECT_EQ(client->sessionKey().size(), 19u);
        EXPECT_TRUE(client->observers().empty());

        client->track(TallowickTelemetryEvent::coreAction("Roll"));
        client->sendHeartbeatNow();
        client->applicationDidResignActive();
        client->applicationWillTerminate();
        client->flushDistilledSession();
        // 200s would cover two heartbeat intervals if a task had been spawned.
        elapse(200s);
        EXPECT_TRUE(m_transport.sent.empty());
    }
}

TEST_F(TallowickTelemetryTests, OtherEnvironmentsSend)
{
    // IBCP_TEST_MODE counts only when it is exactly "1", so each of these starts a live client
    // that sends its start heartbeat.
    const std::vector<Environment> liveRuns = {
        {},
        {{"IBCP_TEST_MODE", "0"}},
        {{"IBCP_TEST_MODE", "true"}},
        {{"IBCP_TEST_MODE", " 1"}},
        {{"IBCP_TEST_MODE", ""}},
    };
    std::size_t expectedCount = 0;
    for (const Environment& environment : liveRuns) {
        const auto client = makeClient(environment);
        EXPECT_FALSE(client->isRunningUnderTests());
        client->start("brimmochtarvel", "1.0", m_hub.url());
        EXPECT_EQ(m_transport.sent.size(), ++expectedCount);
    }
    EXPECT_EQ(m_hub.waitForRequests(expectedCount).size(), expectedCount);
}

TEST_F(TallowickTelemetryTests, BodyThatCannotBeEncodedIsDroppedSilently)
{
    const auto client = makeClient();
    // The invalid byte makes both the heartbeat in start and the signal fail to encode.
    client->start("brimmochtarvel", "1.0\xff", m_hub.url());
    client->flushDistilledSession();
    EXPECT_TRUE(m_transport.sent.empty());

    // Only that request is lost; the client goes on.
    client->start("brimmochtarvel", "1.0", m_hub.url());
    client->sendHeartbeatNow();
    EXPECT_EQ(heartbeatsSent(), 1u);
}

TEST_F(TallowickTelemetryTests, EmptyBaseURLRunsTheClientButPostsNothing)
{
    // An empty override of the hub variable gives an empty base URL, and the client keeps it.
    const auto client = makeClient({{std::string(TallowickTelemetry::hubBaseURLVariable), ""}});
    EXPECT_EQ(client->hubBaseURL(), "");
    client->start("brimmochtarvel", "1.0", client->hubBaseURL());
    m_mainActor.runUntilIdle();
    elapse(90s);
    client->track(TallowickTelemetryEvent::onboardingComplete());
    client->applicationDidResignActive();
    m_mainActor.runUntilIdle();

    EXPECT_TRUE(client->isStarted());
    EXPECT_EQ(client->observers().size(), 2u);
    // The flush still counts as done even though postJSON posted nothing.
    EXPECT_TRUE(client->hasFlushedCurrentSession());
    EXPECT_TRUE(m_transport.sent.empty());
}

TEST(TallowickTelemetryHubSettingTests, EnvironmentOverridesTheBuildSetting)
{
    const std::string variable(TallowickTelemetry::hubBaseURLVariable);
    // Whatever the variable holds, even an empty string, is returned unchanged.
    EXPECT_EQ(TallowickTelemetry::defaultHubBaseURL({{variable, "https://127.0.0.1:9/hub"}}),
              "https://127.0.0.1:9/hub");
    EXPECT_EQ(TallowickTelemetry::defaultHubBaseURL({{variable, ""}}), "");
}

TEST_F(TallowickTelemetryTests, HubThatNeverAnswersDelaysNothingOnTheMainActor)
{
    // The hub receives requests but holds every answer until releaseAnswers.
    m_hub.holdAnswers();
    const auto client = makeClient();
    client->start("brimmochtarvel", "1.0", m_hub.url());
    ASSERT_EQ(m_hub.waitForRequests(1).size(), 1u);

    bool jobRan = false;
    m_mainActor.post([&] { jobRan = true; });
    m_mainActor.runUntilIdle();
    EXPECT_TRUE(jobRan);

    client->track(TallowickTelemetryEvent::onboardingComplete());
    client->applicationDidResignActive();
    m_mainActor.runUntilIdle();
    elapse(90s);
    // The start heartbeat, one signal and one timed heartbeat were all handed over while no answer
    // had come.
    EXPECT_EQ(m_transport.sent.size(), 3u);

    // Every request reached the hub while none had been answered.
    EXPECT_EQ(m_hub.waitForRequests(3).size(), 3u);
    EXPECT_EQ(m_hub.answered(), 0);
    m_hub.releaseAnswers();
}

TEST_F(TallowickTelemetryTests, QueuedFlushOfAClientThatIsGoneDoesNothing)
{
    auto client = makeClient();
    client->start("brimmochtarvel", "1.0", m_hub.url());
    // The flush is queued but has not run yet when the only owner lets go.
    client->applicationDidResignActive();
    client.reset();
    m_mainActor.runUntilIdle();
    elapse(90s);
    // Only the start heartbeat went out: the queued flush found the client gone, and the
    // destructor cancelled the heartbeat task.
    EXPECT_EQ(m_transport.sent.size(), 1u);
}

TEST(TallowickTelemetrySharedTests, SharedInstanceDecidesTheTestRunAtCreation)
{
    // The environment marks a test run only until reset; the shared client, made while it was set,
    // stays a test-run client.
    std::optional<ScopedEnvironment> testMode(std::in_place, "IBCP_TEST_MODE", "1");
    TallowickTelemetry& shared = TallowickTelemetry::shared();
    testMode.reset();
    EXPECT_EQ(&shared, &TallowickTelemetry::shared());
    EXPECT_TRUE(shared.isRunningUnderTests());
    EXPECT_FALSE(shared.isStarted());
}

// The shared client ends at exit while its heartbeat task and a queued flush still wait on the
// shared main actor, which ends after it. A fresh process, so that the client is made here.
TEST(TallowickTelemetrySharedTests, SharedInstanceEndsBeforeTheWorkItLeftOnTheMainActor)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child starts a live shared client with an empty hub URL, so it posts nothing. It then
    // exits with a heartbeat task and a flush still queued, and exit code 0 means teardown ran
    // through.
    EXPECT_EXIT(
        {
            unsetenv("IBCP_TEST_MODE");
            TallowickTelemetry& shared = TallowickTelemetry::shared();
            shared.start("brimmochtarvel", "1.0", "");
            platform::MainActor::shared().runUntilIdle();
            shared.applicationWillTerminate();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
