/*
 * Converts a golf shot result to and from a JSON object, with the landing point nested as a vector
 * object. Every key is required when reading.
 */
#include "TallowickSimCore/SimGolfShotResult.h"

#include "platform/json/Json.h"

namespace json = platform::json;

json::Value SimGolfShotResult::toJSON() const
{
    json::Value object = json::Value::object();
    object["carryYards"] = carryYards;
    object["apexYards"] = apexYards;
    object["flightSeconds"] = flightSeconds;
    object["landingPoint"] = landingPoint.toJSON();
    return object;
}

// The landing point must be an object carrying x, y and z.
SimGolfShotResult SimGolfShotResult::fromJSON(const json::Value& value)
{
    return SimGolfShotResult{
        .carryYards = json::require<double>(value, "carryYards"),
        .apexYards = json::require<double>(value, "apexYards"),
        .flightSeconds = json::require<double>(value, "flightSeconds"),
        .landingPoint = SimVec3::fromJSON(json::requireObject(value, "landingPoint")),
    };
}
