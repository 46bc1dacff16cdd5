#pragma once

// The process-wide usage-telemetry client. Once started it posts a heartbeat at start and every
// 90 seconds, keeps the 64 latest events of the session, and distils them into one session
// signal when the application resigns active or terminates. Requests are fire-and-forget; a test
// run, recognised from the environment, sends nothing, and neither does an empty hub base URL.
// Everything but the lifecycle hooks' queued work runs on the caller's thread, which must be the
// main actor's.

#include "telemetry/TallowickTelemetryEvent.h"

#include "platform/core/Clock.h"
#include "platform/json/JsonValue.h"
#include "platform/core/MainActor.h"
#include "platform/net/HttpTransport.h"

#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telemetry {

class TallowickTelemetry final : public std::enable_shared_from_this<TallowickTelemetry> {
public:
    using Environment = std::map<std::string, std::string>;
    // Suspends the heartbeat task for a duration; throws when the task is cancelled.
    using HeartbeatSleep =
        std::function<asio::awaitable<void>(std::chrono::steady_clock::duration)>;

    enum class LifecycleNotification { willTerminate, didResignActive };

    // What the client reads and talks to. The clock, transport and main actor must outlive it.
    struct Dependencies {
        Environment environment;
        const platform::Clock& clock;
        HeartbeatSleep sleep;
        platform::net::HttpTransport& transport;
        platform::MainActor& mainActor;
    };

    static constexpr std::size_t maximumEventCount = 64;
    static constexpr std::chrono::seconds heartbeatInterval{90};
    static constexpr std::chrono::seconds requestTimeout{8};
    // The environment variable that overrides the hub base URL the build was configured with.
    static constexpr std::string_view hubBaseURLVariable = "TALLOWICK_HUB_BASE_URL";

    // The application's client: the process environment, the steady clock, the shared HTTP
    // session and the shared main actor. Created on first use; it ends at exit, before them.
    static TallowickTelemetry& shared();
    // A client of its own, for tests. It decides isRunningUnderTests from `dependencies`.
    static std::shared_ptr<TallowickTelemetry> create(Dependencies dependencies);

    // The process environment's hub base URL when it names one (an empty value included), else
    // the build's; read once.
    static const std::string& defaultHubBaseURL();
    static std::string defaultHubBaseURL(const Environment& environment);

    ~TallowickTelemetry();
    TallowickTelemetry(const TallowickTelemetry&) = delete;
    TallowickTelemetry& operator=(const TallowickTelemetry&) = delete;

    // Starts the session once; later calls only update the slug, version and hub base URL.
    void start(std::string_view app, std::optional<std::string> version, std::string hubBaseURL);
    void track(TallowickTelemetryEvent event);
    void sendHeartbeatNow();
    void flushDistilledSession();

    // The lifecycle hooks the application shell calls on the main thread when the application
    // stops being the active one and when it is about to quit. Each queues a flush of the session
    // signal on the main actor; the shell lets the actor run before the process ends.
    void applicationDidResignActive();
    void applicationWillTerminate();

    const std::string& appSlug() const { return m_appSlug; }
    const std::string& appVersion() const { return m_appVersion; }
    const std::string& currentScreen() const { return m_currentScreen; }
    const std::string& sessionKey() const { return m_sessionKey; }
    platform::Instant sessionStartedAt() const { return m_sessionStartedAt; }
    const std::vector<TallowickTelemetryEvent>& events() const { return m_events; }
    const std::string& hubBaseURL() const { return m_hubBaseURL; }
    const std::vector<LifecycleNotification>& observers() const { return m_observers; }
    bool isStarted() const { return m_isStarted; }
    bool hasFlushedCurrentSession() const { return m_hasFlushedCurrentSession; }
    bool isRunningUnderTests() const { return m_isRunningUnderTests; }

    // "XCTestConfigurationFilePath" present, or "IBCP_TEST_MODE" exactly "1".
    static bool isTestRun(const Environment& environment);

private:
    explicit TallowickTelemetry(Dependencies dependencies);

    void resetEphemeralSession();
    void installLifecycleObservers();
    void receive(LifecycleNotification notification);
    void postHeartbeat();
    void postJSON(const ::platform::json::Value& body, std::string_view path);

    static asio::awaitable<void> runHeartbeats(std::weak_ptr<TallowickTelemetry> client,
                                               HeartbeatSleep sleep);

    std::string m_appSlug = "tallowick";
    std::string m_appVersion = "1.0";
    std::string m_currentScreen = "home";
    std::string m_sessionKey;
    platform::Instant m_sessionStartedAt;
    std::vector<TallowickTelemetryEvent> m_events;
    std::string m_hubBaseURL;
    std::optional<platform::TaskHandle> m_heartbeatTask;
    std::vector<LifecycleNotification> m_observers;
    bool m_isStarted = false;
    bool m_hasFlushedCurrentSession = false;
    const bool m_isRunningUnderTests;

    const platform::Clock& m_clock;
    HeartbeatSleep m_sleep;
    platform::net::HttpTransport& m_transport;
    platform::MainActor& m_mainActor;
};

} // namespace telemetry
