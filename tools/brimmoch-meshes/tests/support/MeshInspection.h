#pragma once

// Checks of a modelled mesh for the tests: whether it is a closed, outward-facing surface,
// and where its surface lies.

#include "tools/brimmoch-meshes/Mesh.h"

#include <cstddef>
#include <glm/vec3.hpp>
#include <optional>
#include <vector>

namespace mesh_test {

struct ClosureReport {
    // Directed edges (after joining vertices that share a position) with no edge running the
    // other way: holes, cracks and T-junctions, or a triangle wound against its neighbours.
    std::size_t unmatchedEdges = 0;
    // Triangles whose corners join into fewer than three points.
    std::size_t collapsedTriangles = 0;
};

ClosureReport closure(const brimmoch::meshes::Mesh& mesh);

// Volume enclosed by the triangles, positive when they face outwards.
double signedVolume(const brimmoch::meshes::Mesh& mesh);

// Triangles whose winding disagrees with the normals of their vertices.
std::size_t trianglesFacingAgainstNormals(const brimmoch::meshes::Mesh& mesh);

// Vertices whose normal is not of unit length, or whose values are not finite.
std::size_t badVertices(const brimmoch::meshes::Mesh& mesh);

// The highest point of the surface straight above or below (x, z), if any triangle covers it.
std::optional<float> surfaceHeightAt(const brimmoch::meshes::Mesh& mesh, float x, float z);

// The mesh as the vault places it: centred over the origin in X and Z, standing on y = 0.
brimmoch::meshes::Mesh groundNormalized(brimmoch::meshes::Mesh mesh);

} // namespace mesh_test
