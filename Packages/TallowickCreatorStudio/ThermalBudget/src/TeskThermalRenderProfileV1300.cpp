/*
 * Converts a render profile to and from a JSON object with one key per field. toJSON writes the
 * tier as its raw name through the free tier encoder. fromJSON requires every key, so a missing or
 * mistyped value throws a DecodingError from json::require, and an unknown tier name throws
 * dataCorrupted with the coding path "tier".
 */
#include "TallowickCreatorStudio/ThermalBudget/TeskThermalRenderProfileV1300.h"

#include "platform/json/Json.h"

#include <string>

namespace json = platform::json;

json::Value TeskThermalRenderProfileV1300::toJSON() const
{
    json::Value value = json::Value::object();
    value["tier"] = ::toJSON(tier);
    value["preferredFPS"] = preferredFPS;
    value["enable2XMSAA"] = enable2XMSAA;
    value["contentScaleCap"] = contentScaleCap;
    value["shadowMapPixels"] = shadowMapPixels;
    value["allowDirectionalShadows"] = allowDirectionalShadows;
    value["floorReflectivity"] = floorReflectivity;
    value["maxVisibleActors"] = maxVisibleActors;
    // The float cull distance goes through json::number; the tests expect 21.0f to encode as "21".
    value["actorCullDistanceMeters"] = json::number(actorCullDistanceMeters);
    value["clothSimBudget"] = clothSimBudget;
    value["hairSimBudget"] = hairSimBudget;
    return value;
}

TeskThermalRenderProfileV1300 TeskThermalRenderProfileV1300::fromJSON(const json::Value& value)
{
    TeskThermalRenderProfileV1300 profile;
    const std::string tierText = json::require<std::string>(value, "tier");
    // Matching is exact, so a name in another letter case such as "WarmBalanced" fails here.
    const auto tier = thermalTierFromRawValue(tierText);
    if (!tier) {
        throw json::DecodingError(json::DecodingErrorKind::dataCorrupted, "tier",
                                  "Cannot initialize TeskThermalTierV1300 from invalid String "
                                  "value " +
                                      tierText);
    }
    profile.tier = *tier;
    // Integer fields are read as int64, and the tests expect a fractional value such as 1.5 to be
    // rejected.
    profile.preferredFPS = json::require<std::int64_t>(value, "preferredFPS");
    profile.enable2XMSAA = json::require<bool>(value, "enable2XMSAA");
    profile.contentScaleCap = json::require<double>(value, "contentScaleCap");
    profile.shadowMapPixels = json::require<std::int64_t>(value, "shadowMapPixels");
    profile.allowDirectionalShadows = json::require<bool>(value, "allowDirectionalShadows");
    profile.floorReflectivity = json::require<double>(value, "floorReflectivity");
    profile.maxVisibleActors = json::require<std::int64_t>(value, "maxVisibleActors");
    profile.actorCullDistanceMeters = json::require<float>(value, "actorCullDistanceMeters");
    profile.clothSimBudget = json::require<std::int64_t>(value, "clothSimBudget");
    profile.hairSimBudget = json::require<std::int64_t>(value, "hairSimBudget");
    return profile;
}
