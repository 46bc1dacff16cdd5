/*
 * Maps each thermal tier to its exact raw name string and back, and wraps the name as a JSON
 * string value.
 */
#include "TallowickCreatorStudio/ThermalBudget/TeskThermalTierV1300.h"
#include "platform/json/Json.h"

#include <string>

namespace {

// rawValue indexes this array by the tier's underlying value, so the names must stay in enumerator
// order.
constexpr std::array<std::string_view, 4> rawValues{"coolNominal", "warmBalanced",
                                                    "hotConservation", "criticalCoolDown"};

} // namespace

std::string_view rawValue(TeskThermalTierV1300 tier)
{
    return rawValues[static_cast<std::size_t>(tier)];
}

std::optional<TeskThermalTierV1300> thermalTierFromRawValue(std::string_view text)
{
    // Compares case-sensitively against each tier's name, so "coolnominal" or an empty string
    // yields nullopt.
    for (const TeskThermalTierV1300 tier : allThermalTiers) {
        if (rawValue(tier) == text) {
            return tier;
        }
    }
    return std::nullopt;
}

platform::json::Value toJSON(TeskThermalTierV1300 tier)
{
    return std::string(rawValue(tier));
}

TeskThermalTierV1300 thermalTierFromJSON(const platform::json::Value& value)
{
    const auto text = platform::json::as<std::string>(value);
    if (const auto tier = thermalTierFromRawValue(text)) {
        return *tier;
    }
    // The error carries an empty coding path; the profile decoder reports "tier" itself.
    throw platform::json::DecodingError(platform::json::DecodingErrorKind::dataCorrupted, "",
                                        "Cannot initialize TeskThermalTierV1300 from invalid "
                                        "String value " +
                                            text);
}
