#pragma once

// The four render tiers of the thermal budget, from cool to cooling down. Stored as the raw
// value, the case name.

#include "platform/json/JsonValue.h"

#include <array>
#include <optional>
#include <string_view>

enum class TeskThermalTierV1300 { coolNominal, warmBalanced, hotConservation, criticalCoolDown };

inline constexpr std::array<TeskThermalTierV1300, 4> allThermalTiers{
    TeskThermalTierV1300::coolNominal,
    TeskThermalTierV1300::warmBalanced,
    TeskThermalTierV1300::hotConservation,
    TeskThermalTierV1300::criticalCoolDown,
};

std::string_view rawValue(TeskThermalTierV1300 tier);
// None for any text that is not exactly one of the raw values (letter case included).
std::optional<TeskThermalTierV1300> thermalTierFromRawValue(std::string_view text);

platform::json::Value toJSON(TeskThermalTierV1300 tier);
// Throws platform::json::DecodingError: typeMismatch for a non-string, dataCorrupted for an
// unknown raw value.
TeskThermalTierV1300 thermalTierFromJSON(const platform::json::Value& value);
