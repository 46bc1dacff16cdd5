#pragma once

// The rating of one documentary footage frame, stored with its field names as JSON keys.

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>

struct TeskDocumentaryShotScoreV950 {
    // 0 to 1: how close the subject sits to a rule-of-thirds point or the centre.
    float compositionScore01 = 0.0f;
    // 0.1 to 1: how close the subject is to the ideal distance.
    float proximityScore01 = 0.0f;
    // 1 to 3.5: the bonus for rare subjects.
    float rarityMultiplier = 1.0f;
    std::int64_t totalViralScore = 0;
    std::int64_t estimatedPayoutUSD = 0;
    std::string verdict;

    bool operator==(const TeskDocumentaryShotScoreV950&) const = default;

    platform::json::Value toJSON() const;
    // All six keys are required; others are ignored. Throws platform::json::DecodingError.
    static TeskDocumentaryShotScoreV950 fromJSON(const platform::json::Value& value);
};
