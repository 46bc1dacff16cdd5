#pragma once

// Whether the lens blur and the light shafts of the passes after the scene can reach a pixel of
// a frame, judged from the frame's uniforms and bounds of what it draws. Where neither can, the
// renderer draws those passes without them: their loops cost reads of every pixel's
// neighbourhood, and this driver runs a loop's body at least once even where no pixel needs it.
// Each answer errs towards "may": a frame drawn without the effect is the frame drawn with it.

#include "InstanceVisibility.h"
#include "engine/render/VollaryGlobalUniforms.h"
#include "engine/scene/VollaryInstanceGPU.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <span>

namespace PostPassReach {

// The least view depth (the clip w) of any point at or below height y in the view of
// viewProjection (clip space with depth from 0 to 1): 0 when the near plane itself reaches
// down to y, and infinity when no point at or below y lies within the view.
float nearestDepthAtOrBelow(const glm::mat4& viewProjection, float y);

// The highest world height that run's instances in ring reach with their mesh's box
// [minBounds, maxBounds], wherever the vertex stage's animation may move an animated one;
// minus infinity for no instance.
float highestPointOf(glm::vec3 minBounds, glm::vec3 maxBounds,
                     std::span<const VollaryInstanceGPU> ring, InstanceRun run);

// Whether the composite's lens blur can take its taps at some pixel, when nothing the frame
// draws lies higher than highestDrawnY. The circle of confusion is the composite's own.
bool lensBlurMayShow(const VollaryGlobalUniforms& uniforms, float highestDrawnY);

// The ground every ray of a view must meet before the far plane: the terrain, a height field
// over the square of half side halfExtent around the origin between floor and ceiling.
struct Ground {
    float halfExtent = 0;
    float floor = 0;
    float ceiling = 0;
};

// Whether the bloom pass's light shafts can gather at some pixel: only a pixel of sky or of a
// surface far enough to pass for it gives them light, so none can when every ray of the view
// meets the ground nearer than that.
bool lightShaftsMayShow(const VollaryGlobalUniforms& uniforms, Ground ground);

} // namespace PostPassReach
