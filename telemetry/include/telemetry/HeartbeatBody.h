#pragma once

// The body of the heartbeat request that the telemetry client posts every 90 seconds.

#include "platform/json/JsonValue.h"

#include <string>

namespace telemetry {

struct HeartbeatBody {
    std::string sessionKey;
    std::string app;
    std::string platform;
    std::string ver;
    std::string screen;

    // Keys in declaration order; every value is a string.
    ::platform::json::Value toJSON() const;

    bool operator==(const HeartbeatBody&) const = default;
};

} // namespace telemetry
