#pragma once

// What one bake of pose frames into an animation clip file wrote and found on reading it back.

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>

struct TeskTWAnimBakeReceiptV1265 {
    // Not stored in the file.
    std::string clipName;
    std::int64_t boneCount = 16;
    std::int64_t frameCount = 0;
    float fps = 0;
    // The length read back.
    std::int64_t fileBytes = 0;
    // The file read back is byte for byte what was written (and so starts with the magic).
    bool magicValid = false;
    std::string outputPath;

    platform::json::Value toJSON() const;
    static TeskTWAnimBakeReceiptV1265 fromJSON(const platform::json::Value& value);

    bool operator==(const TeskTWAnimBakeReceiptV1265&) const = default;
};
