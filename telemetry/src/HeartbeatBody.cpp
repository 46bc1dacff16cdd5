/*
 * Encodes a heartbeat as a JSON object of five strings, in the order sessionKey, app, platform,
 * ver, screen.
 */
#include "telemetry/HeartbeatBody.h"

#include "platform/json/Json.h"

namespace telemetry {

::platform::json::Value HeartbeatBody::toJSON() const
{
    ::platform::json::Value value = ::platform::json::Value::object();
    value["sessionKey"] = sessionKey;
    value["app"] = app;
    value["platform"] = platform;
    value["ver"] = ver;
    value["screen"] = screen;
    return value;
}

} // namespace telemetry
