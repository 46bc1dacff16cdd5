#pragma once

// What a finished vertical clip export reports: where the movie is and what it holds.

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>

struct TeskViralClipReceiptV1030 {
    std::string outputPath;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t frameCount = 0;
    // frameCount / fps, not the requested duration.
    double durationSeconds = 0.0;
    // 0 when the file system gives no size.
    std::int64_t fileSizeBytes = 0;
    std::string gameTitle;
    std::string highlightHeadline;

    // The fields as keys, in declaration order.
    platform::json::Value toJSON() const;
    // Requires all eight keys; throws platform::json::DecodingError otherwise.
    static TeskViralClipReceiptV1030 fromJSON(const platform::json::Value& value);

    friend bool operator==(const TeskViralClipReceiptV1030&,
                           const TeskViralClipReceiptV1030&) = default;
};
