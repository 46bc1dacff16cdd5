/*
 * Holds one chip module placed at a grid row, column and tier, and converts it to and from a JSON
 * object with the keys id, kind, row, col and tier. The kind goes through SimChipModuleKinds in
 * both directions.
 */
#include "TallowickSimCore/SimPlacedChip.h"

#include "platform/json/Json.h"

#include <algorithm>
#include <utility>

namespace json = platform::json;

SimPlacedChip::SimPlacedChip(std::string id, SimChipModuleKind kind, std::int64_t row,
                             std::int64_t col, std::int64_t tier)
    : id(std::move(id))
    , kind(kind)
    , row(row)
    , col(col)
    , tier(std::max<std::int64_t>(tier, 1))
{
}

json::Value SimPlacedChip::toJSON() const
{
    json::Value object = json::Value::object();
    object["id"] = id;
    object["kind"] = SimChipModuleKinds::toJSON(kind);
    object["row"] = row;
    object["col"] = col;
    object["tier"] = tier;
    return object;
}

SimPlacedChip SimPlacedChip::fromJSON(const json::Value& value)
{
    SimPlacedChip chip;
    chip.id = json::require<std::string>(value, "id");
    chip.kind =
        SimChipModuleKinds::decodeRawValue(json::require<std::string>(value, "kind"), "kind");
    chip.row = json::require<std::int64_t>(value, "row");
    chip.col = json::require<std::int64_t>(value, "col");
    chip.tier = json::require<std::int64_t>(value, "tier");
    return chip;
}
