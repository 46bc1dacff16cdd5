/*
 * Maps the six fields to and from a JSON object keyed by their member names. toJSON inserts them
 * in declaration order, and the tests expect items() to give them back in that order. fromJSON
 * needs every key.
 */
#include "TallowickCreatorStudio/Cinematographer/TeskDocumentaryShotScoreV950.h"

#include "platform/json/Json.h"

namespace json = platform::json;

json::Value TeskDocumentaryShotScoreV950::toJSON() const
{
    json::Value value = json::Value::object();
    value["compositionScore01"] = json::number(compositionScore01);
    value["proximityScore01"] = json::number(proximityScore01);
    value["rarityMultiplier"] = json::number(rarityMultiplier);
    value["totalViralScore"] = totalViralScore;
    value["estimatedPayoutUSD"] = estimatedPayoutUSD;
    value["verdict"] = verdict;
    return value;
}

TeskDocumentaryShotScoreV950 TeskDocumentaryShotScoreV950::fromJSON(const json::Value& value)
{
    // Starts from the defaults, but each require call throws on a missing key or a wrong type, so
    // a partial object never yields a score.
    TeskDocumentaryShotScoreV950 score;
    score.compositionScore01 = json::require<float>(value, "compositionScore01");
    score.proximityScore01 = json::require<float>(value, "proximityScore01");
    score.rarityMultiplier = json::require<float>(value, "rarityMultiplier");
    score.totalViralScore = json::require<std::int64_t>(value, "totalViralScore");
    score.estimatedPayoutUSD = json::require<std::int64_t>(value, "estimatedPayoutUSD");
    score.verdict = json::require<std::string>(value, "verdict");
    return score;
}
