/*
 * Converts a modelling recipe to and from a JSON object with one key per member, named as the
 * member is.
 */
#include "asset-io/herokit/TeskBlenderAssetRecipeV1265.h"
#include "platform/json/Json.h"

using platform::json::require;

// The script text is stored whole as one string value, line breaks included.
platform::json::Value TeskBlenderAssetRecipeV1265::toJSON() const
{
    platform::json::Value value = platform::json::Value::object();
    value["prompt"] = prompt;
    value["assetStem"] = assetStem;
    value["archetype"] = archetype;
    value["targetTriangleBudget"] = targetTriangleBudget;
    value["groundedY0Enforced"] = groundedY0Enforced;
    value["blenderPythonScript"] = blenderPythonScript;
    return value;
}

TeskBlenderAssetRecipeV1265
TeskBlenderAssetRecipeV1265::fromJSON(const platform::json::Value& value)
{
    TeskBlenderAssetRecipeV1265 recipe;
    // Every key is read with the type toJSON wrote it with, so the keys and types here must change
    // together with toJSON.
    recipe.prompt = require<std::string>(value, "prompt");
    recipe.assetStem = require<std::string>(value, "assetStem");
    recipe.archetype = require<std::string>(value, "archetype");
    recipe.targetTriangleBudget = require<std::int64_t>(value, "targetTriangleBudget");
    recipe.groundedY0Enforced = require<bool>(value, "groundedY0Enforced");
    recipe.blenderPythonScript = require<std::string>(value, "blenderPythonScript");
    return recipe;
}
