/*
 * Converts one chain step of a cascade evaluation to and from a JSON object. The synergy name is
 * written only when one was applied and is read back as optional, so a step without a synergy
 * round-trips with no key rather than an empty string.
 */
#include "TallowickSimCore/SimCascadeChainStep.h"

#include "platform/json/Json.h"

namespace json = platform::json;

json::Value SimCascadeChainStep::toJSON() const
{
    json::Value object = json::Value::object();
    object["chipID"] = chipID;
    object["row"] = row;
    object["col"] = col;
    object["label"] = label;
    object["addedFlops"] = addedFlops;
    object["appliedMult"] = appliedMult;
    object["runningTotalGFLOPS"] = runningTotalGFLOPS;
    // An absent synergy leaves the key out rather than writing null.
    if (synergyName) {
        object["synergyName"] = *synergyName;
    }
    return object;
}

SimCascadeChainStep SimCascadeChainStep::fromJSON(const json::Value& value)
{
    // All other keys are required.
    return SimCascadeChainStep{
        .chipID = json::require<std::string>(value, "chipID"),
        .row = json::require<std::int64_t>(value, "row"),
        .col = json::require<std::int64_t>(value, "col"),
        .label = json::require<std::string>(value, "label"),
        .addedFlops = json::require<double>(value, "addedFlops"),
        .appliedMult = json::require<double>(value, "appliedMult"),
        .runningTotalGFLOPS = json::require<double>(value, "runningTotalGFLOPS"),
        .synergyName = json::optional<std::string>(value, "synergyName"),
    };
}
