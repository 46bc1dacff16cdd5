#pragma once

// Flat-shaded faceted solids built from horizontal rings of points: rings turned by half a
// step against each other give the triangular facets of a brilliant, rings in line give
// upright bands.

#include "tools/brimmoch-meshes/Mesh.h"

#include <glm/vec3.hpp>
#include <vector>

namespace brimmoch::meshes {

struct FacetRing {
    float radius = 0.0f; // 0 makes an apex
    float height = 0.0f;
    float angleOffset = 0.0f; // in steps: 0.5 turns the ring by half a facet
};

// Rings from bottom to top with `segments` points each; the lowest and highest rings are
// closed by flat caps unless they are apexes.
Mesh facetedRings(const std::vector<FacetRing>& rings, int segments, const Surface& surface);

} // namespace brimmoch::meshes
