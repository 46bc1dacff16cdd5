/*
 * Holds one hero mesh's audit record and converts it to and from a flat JSON object with one key
 * per field. fromJSON reads back every key that toJSON writes, so a record survives a round trip.
 */
#include "asset-io/herokit/TeskHeroKitAuditV1040.h"
#include "platform/json/Json.h"

#include <cmath>

using platform::json::require;

bool TeskHeroKitAuditV1040::isGrounded(float minY, float maxY)
{
    // A mesh counts as grounded when it rises more than 0.2 above zero and its lowest point lies
    // within 0.025 of zero on either side. For example, minY -0.01 with maxY 1.8 passes, while
    // minY 0.03 fails.
    return maxY > 0.2f && std::fabs(minY) < 0.025f;
}

platform::json::Value TeskHeroKitAuditV1040::toJSON() const
{
    platform::json::Value value = platform::json::Value::object();
    value["filename"] = filename;
    value["meshletCount"] = meshletCount;
    value["vertexCount"] = vertexCount;
    value["triangleCount"] = triangleCount;
    value["minY"] = platform::json::number(minY);
    value["maxY"] = platform::json::number(maxY);
    value["fileSizeBytes"] = fileSizeBytes;
    value["groundedOK"] = groundedOK;
    return value;
}

TeskHeroKitAuditV1040 TeskHeroKitAuditV1040::fromJSON(const platform::json::Value& value)
{
    TeskHeroKitAuditV1040 audit;
    audit.filename = require<std::string>(value, "filename");
    audit.meshletCount = require<std::int64_t>(value, "meshletCount");
    audit.vertexCount = require<std::int64_t>(value, "vertexCount");
    audit.triangleCount = require<std::int64_t>(value, "triangleCount");
    audit.minY = require<float>(value, "minY");
    audit.maxY = require<float>(value, "maxY");
    audit.fileSizeBytes = require<std::int64_t>(value, "fileSizeBytes");
    audit.groundedOK = require<bool>(value, "groundedOK");
    return audit;
}
