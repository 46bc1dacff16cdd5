/*
 * Turns a distilled session signal into a flat JSON object of seven string keys and reads one
 * back. Writing keeps one fixed key order. Reading demands every key as a string and ignores any
 * other key.
 */
#include "telemetry/CompressedSessionSignal.h"

#include "platform/json/Json.h"

namespace telemetry {

namespace json = ::platform::json;

json::Value CompressedSessionSignal::toJSON() const
{
    json::Value value = json::Value::object();
    value["app"] = app;
    value["ver"] = ver;
    value["platform"] = platform;
    value["stage"] = stage;
    value["hook"] = hook;
    value["friction"] = friction;
    value["durBucket"] = durBucket;
    return value;
}

CompressedSessionSignal CompressedSessionSignal::fromJSON(const json::Value& value)
{
    // The braces fill the fields in the order the keys are read, app first and durBucket last, and
    // any missing or mistyped key throws.
    return {
        json::require<std::string>(value, "app"),
        json::require<std::string>(value, "ver"),
        json::require<std::string>(value, "platform"),
        json::require<std::string>(value, "stage"),
        json::require<std::string>(value, "hook"),
        json::require<std::string>(value, "friction"),
        json::require<std::string>(value, "durBucket"),
    };
}

} // namespace telemetry
