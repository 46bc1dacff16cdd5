#pragma once

// The result of auditing the packages' import separation, with a measured build speed-up.

#include "platform/json/JsonValue.h"

#include <cstdint>

struct TeskModularPackageAuditV1055 {
    bool simCoreZeroAppleImports = false;
    bool creatorStudioZeroMonolithImports = false;
    std::int64_t creatorStudioFileCount = 0;
    std::int64_t simCoreFileCount = 0;
    bool ferroquillUsesModularOnly = false;
    double monolithicReleaseBuildSec = 0.0;
    double modularReleaseBuildSec = 0.0;
    double verifiedSpeedupMultiplier = 0.0; // to one decimal place

    platform::json::Value toJSON() const;
    // Every field is required.
    static TeskModularPackageAuditV1055 fromJSON(const platform::json::Value& value);

    friend bool operator==(const TeskModularPackageAuditV1055&,
                           const TeskModularPackageAuditV1055&) = default;
};
