#pragma once

// What loading one hero mesh found: its counts, its height range and whether it stands on the
// ground plane.

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>

struct TeskHeroKitAuditV1040 {
    // The name the caller asked for, not the path it was found at.
    std::string filename;
    std::int64_t meshletCount = 0;
    std::int64_t vertexCount = 0;
    // Kept indices divided by three.
    std::int64_t triangleCount = 0;
    float minY = 0;
    float maxY = 0;
    std::int64_t fileSizeBytes = 0;
    bool groundedOK = false;

    // Taller than 0.2 and with its lowest point within 0.025 of the ground, both strictly.
    static bool isGrounded(float minY, float maxY);

    platform::json::Value toJSON() const;
    static TeskHeroKitAuditV1040 fromJSON(const platform::json::Value& value);

    bool operator==(const TeskHeroKitAuditV1040&) const = default;
};
