#pragma once

// What one archive rebuild achieved: sizes, savings, read-back verification and the timed load
// of the whole archive. The archive operations never store it; callers keep it.

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>

struct TeskTWPakStreamReceiptV1085 {
    std::string archivePath;
    std::int64_t entryCount = 0;
    std::int64_t totalRawBytes = 0;
    // The whole archive file: header, manifest and blobs.
    std::int64_t totalCompressedBytes = 0;
    double compressionSavingsPct = 0;
    bool allSHA256Verified = false;
    std::int64_t mtlIOStreamBytes = 0;
    double mtlIOLatencyMs = 0;
    double mtlIOBandwidthMBps = 0;

    platform::json::Value toJSON() const;
    static TeskTWPakStreamReceiptV1085 fromJSON(const platform::json::Value& value);

    bool operator==(const TeskTWPakStreamReceiptV1085&) const = default;
};
