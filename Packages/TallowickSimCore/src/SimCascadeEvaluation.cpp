/*
 * Converts a whole board evaluation to and from JSON. The totals sit at the top level, and the
 * per-chip chain steps are nested as an array of step objects. Decoding rebuilds the steps in
 * array order, so the reading order the kernel produced survives a round trip.
 */
#include "TallowickSimCore/SimCascadeEvaluation.h"

#include "platform/json/Json.h"

namespace json = platform::json;

json::Value SimCascadeEvaluation::toJSON() const
{
    json::Value object = json::Value::object();
    object["totalGFLOPS"] = totalGFLOPS;
    object["totalMultiplier"] = totalMultiplier;
    object["netWatts"] = netWatts;
    object["dieTempC"] = dieTempC;
    object["thermalThrottled"] = thermalThrottled;
    object["synergyCount"] = synergyCount;
    // The steps are written in their vector order, which is the order the kernel evaluated the
    // chips.
    json::Value stepArray = json::Value::array();
    for (const SimCascadeChainStep& step : steps) {
        stepArray.push_back(step.toJSON());
    }
    object["steps"] = std::move(stepArray);
    return object;
}

SimCascadeEvaluation SimCascadeEvaluation::fromJSON(const json::Value& value)
{
    SimCascadeEvaluation evaluation;
    evaluation.totalGFLOPS = json::require<double>(value, "totalGFLOPS");
    evaluation.totalMultiplier = json::require<double>(value, "totalMultiplier");
    evaluation.netWatts = json::require<double>(value, "netWatts");
    evaluation.dieTempC = json::require<double>(value, "dieTempC");
    evaluation.thermalThrottled = json::require<bool>(value, "thermalThrottled");
    evaluation.synergyCount = json::require<std::int64_t>(value, "synergyCount");
    // A missing or non-array "steps" fails here. An empty array yields an evaluation with no
    // steps.
    for (const json::Value& step : json::requireArray(value, "steps")) {
        evaluation.steps.push_back(SimCascadeChainStep::fromJSON(step));
    }
    return evaluation;
}
