#pragma once

// The pure side of telemetry: the token rule that turns free text into a short identifier and
// the distiller that reduces a session's events to one compact signal.

#include "telemetry/CompressedSessionSignal.h"
#include "telemetry/TallowickTelemetryEvent.h"

#include <span>
#include <string>
#include <string_view>

namespace telemetry {

struct TallowickSessionDistiller {
    TallowickSessionDistiller() = delete;

    // Trimmed, lower-cased, every user-perceived character that does not start with a letter or
    // a number (and is not "_" or "-") turned into "_", "_" trimmed from both ends, at most 48
    // characters; "unknown" when nothing is left. Text that is not valid UTF-8 has its faulty
    // bytes read as U+FFFD.
    static std::string sanitizeToken(std::string_view text);

    static CompressedSessionSignal distill(std::string_view app, std::string_view version,
                                           std::string_view platform,
                                           std::span<const TallowickTelemetryEvent> events,
                                           double durationSeconds);
};

} // namespace telemetry
