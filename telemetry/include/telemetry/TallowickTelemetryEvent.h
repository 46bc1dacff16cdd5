#pragma once

// What the application records for usage telemetry. Events stay in memory; they are never
// serialised, only distilled into a session signal.

#include <cstddef>
#include <functional>
#include <string>

namespace telemetry {

class TallowickTelemetryEvent {
public:
    enum class Kind { screen, onboardingComplete, coreAction, friction };

    static TallowickTelemetryEvent screen(std::string name);
    static TallowickTelemetryEvent onboardingComplete();
    static TallowickTelemetryEvent coreAction(std::string name);
    static TallowickTelemetryEvent friction(std::string name);

    Kind kind() const { return m_eventKind; }
    // The screen, action or friction name; empty for onboardingComplete.
    const std::string& name() const { return m_payload; }

    bool operator==(const TallowickTelemetryEvent&) const = default;

private:
    TallowickTelemetryEvent(Kind kind, std::string name);

    Kind m_eventKind;
    std::string m_payload;
};

} // namespace telemetry

template <> struct std::hash<telemetry::TallowickTelemetryEvent> {
    std::size_t operator()(const telemetry::TallowickTelemetryEvent& event) const noexcept;
};
