#pragma once

// Convex outlines in the XZ plane extruded between two heights: inlaid slabs, point
// triangles, petals and discs. The top can carry concentric bands (a brass stringing around
// an ivory inlay) that share one plane and one set of border points.

#include "tools/brimmoch-meshes/Mesh.h"

#include <glm/vec2.hpp>
#include <vector>

namespace brimmoch::meshes {

struct PrismBand {
    float inset = 0.0f; // distance of the band's inner border from the outline
    Surface surface;    // of the band between the previous border and this one
};

struct PrismShape {
    std::vector<glm::vec2> outline; // convex, (x, z), either winding
    float bottom = 0.0f;
    float top = 0.1f;
    bool smoothSides = false; // round outlines (discs) shade their sides smoothly
};

// `bands` run from the outline inwards; the rest of the top is `topSurface`.
Mesh prism(const PrismShape& shape, const Surface& sideSurface, const Surface& topSurface,
           const std::vector<PrismBand>& bands = {});

// The outline pushed inwards by `distance` (each edge moved parallel to itself).
std::vector<glm::vec2> insetOutline(const std::vector<glm::vec2>& outline, float distance);

// Outline helpers.
std::vector<glm::vec2> circleOutline(glm::vec2 centre, float radius, int segments);
// A pointed oval from `from` to `to`, `width` across its middle (a petal or a leaf).
std::vector<glm::vec2> lensOutline(glm::vec2 from, glm::vec2 to, float width, int segments);

} // namespace brimmoch::meshes
