/*
 * Runs the usage telemetry client. It keeps a session key, the current screen and a bounded list
 * of events. It posts a heartbeat at start and then once per interval from a task on the main
 * actor. It posts one distilled session signal when the application resigns active or terminates,
 * and posts another only after a newer event. start must come first: before it, heartbeats and
 * flushes do nothing, and start clears what was tracked. A test-run environment, decided at
 * construction, leaves the client started but sending nothing.
 */
#include "telemetry/TallowickTelemetry.h"

#include "platform/json/Json.h"

#include "telemetry/CompressedSessionSignal.h"
#include "telemetry/HeartbeatBody.h"
#include "telemetry/TallowickSessionDistiller.h"

#include "HubBaseURLSetting.h"
#include "HubRequestURL.h"

#include "platform/core/ProcessInfo.h"
#include "platform/core/Uuid.h"
#include "platform/net/HttpSession.h"

#include <asio/cancellation_state.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace telemetry {

namespace {

// The platform this build reports; the hub tells sessions of each platform apart by it.
constexpr std::string_view platformName = "linux";

constexpr std::string_view heartbeatPath = "/api/heartbeat";
constexpr std::string_view appSignalPath = "/api/app-signal";

// "tw-" and the first 16 characters of a new random (version 4) UUID in lower case.
std::string makeSessionKey()
{
    return "tw-" + platform::uuidText(platform::makeRandomUuid()).substr(0, 16);
}

} // namespace

TallowickTelemetry& TallowickTelemetry::shared()
{
    // Made after the services it uses, so it ends before them at exit. The heartbeat task and
    // queued flushes, which the main actor may still hold then, only keep weak references.
    static const std::shared_ptr<TallowickTelemetry> instance = create({
        .environment = platform::ProcessInfo::shared().environment(),
        .clock = platform::SteadyClock::shared(),
        .sleep = platform::sleepFor,
        .transport = platform::net::HttpSession::shared(),
        .mainActor = platform::MainActor::shared(),
    });
    return *instance;
}

std::shared_ptr<TallowickTelemetry> TallowickTelemetry::create(Dependencies dependencies)
{
    // The client has to be owned by a shared_ptr, because weak_from_this in start and receive
    // needs one; without it those weak references would be empty.
    return std::shared_ptr<TallowickTelemetry>(new TallowickTelemetry(std::move(dependencies)));
}

// The test-run flag is read here, once; start later replaces the hub URL.
TallowickTelemetry::TallowickTelemetry(Dependencies dependencies)
    : m_sessionStartedAt(dependencies.clock.now())
    , m_hubBaseURL(defaultHubBaseURL(dependencies.environment))
    , m_isRunningUnderTests(isTestRun(dependencies.environment))
    , m_clock(dependencies.clock)
    , m_sleep(std::move(dependencies.sleep))
    , m_transport(dependencies.transport)
    , m_mainActor(dependencies.mainActor)
{
}

TallowickTelemetry::~TallowickTelemetry()
{
    // The heartbeat task ends with its client.
    if (m_heartbeatTask) {
        m_heartbeatTask->cancel();
    }
}

bool TallowickTelemetry::isTestRun(const Environment& environment)
{
    // For this key only its presence matters, so an empty value also marks a test run.
    // IBCP_TEST_MODE must be exactly "1": "true" or " 1" do not count.
    if (environment.contains("XCTestConfigurationFilePath")) {
        return true;
    }
    const auto testMode = environment.find("IBCP_TEST_MODE");
    return testMode != environment.end() && testMode->second == "1";
}

const std::string& TallowickTelemetry::defaultHubBaseURL()
{
    static const std::string url = defaultHubBaseURL(platform::ProcessInfo::shared().environment());
    return url;
}

std::string TallowickTelemetry::defaultHubBaseURL(const Environment& environment)
{
    // A variable that is present but empty still wins and gives an empty base URL, and postJSON
    // then posts nothing.
    const auto overridden = environment.find(std::string(hubBaseURLVariable));
    if (overridden != environment.end()) {
        return overridden->second;
    }
    return std::string(configuredHubBaseURL);
}

void TallowickTelemetry::start(std::string_view app, std::optional<std::string> version,
                               std::string hubBaseURL)
{
    m_appSlug = TallowickSessionDistiller::sanitizeToken(app);
    // Linux builds carry no bundle with a version entry of its own.
    m_appVersion = version ? std::move(*version) : "1.0";
    m_hubBaseURL = std::move(hubBaseURL);

    if (m_isStarted) {
        return;
    }
    m_isStarted = true;
    resetEphemeralSession();
    // Under tests the session is still reset, so a key exists and earlier events are cleared, but
    // no observer, heartbeat or task is set up.
    if (m_isRunningUnderTests) {
        return;
    }
    installLifecycleObservers();
    // The first heartbeat goes out synchronously. The task sleeps before each beat, so the next
    // one comes one interval later.
    postHeartbeat();
    m_heartbeatTask = m_mainActor.spawn(runHeartbeats(weak_from_this(), m_sleep));
}

void TallowickTelemetry::track(TallowickTelemetryEvent event)
{
    if (event.kind() == TallowickTelemetryEvent::Kind::screen) {
        m_currentScreen = TallowickSessionDistiller::sanitizeToken(event.name());
    }
    // removedCount is normally 1 and drops the oldest event: with 64 held, tracking e65 removes
    // e1.
    if (m_events.size() >= maximumEventCount) {
        const auto removedCount =
            static_cast<std::ptrdiff_t>(m_events.size() - (maximumEventCount - 1));
        m_events.erase(m_events.begin(), m_events.begin() + removedCount);
    }
    m_events.push_back(std::move(event));
    // Any new event allows one more flush, so a later lifecycle notification sends a fresh signal.
    m_hasFlushedCurrentSession = false;
}

void TallowickTelemetry::sendHeartbeatNow()
{
    postHeartbeat();
}

void TallowickTelemetry::flushDistilledSession()
{
    if (!m_isStarted || m_isRunningUnderTests || m_hasFlushedCurrentSession) {
        return;
    }
    // This is set before posting, so a flush whose body fails to encode, or whose base URL is
    // empty, still counts as done.
    m_hasFlushedCurrentSession = true;
    const double duration =
        std::chrono::duration<double>(m_clock.now() - m_sessionStartedAt).count();
    const CompressedSessionSignal signal = TallowickSessionDistiller::distill(
        m_appSlug, m_appVersion, platformName, m_events, duration);
    postJSON(signal.toJSON(), appSignalPath);
}

void TallowickTelemetry::applicationDidResignActive()
{
    receive(LifecycleNotification::didResignActive);
}

void TallowickTelemetry::applicationWillTerminate()
{
    receive(LifecycleNotification::willTerminate);
}

void TallowickTelemetry::resetEphemeralSession()
{
    m_sessionKey = makeSessionKey();
    m_sessionStartedAt = m_clock.now();
    m_events.clear();
    m_hasFlushedCurrentSession = false;
}

void TallowickTelemetry::installLifecycleObservers()
{
    m_observers = {LifecycleNotification::willTerminate, LifecycleNotification::didResignActive};
}

void TallowickTelemetry::receive(LifecycleNotification notification)
{
    // Notifications that arrive before start, or in a test run, find no observer and are dropped.
    if (std::ranges::find(m_observers, notification) == m_observers.end()) {
        return;
    }
    // The flush runs later on the main actor and holds only a weak reference, so it skips a client
    // destroyed in the meantime.
    m_mainActor.post([client = weak_from_this()] {
        if (const std::shared_ptr<TallowickTelemetry> strongClient = client.lock()) {
            strongClient->flushDistilledSession();
        }
    });
}

void TallowickTelemetry::postHeartbeat()
{
    if (!m_isStarted || m_isRunningUnderTests) {
        return;
    }
    const HeartbeatBody body{
        .sessionKey = m_sessionKey,
        .app = m_appSlug,
        .platform = std::string(platformName),
        .ver = m_appVersion,
        .screen = m_currentScreen,
    };
    postJSON(body.toJSON(), heartbeatPath);
}

void TallowickTelemetry::postJSON(const ::platform::json::Value& body, std::string_view path)
{
    if (m_hubBaseURL.empty()) {
        return;
    }
    std::string encoded;
    // An encoding failure, such as invalid UTF-8 in the version, drops only this request.
    try {
        encoded = ::platform::json::encodeCompact(body);
    } catch (const ::platform::json::EncodingError&) {
        return;
    }
    platform::net::HttpRequest request;
    request.url = hubRequestURL(m_hubBaseURL, path);
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = std::move(encoded);
    request.timeout = requestTimeout;
    // The empty completion means no answer is awaited, so a hub that never answers blocks nothing.
    m_transport.send(std::move(request), {});
}

asio::awaitable<void> TallowickTelemetry::runHeartbeats(std::weak_ptr<TallowickTelemetry> client,
                                                        HeartbeatSleep sleep)
{
    for (;;) {
        try {
            co_await sleep(heartbeatInterval);
        } catch (...) {
            // A sleep only fails when the task is cancelled.
            co_return;
        }
        // This is checked after a sleep that returned normally, so a task cancelled while waking
        // posts no further beat.
        const asio::cancellation_state cancellation = co_await asio::this_coro::cancellation_state;
        if (cancellation.cancelled() != asio::cancellation_type::none) {
            co_return;
        }
        // A client that is gone only skips the beat.
        if (const std::shared_ptr<TallowickTelemetry> strongClient = client.lock()) {
            strongClient->postHeartbeat();
        }
    }
}

} // namespace telemetry
