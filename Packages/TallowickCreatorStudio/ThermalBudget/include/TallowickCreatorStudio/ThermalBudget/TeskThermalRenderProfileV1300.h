#pragma once

// The render settings of one thermal tier: frame rate, anti-aliasing, content scale,
// shadows, reflections and the crowd budgets. Stored with its field names as JSON keys.

#include "TallowickCreatorStudio/ThermalBudget/TeskThermalTierV1300.h"

#include "platform/json/JsonValue.h"

#include <cstdint>

struct TeskThermalRenderProfileV1300 {
    TeskThermalTierV1300 tier = TeskThermalTierV1300::coolNominal;
    std::int64_t preferredFPS = 0;
    bool enable2XMSAA = false;
    double contentScaleCap = 0.0;
    // The side length of the shadow map.
    std::int64_t shadowMapPixels = 0;
    bool allowDirectionalShadows = false;
    double floorReflectivity = 0.0;
    std::int64_t maxVisibleActors = 0;
    float actorCullDistanceMeters = 0.0f;
    // Actors allowed cloth, and hair, simulation per frame.
    std::int64_t clothSimBudget = 0;
    std::int64_t hairSimBudget = 0;

    bool operator==(const TeskThermalRenderProfileV1300&) const = default;

    platform::json::Value toJSON() const;
    // Every key is required. Throws platform::json::DecodingError.
    static TeskThermalRenderProfileV1300 fromJSON(const platform::json::Value& value);
};
