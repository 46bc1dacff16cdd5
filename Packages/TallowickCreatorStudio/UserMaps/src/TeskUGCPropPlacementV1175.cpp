/*
 * Converts a prop to and from a JSON object with one key per member. The floats go through
 * json::number, so a NaN or infinite value fails only when the value is encoded. fromJSON requires
 * all eight keys with their types through require, so a missing or mistyped key throws, and extra
 * keys are ignored.
 */
#include "TallowickCreatorStudio/UserMaps/TeskUGCPropPlacementV1175.h"
#include "platform/json/Json.h"

using platform::json::require;

platform::json::Value TeskUGCPropPlacementV1175::toJSON() const
{
    platform::json::Value value = platform::json::Value::object();
    value["id"] = id;
    value["label"] = label;
    value["meshKind"] = meshKind;
    value["x"] = platform::json::number(x);
    value["y"] = platform::json::number(y);
    value["z"] = platform::json::number(z);
    value["yawRad"] = platform::json::number(yawRad);
    value["scale"] = platform::json::number(scale);
    return value;
}

TeskUGCPropPlacementV1175 TeskUGCPropPlacementV1175::fromJSON(const platform::json::Value& value)
{
    TeskUGCPropPlacementV1175 placement;
    placement.id = require<std::string>(value, "id");
    placement.label = require<std::string>(value, "label");
    placement.meshKind = require<std::string>(value, "meshKind");
    placement.x = require<float>(value, "x");
    placement.y = require<float>(value, "y");
    placement.z = require<float>(value, "z");
    placement.yawRad = require<float>(value, "yawRad");
    placement.scale = require<float>(value, "scale");
    return placement;
}
