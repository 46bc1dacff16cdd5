/*
 * Converts the audit result to and from a JSON object whose keys spell the field names exactly.
 * toJSON writes all eight fields, and fromJSON reads each one back with json::require at the
 * field's own type.
 */
#include "export/TeskModularPackageAuditV1055.h"

#include "platform/json/Json.h"

namespace json = platform::json;

json::Value TeskModularPackageAuditV1055::toJSON() const
{
    // Renaming a key here without the same change in fromJSON makes a written audit unreadable,
    // since fromJSON requires every key.
    json::Value object = json::Value::object();
    object["simCoreZeroAppleImports"] = simCoreZeroAppleImports;
    object["creatorStudioZeroMonolithImports"] = creatorStudioZeroMonolithImports;
    object["creatorStudioFileCount"] = creatorStudioFileCount;
    object["simCoreFileCount"] = simCoreFileCount;
    object["ferroquillUsesModularOnly"] = ferroquillUsesModularOnly;
    object["monolithicReleaseBuildSec"] = monolithicReleaseBuildSec;
    object["modularReleaseBuildSec"] = modularReleaseBuildSec;
    object["verifiedSpeedupMultiplier"] = verifiedSpeedupMultiplier;
    return object;
}

TeskModularPackageAuditV1055 TeskModularPackageAuditV1055::fromJSON(const json::Value& value)
{
    // Designated initializers must follow declaration order, so reordering the struct's fields
    // needs the same reorder here.
    return TeskModularPackageAuditV1055{
        .simCoreZeroAppleImports = json::require<bool>(value, "simCoreZeroAppleImports"),
        .creatorStudioZeroMonolithImports =
            json::require<bool>(value, "creatorStudioZeroMonolithImports"),
        .creatorStudioFileCount = json::require<std::int64_t>(value, "creatorStudioFileCount"),
        .simCoreFileCount = json::require<std::int64_t>(value, "simCoreFileCount"),
        .ferroquillUsesModularOnly = json::require<bool>(value, "ferroquillUsesModularOnly"),
        .monolithicReleaseBuildSec = json::require<double>(value, "monolithicReleaseBuildSec"),
        .modularReleaseBuildSec = json::require<double>(value, "modularReleaseBuildSec"),
        .verifiedSpeedupMultiplier = json::require<double>(value, "verifiedSpeedupMultiplier"),
    };
}
