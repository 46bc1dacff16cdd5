#pragma once

// A recipe for the modelling application: the archetype a prompt was sorted into, the asset's
// file stem and triangle budget, and the Python script that blocks the asset out in boxes.

#include "platform/json/JsonValue.h"

#include <cstdint>
#include <string>

struct TeskBlenderAssetRecipeV1265 {
    // As passed in, case and line breaks kept.
    std::string prompt;
    std::string assetStem;
    std::string archetype;
    std::int64_t targetTriangleBudget = 0;
    // A fixed promise of the recipe, not a measurement.
    bool groundedY0Enforced = true;
    std::string blenderPythonScript;

    platform::json::Value toJSON() const;
    static TeskBlenderAssetRecipeV1265 fromJSON(const platform::json::Value& value);

    bool operator==(const TeskBlenderAssetRecipeV1265&) const = default;
};
