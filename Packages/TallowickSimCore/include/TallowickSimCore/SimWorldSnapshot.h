#pragma once

// The save and exchange format of the simulation core: one game's tick, cargo bodies and
// placed chips as compact JSON with sorted keys, byte for byte the same for equal snapshots.

#include "TallowickSimCore/SimCargoBody.h"
#include "TallowickSimCore/SimPlacedChip.h"

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SimWorldSnapshot {
    std::int64_t schemaVersion = 0;
    std::string gameID;
    std::uint64_t tick = 0;
    std::vector<SimCargoBody> cargo;
    std::vector<SimPlacedChip> chips;

    // Throws platform::json::EncodingError when a double is NaN or infinite.
    std::string encodeDeterministicJSON() const;
    // Any key order; unknown keys are ignored. Throws platform::json::DecodingError.
    static SimWorldSnapshot decodeDeterministicJSON(std::string_view bytes);

    platform::json::Value toJSON() const;
    static SimWorldSnapshot fromJSON(const platform::json::Value& value);

    friend bool operator==(const SimWorldSnapshot&, const SimWorldSnapshot&) = default;
};
