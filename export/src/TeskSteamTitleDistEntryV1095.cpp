/*
 * Converts one packaged title's distribution entry to and from a JSON object keyed by field name.
 * The receipt holds a list of these entries and reads each element of its packagedTitles array
 * back through fromJSON.
 */
#include "export/TeskSteamTitleDistEntryV1095.h"

#include "platform/json/Json.h"

namespace json = platform::json;

json::Value TeskSteamTitleDistEntryV1095::toJSON() const
{
    json::Value object = json::Value::object();
    object["title"] = title;
    object["steamAppID"] = steamAppID;
    object["priceUSD"] = priceUSD;
    object["steamDeckProfilePath"] = steamDeckProfilePath;
    object["vdfScriptPath"] = vdfScriptPath;
    object["spirvModuleBytes"] = spirvModuleBytes;
    object["spirvMagicValid"] = spirvMagicValid;
    return object;
}

TeskSteamTitleDistEntryV1095 TeskSteamTitleDistEntryV1095::fromJSON(const json::Value& value)
{
    // The designated initializers must keep the fields' declaration order, so header changes need
    // matching edits in both methods.
    return TeskSteamTitleDistEntryV1095{
        .title = json::require<std::string>(value, "title"),
        .steamAppID = json::require<std::int64_t>(value, "steamAppID"),
        .priceUSD = json::require<double>(value, "priceUSD"),
        .steamDeckProfilePath = json::require<std::string>(value, "steamDeckProfilePath"),
        .vdfScriptPath = json::require<std::string>(value, "vdfScriptPath"),
        .spirvModuleBytes = json::require<std::int64_t>(value, "spirvModuleBytes"),
        .spirvMagicValid = json::require<bool>(value, "spirvMagicValid"),
    };
}
