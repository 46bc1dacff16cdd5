/*
 * Converts one manifest entry to and from a JSON object whose keys match the field names. fromJSON
 * reads each of the five keys through require or twpak::requireSize and builds the entry only from
 * those keys; any other keys in the object are never read.
 */
#include "archive/TeskTWPakEntryV1085.h"

#include "platform/json/Json.h"

#include "JsonSizes.h"

using platform::json::require;

platform::json::Value TeskTWPakEntryV1085::toJSON() const
{
    platform::json::Value value = platform::json::Value::object();
    value["name"] = name;
    value["uncompressedBytes"] = uncompressedBytes;
    value["compressedBytes"] = compressedBytes;
    value["payloadOffset"] = payloadOffset;
    value["sha256Hex"] = sha256Hex;
    return value;
}

TeskTWPakEntryV1085 TeskTWPakEntryV1085::fromJSON(const platform::json::Value& value)
{
    TeskTWPakEntryV1085 entry;
    entry.name = require<std::string>(value, "name");
    entry.uncompressedBytes = twpak::requireSize(value, "uncompressedBytes");
    entry.compressedBytes = twpak::requireSize(value, "compressedBytes");
    entry.payloadOffset = twpak::requireSize(value, "payloadOffset");
    entry.sha256Hex = require<std::string>(value, "sha256Hex");
    return entry;
}
