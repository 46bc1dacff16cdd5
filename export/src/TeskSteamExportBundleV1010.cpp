/*
 * Converts the export bundle record to and from a JSON object with one key per field, each key
 * spelled like its field. The exporter saves toJSON output as the launch manifest, and the tests
 * decode that manifest back through fromJSON and compare it with the bundle. A field added to one
 * method therefore needs the same key in the other.
 */
#include "export/TeskSteamExportBundleV1010.h"

#include "platform/json/Json.h"

namespace json = platform::json;

json::Value TeskSteamExportBundleV1010::toJSON() const
{
    json::Value object = json::Value::object();
    object["title"] = title;
    object["steamAppIDPlaceholder"] = steamAppIDPlaceholder;
    object["outputDirectory"] = outputDirectory;
    object["slangShaderPath"] = slangShaderPath;
    object["cmakeProjectPath"] = cmakeProjectPath;
    object["manifestPath"] = manifestPath;
    object["portableSimCoreVerified"] = portableSimCoreVerified;
    object["lunarCarryYards"] = lunarCarryYards;
    object["ferroquillGFLOPS"] = ferroquillGFLOPS;
    object["snapshotBytes"] = snapshotBytes;
    object["snapshotExactRoundTrip"] = snapshotExactRoundTrip;
    return object;
}

TeskSteamExportBundleV1010 TeskSteamExportBundleV1010::fromJSON(const json::Value& value)
{
    // C++20 designated initializers must follow the fields' declaration order, so a new or
    // reordered field in the header needs the same order here.
    return TeskSteamExportBundleV1010{
        .title = json::require<std::string>(value, "title"),
        .steamAppIDPlaceholder = json::require<std::int64_t>(value, "steamAppIDPlaceholder"),
        .outputDirectory = json::require<std::string>(value, "outputDirectory"),
        .slangShaderPath = json::require<std::string>(value, "slangShaderPath"),
        .cmakeProjectPath = json::require<std::string>(value, "cmakeProjectPath"),
        .manifestPath = json::require<std::string>(value, "manifestPath"),
        .portableSimCoreVerified = json::require<bool>(value, "portableSimCoreVerified"),
        .lunarCarryYards = json::require<double>(value, "lunarCarryYards"),
        .ferroquillGFLOPS = json::require<double>(value, "ferroquillGFLOPS"),
        .snapshotBytes = json::require<std::int64_t>(value, "snapshotBytes"),
        .snapshotExactRoundTrip = json::require<bool>(value, "snapshotExactRoundTrip"),
    };
}
