/*
 * Turns a surface's roughness, metallic value and emissive flag (as 1 or 0) into one packed
 * material float.
 */
#include "tools/brimmoch-meshes/Surface.h"

#include "engine/render/vault/TwmsPackedMaterial.h"

namespace brimmoch::meshes {

float packMaterial(const Surface& surface)
{
    return packTwmsMaterial(
        TwmsMaterial{surface.roughness, surface.metallic, surface.emissive ? 1.0f : 0.0f});
}

} // namespace brimmoch::meshes
