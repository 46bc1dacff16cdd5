#pragma once

// What one portable bundle export wrote and what its proof run of the simulation core gave;
// also the content of the bundle's launch manifest.

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>

struct TeskSteamExportBundleV1010 {
    std::string title;
    std::int64_t steamAppIDPlaceholder = 0;
    std::string outputDirectory;
    std::string slangShaderPath;
    std::string cmakeProjectPath;
    std::string manifestPath;
    bool portableSimCoreVerified = false;
    double lunarCarryYards = 0.0;
    double ferroquillGFLOPS = 0.0;
    std::int64_t snapshotBytes = 0;
    bool snapshotExactRoundTrip = false;

    platform::json::Value toJSON() const;
    // Every field is required.
    static TeskSteamExportBundleV1010 fromJSON(const platform::json::Value& value);

    friend bool operator==(const TeskSteamExportBundleV1010&,
                           const TeskSteamExportBundleV1010&) = default;
};
