#pragma once

// The JSON manifest at the head of a packed asset archive.

#include "archive/TeskTWPakEntryV1085.h"
#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>
#include <vector>

struct TeskTWPakManifestV1085 {
    std::string magic;
    // 1165 from the general writer, 1085 from the hero-kit packer; no reader interprets it.
    std::int64_t version = 0;
    std::string compressionAlgorithm;
    std::vector<TeskTWPakEntryV1085> entries;

    platform::json::Value toJSON() const;
    static TeskTWPakManifestV1085 fromJSON(const platform::json::Value& value);

    bool operator==(const TeskTWPakManifestV1085&) const = default;
};
