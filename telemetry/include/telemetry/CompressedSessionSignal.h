#pragma once

// The one compact record a telemetry session is distilled into, posted as the app signal.

#include "platform/json/JsonValue.h"

#include <string>

namespace telemetry {

struct CompressedSessionSignal {
    std::string app;
    std::string ver;
    std::string platform;
    std::string stage;
    std::string hook;
    std::string friction;
    std::string durBucket;

    // Keys in declaration order; every value is a string.
    ::platform::json::Value toJSON() const;
    // Every key is required and must hold a string; other keys are ignored. Throws
    // platform::json::DecodingError.
    static CompressedSessionSignal fromJSON(const ::platform::json::Value& value);

    bool operator==(const CompressedSessionSignal&) const = default;
};

} // namespace telemetry
