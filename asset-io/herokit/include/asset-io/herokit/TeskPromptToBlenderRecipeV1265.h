#pragma once

// Turning a free-text asset prompt into a modelling recipe, offline: the prompt's keywords pick
// one of three archetypes (storefront, boss, barricade), whose script places boxes with their
// lowest face on the ground plane. The script is returned, never written or run; it starts
// from an empty factory scene, so it is meant for a background run of the modelling
// application, not for a session with unsaved work.

#include "asset-io/herokit/TeskBlenderAssetRecipeV1265.h"

#include <string_view>

class TeskPromptToBlenderRecipeV1265 {
public:
    TeskPromptToBlenderRecipeV1265() = delete;

    // Never fails; the empty prompt gives the barricade. In the script's prompt comment every
    // line break becomes one space (CR LF counts as one), so the prompt stays a comment; a NUL
    // becomes a space too and a byte that is not UTF-8 the replacement character, so that the
    // script remains valid Python source.
    static TeskBlenderAssetRecipeV1265 compileRecipe(std::string_view prompt);
};
