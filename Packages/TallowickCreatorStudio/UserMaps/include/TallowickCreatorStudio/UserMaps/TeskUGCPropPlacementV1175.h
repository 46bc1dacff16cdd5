#pragma once

// One prop of a user raid map: what to place (a barrel, a crate), where, turned how far about
// the vertical axis and at what size.

#include "platform/json/JsonValue.h"

#include <string>

struct TeskUGCPropPlacementV1175 {
    // Unique within its map ("b1", "c2").
    std::string id;
    std::string label;
    std::string meshKind;
    // World metres; y = 0 stands on the ground.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float yawRad = 0.0f;
    // Uniform; 1 is the natural size.
    float scale = 1.0f;

    // The field names as keys; a NaN or infinite float is an EncodingError when written.
    platform::json::Value toJSON() const;
    // Every member is required with its type; other members are ignored.
    static TeskUGCPropPlacementV1175 fromJSON(const platform::json::Value& value);

    bool operator==(const TeskUGCPropPlacementV1175&) const = default;
};
