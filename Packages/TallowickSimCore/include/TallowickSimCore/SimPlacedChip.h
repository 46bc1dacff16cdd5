#pragma once

// One module placed on the chip board, identified by its id.

#include "TallowickSimCore/SimChipModuleKind.h"

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>

struct SimPlacedChip {
    std::string id;
    SimChipModuleKind kind = SimChipModuleKind::transistorArray;
    std::int64_t row = 0;
    std::int64_t col = 0;
    std::int64_t tier = 1;

    SimPlacedChip() = default;
    // A tier below 1 becomes 1.
    SimPlacedChip(std::string id, SimChipModuleKind kind, std::int64_t row, std::int64_t col,
                  std::int64_t tier);

    platform::json::Value toJSON() const;
    // The tier is taken as stored.
    static SimPlacedChip fromJSON(const platform::json::Value& value);

    friend bool operator==(const SimPlacedChip&, const SimPlacedChip&) = default;
};
