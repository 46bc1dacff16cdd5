#pragma once

// What one listing-pack run achieved: the screenshots written and how they were judged, the
// trailer as measured from its file, and the overall verdict against the store's limits.

#include "platform/json/JsonValue.h"

#include <cstdint>

struct VollarySubmissionPackReceipt {
    std::int64_t screenshotsCount = 0;
    bool allOpaqueZeroAlpha = true;
    bool allPhotorealPassed = true;
    std::int64_t trailerWidth = 0;
    std::int64_t trailerHeight = 0;
    double trailerDurationSec = 0;
    double trailerFPS = 0;
    bool trailerHasAudio = false;
    std::int64_t trailerSizeBytes = 0;
    // Every act whose caption names a game shows that game.
    bool trailerActsShowTheirGames = false;
    bool passed = false;

    // The verdict from the other fields: eight screenshots, all opaque and photoreal, and a
    // 1920 × 1080 trailer of at least 14.5 s at 58 frames per second or more, with sound and
    // more than 1,200,000 bytes, whose acts show the games their captions name.
    bool meetsListingLimits() const;

    platform::json::Value toJSON() const;
    // Every key is required.
    static VollarySubmissionPackReceipt fromJSON(const platform::json::Value& value);

    friend bool operator==(const VollarySubmissionPackReceipt&,
                           const VollarySubmissionPackReceipt&) = default;
};
