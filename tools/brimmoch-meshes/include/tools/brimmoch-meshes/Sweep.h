#pragma once

// Shapes swept along paths: round tubes along a polyline (lamp handles, loops) and a closed
// moulding profile run round a convex outline with mitred corners (the raised rim of a
// cabinet).

#include "tools/brimmoch-meshes/Lathe.h"
#include "tools/brimmoch-meshes/Mesh.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

namespace brimmoch::meshes {

// A tube through `path` with one radius per path point and flat end caps.
Mesh tube(const std::vector<glm::vec3>& path, const std::vector<float>& radii, int sides,
          const Surface& surface);

// The profile gives (outward offset, height) points of a closed cross-section (its last
// point equal to its first); it is run round the convex `outline` in the XZ plane, the
// offset measured outwards from each edge. Creases and surfaces of the profile are kept.
Mesh sweepAroundOutline(const std::vector<glm::vec2>& outline, const LatheProfile& profile);

} // namespace brimmoch::meshes
