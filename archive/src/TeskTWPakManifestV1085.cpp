/*
 * Converts the archive manifest, made of three header fields and a list of entries, to and from
 * JSON. toJSON builds the entries array from each entry's own toJSON, in list order, so entries
 * keep the order in which their blobs were written. fromJSON reads the three header keys, requires
 * an entries array and decodes its elements in the same order.
 */
#include "archive/TeskTWPakManifestV1085.h"

#include "platform/json/Json.h"

using platform::json::require;

platform::json::Value TeskTWPakManifestV1085::toJSON() const
{
    platform::json::Value entryValues = platform::json::Value::array();
    for (const TeskTWPakEntryV1085& entry : entries) {
        entryValues.push_back(entry.toJSON());
    }

    platform::json::Value value = platform::json::Value::object();
    value["magic"] = magic;
    value["version"] = version;
    value["compressionAlgorithm"] = compressionAlgorithm;
    value["entries"] = std::move(entryValues);
    return value;
}

TeskTWPakManifestV1085 TeskTWPakManifestV1085::fromJSON(const platform::json::Value& value)
{
    TeskTWPakManifestV1085 manifest;
    manifest.magic = require<std::string>(value, "magic");
    manifest.version = require<std::int64_t>(value, "version");
    manifest.compressionAlgorithm = require<std::string>(value, "compressionAlgorithm");
    const platform::json::Value& entryValues = platform::json::requireArray(value, "entries");
    // Reserving from the array's size lets all entries be added with a single allocation.
    manifest.entries.reserve(entryValues.size());
    for (const platform::json::Value& entryValue : entryValues) {
        manifest.entries.push_back(TeskTWPakEntryV1085::fromJSON(entryValue));
    }
    return manifest;
}
