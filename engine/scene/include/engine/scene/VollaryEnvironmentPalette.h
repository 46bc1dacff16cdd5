#pragma once

// The look of one scenery realm: sun, sky, water and table colours (linear RGB, radiance may
// exceed 1) and the scalar lighting controls the renderer packs into its per-frame uniforms.

#include <glm/vec3.hpp>

struct VollaryEnvironmentPalette {
    glm::vec3 sunDirection{0, 1, 0}; // towards the sun
    glm::vec3 sunRadiance{0, 0, 0};
    glm::vec3 skyZenith{0, 0, 0};
    glm::vec3 skyHorizon{0, 0, 0};
    glm::vec3 waterDeepTint{0, 0, 0};
    glm::vec3 tableInnerTint{0, 0, 0};
    glm::vec3 tableOuterTint{0, 0, 0};
    float waterLevelY = 0;
    float starlightFactor = 0;
    float lavaFactor = 0;
    float exposure = 1;
    float godRayStrength = 0;
    float mistDensity = 0;

    friend bool operator==(const VollaryEnvironmentPalette&,
                           const VollaryEnvironmentPalette&) = default;
};
