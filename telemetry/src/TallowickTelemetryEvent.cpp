/*
 * Defines one factory per event kind, each storing its kind with the given name and
 * onboardingComplete with an empty one. Also defines a hash over kind and name that agrees with
 * the defaulted equality, so events can go into unordered sets.
 */
#include "telemetry/TallowickTelemetryEvent.h"

#include <utility>

namespace telemetry {

TallowickTelemetryEvent::TallowickTelemetryEvent(Kind kind, std::string name)
    : m_eventKind(kind)
    , m_payload(std::move(name))
{
}

TallowickTelemetryEvent TallowickTelemetryEvent::screen(std::string name)
{
    return {Kind::screen, std::move(name)};
}

TallowickTelemetryEvent TallowickTelemetryEvent::onboardingComplete()
{
    return {Kind::onboardingComplete, {}};
}

TallowickTelemetryEvent TallowickTelemetryEvent::coreAction(std::string name)
{
    return {Kind::coreAction, std::move(name)};
}

TallowickTelemetryEvent TallowickTelemetryEvent::friction(std::string name)
{
    return {Kind::friction, std::move(name)};
}

} // namespace telemetry

std::size_t std::hash<telemetry::TallowickTelemetryEvent>::operator()(
    const telemetry::TallowickTelemetryEvent& event) const noexcept
{
    const std::size_t nameHash = std::hash<std::string>{}(event.name());
    // The enumerator's value: 0 for screen through 3 for friction.
    const auto kindValue = static_cast<std::size_t>(event.kind());
    // Mixes the case into the name's hash so that equal names of different cases spread apart.
    return nameHash ^ (kindValue + 0x9e3779b97f4a7c15ULL + (nameHash << 6) + (nameHash >> 2));
}
