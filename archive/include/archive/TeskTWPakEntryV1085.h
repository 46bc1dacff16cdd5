#pragma once

// One entry of a packed asset archive: where its LZFSE blob lies in the payload area and what
// it must decode to.

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>

struct TeskTWPakEntryV1085 {
    std::string name;
    std::int64_t uncompressedBytes = 0;
    std::int64_t compressedBytes = 0;
    // Counted from the first byte of the payload area, not from the start of the file.
    std::int64_t payloadOffset = 0;
    std::string sha256Hex;

    platform::json::Value toJSON() const;
    // Every key is required. The sizes and the offset come from outside the program: they must
    // be whole and non-negative, so 1.5 or -1 is a typeMismatch.
    static TeskTWPakEntryV1085 fromJSON(const platform::json::Value& value);

    bool operator==(const TeskTWPakEntryV1085&) const = default;
};
