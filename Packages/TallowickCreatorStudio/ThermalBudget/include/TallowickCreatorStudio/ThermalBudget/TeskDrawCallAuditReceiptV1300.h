#pragma once

// How far static batching cut the draw calls of a scene. Stored with its field names as JSON
// keys.

#include "platform/json/JsonValue.h"

#include <cstdint>

struct TeskDrawCallAuditReceiptV1300 {
    std::int64_t rawNodeCount = 0;
    std::int64_t batchedChunkCount = 0;
    // Input nodes per chunk, to one decimal.
    double reductionFactor = 1.0;
    std::int64_t totalTrianglesApprox = 0;

    bool operator==(const TeskDrawCallAuditReceiptV1300&) const = default;

    platform::json::Value toJSON() const;
    // Every key is required. Throws platform::json::DecodingError.
    static TeskDrawCallAuditReceiptV1300 fromJSON(const platform::json::Value& value);
};
