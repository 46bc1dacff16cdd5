/*
 * Builds a faceted solid of revolution from a stack of rings around the y axis. Each neighbouring
 * pair of rings is stitched into a closed band of flat triangles, and the first and last rings are
 * closed with flat fan caps. Every triangle gets its own three vertices carrying the face normal,
 * so the facets read with hard edges instead of smooth shading.
 */
#include "tools/brimmoch-meshes/Facets.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>

namespace brimmoch::meshes {

namespace {

// The angle counts in segment steps shifted by angleOffset. For example, with 8 segments, offset
// 0.5 and index 2, the angle is 2π·2.5/8.
glm::vec3 ringPoint(const FacetRing& ring, int index, int segments)
{
    // Wrapped so that the last point of a round is exactly the first.
    const float angle = 2.0f * std::numbers::pi_v<float> *
                        (static_cast<float>(index % segments) + ring.angleOffset) /
                        static_cast<float>(segments);
    return {ring.radius * std::cos(angle), ring.height, -ring.radius * std::sin(angle)};
}

// The same position round the axis, but unwrapped and in segment steps, so index count compares as
// one full turn past index 0. The zip below compares these values and never radians.
float ringAngle(const FacetRing& ring, int index)
{
    return static_cast<float>(index) + ring.angleOffset;
}

// One flat facet with its own vertices, facing away from `inside`.
void addFacet(Mesh& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 inside,
              const Surface& surface)
{
    glm::vec3 normal = glm::cross(b - a, c - a);
    const float length = glm::length(normal);
    // A zero-area triangle is dropped. This happens where a ring has radius 0, since all of its
    // points coincide.
    if (length < 1e-10f) {
        return;
    }
    normal /= length;
    // Only the normal is turned away from `inside`; the vertex order stays as given.
    if (glm::dot(normal, (a + b + c) / 3.0f - inside) < 0.0f) {
        normal = -normal;
    }
    const std::uint32_t ia = mesh.addVertex(a, normal, {0.0f, 0.0f}, surface);
    const std::uint32_t ib = mesh.addVertex(b, normal, {1.0f, 0.0f}, surface);
    const std::uint32_t ic = mesh.addVertex(c, normal, {0.0f, 1.0f}, surface);
    mesh.addTriangle(ia, ib, ic);
}

} // namespace

Mesh facetedRings(const std::vector<FacetRing>& rings, int segments, const Surface& surface)
{
    Mesh mesh;
    // Fewer than two rings give an empty mesh.
    if (rings.size() < 2) {
        return mesh;
    }
    // Segment counts below 3 are raised to 3.
    const int count = std::max(3, segments);

    // Between two rings, stitch like a zip: always advance the ring whose next point comes
    // first round the axis, so any two offsets give a closed band of flat triangles.
    for (std::size_t ringIndex = 0; ringIndex + 1 < rings.size(); ++ringIndex) {
        const FacetRing& lower = rings[ringIndex];
        const FacetRing& upper = rings[ringIndex + 1];
        // A point on the axis at the band's mid-height, so every side normal points outward.
        const glm::vec3 inside(0.0f, (lower.height + upper.height) * 0.5f, 0.0f);
        int i = 0;
        int j = 0;
        // Each band gets exactly count triangles that advance the lower ring and count that
        // advance the upper ring. With offsets 0 and 0.5, lower angle 1 is less than upper 1.5, so
        // the lower ring steps first, and then the two rings alternate. Ties go to the lower ring.
        while (i < count || j < count) {
            const bool advanceLower =
                j >= count || (i < count && ringAngle(lower, i + 1) <= ringAngle(upper, j + 1));
            if (advanceLower) {
                addFacet(mesh, ringPoint(lower, i, count), ringPoint(lower, i + 1, count),
                         ringPoint(upper, j, count), inside, surface);
                ++i;
            } else {
                addFacet(mesh, ringPoint(lower, i, count), ringPoint(upper, j + 1, count),
                         ringPoint(upper, j, count), inside, surface);
                ++j;
            }
        }
    }

    // Flat caps.
    for (const bool top : {false, true}) {
        const FacetRing& ring = top ? rings.back() : rings.front();
        // A ring of radius 0 is already a point, so it gets no cap.
        if (ring.radius <= 0.0f) {
            continue;
        }
        const glm::vec3 centre(0.0f, ring.height, 0.0f);
        // One unit below the top or above the bottom, so the top cap faces up and the bottom cap
        // faces down.
        const glm::vec3 inside(0.0f, top ? ring.height - 1.0f : ring.height + 1.0f, 0.0f);
        for (int index = 0; index < count; ++index) {
            addFacet(mesh, centre, ringPoint(ring, index, count), ringPoint(ring, index + 1, count),
                     inside, surface);
        }
    }
    return mesh;
}

} // namespace brimmoch::meshes
