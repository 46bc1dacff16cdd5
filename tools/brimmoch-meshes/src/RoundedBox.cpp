/*
 * Builds a box with rounded edges and corners as six gridded faces. Each axis gets one ordered
 * list of sample coordinates: arc samples at both ends around a flat run. Every face using that
 * axis shares the list, so neighbouring faces' border points coincide. roundPoint pushes each grid
 * point onto the rounded surface. An optional callback may build a face's flat middle itself, and
 * those grid cells are then skipped; roundedBoxBetween wraps this for a box given by two corners.
 */
#include "tools/brimmoch-meshes/RoundedBox.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <numbers>
#include <vector>

namespace brimmoch::meshes {

namespace {

// Holds the axis index and sign of a face's normal, plus the axis indices its u and v grid
// coordinates run along.
struct FaceAxes {
    int normalAxis;
    float sign;
    int uAxis;
    int vAxis;
};

// Chosen so that u x v points out of the face.
constexpr std::array<FaceAxes, 6> faceAxes{{
    {0, 1.0f, 1, 2},
    {0, -1.0f, 2, 1},
    {1, 1.0f, 2, 0},
    {1, -1.0f, 0, 2},
    {2, 1.0f, 0, 1},
    {2, -1.0f, 1, 0},
}};

// Returns a vector with only the given axis component set.
glm::vec3 axisVector(int axis, float value)
{
    glm::vec3 vector(0.0f);
    vector[axis] = value;
    return vector;
}

// Coordinates along one axis: the rounding arc at each end in equal angle steps (half of the
// quarter round belongs to this face, the other half to its neighbour), the flat part in
// equal steps between. Returns the index of the first flat sample as well.
struct AxisSamples {
    std::vector<float> coordinates;
    int firstFlat = 0;
};

AxisSamples axisSamples(float halfExtent, float radius, int arcSegments, int flatSegments)
{
    AxisSamples samples;
    const float inner = halfExtent - radius;
    // Each end gets half the arc segments, rounded up: 4 gives 2 steps and 3 gives 2. There is at
    // least 1 step when the radius is positive and none when it is zero.
    const int arcSteps = radius > 0.0f ? std::max(1, (arcSegments + 1) / 2) : 0;
    const float quarter = std::numbers::pi_v<float> / 4.0f;
    for (int step = arcSteps; step >= 1; --step) {
        const float angle = quarter * static_cast<float>(step) / static_cast<float>(arcSteps);
        // Samples sit at tan of equal angles between 0 and 45 degrees. A face-plane point placed
        // this way projects, via roundPoint, onto the rounded edge at exactly that angle from the
        // face normal. So the samples end up evenly spaced around the arc, and the 45-degree
        // sample lands where this face's half of the arc meets the neighbour's.
        samples.coordinates.push_back(-inner - radius * std::tan(angle));
    }
    samples.firstFlat = static_cast<int>(samples.coordinates.size());
    for (int step = 0; step <= flatSegments; ++step) {
        // Places flatSegments + 1 evenly spaced samples from -inner to inner. When the radius
        // equals halfExtent, inner is 0 and these all coincide, so their quads collapse and
        // addTriangle drops them.
        samples.coordinates.push_back(-inner + 2.0f * inner * static_cast<float>(step) /
                                                   static_cast<float>(flatSegments));
    }
    for (int step = 1; step <= arcSteps; ++step) {
        const float angle = quarter * static_cast<float>(step) / static_cast<float>(arcSteps);
        samples.coordinates.push_back(inner + radius * std::tan(angle));
    }
    // The ends sit exactly on the box so that neighbouring faces meet.
    if (arcSteps > 0) {
        // This overwrite pins the end samples to ±halfExtent exactly, since radius x tan(45°) need
        // not give exactly that in float.
        samples.coordinates.front() = -halfExtent;
        samples.coordinates.back() = halfExtent;
    }
    return samples;
}

struct RoundedPoint {
    glm::vec3 position;
    glm::vec3 normal;
};

RoundedPoint roundPoint(glm::vec3 point, glm::vec3 halfExtents, float radius, glm::vec3 faceNormal)
{
    if (radius <= 0.0f) {
        return {point, faceNormal};
    }
    const glm::vec3 innerExtents = halfExtents - glm::vec3(radius);
    // Finds the nearest point of the inner box, which is the half extents shrunk by the radius;
    // the offset from it points out through the edge or corner. Example: half extents (1,1,1),
    // radius 0.2, point (1,1,0.5). The inner point is (0.8,0.8,0.5), so the result is pushed out
    // diagonally by 0.2.
    const glm::vec3 inner = glm::clamp(point, -innerExtents, innerExtents);
    const glm::vec3 offset = point - inner;
    const float length = glm::length(offset);
    if (length < 1e-9f) {
        return {point, faceNormal};
    }
    const glm::vec3 direction = offset / length;
    return {inner + direction * radius, direction};
}

} // namespace

Mesh roundedBox(const RoundedBoxShape& shape, const Surface& surface,
                const std::function<bool(Mesh&, const BoxFaceFrame&)>& flatRegionBuilder)
{
    const glm::vec3 half = shape.halfExtents;
    // Clamps the radius to between 0 and the smallest half extent, so the inner box never has a
    // negative size.
    const float radius = std::clamp(shape.radius, 0.0f, std::min({half.x, half.y, half.z}));
    std::array<AxisSamples, 3> samples;
    for (int axis = 0; axis < 3; ++axis) {
        samples[axis] = axisSamples(half[axis], radius, shape.arcSegments,
                                    std::max(1, shape.flatSegments[axis]));
    }

    Mesh mesh;
    for (int faceIndex = 0; faceIndex < 6; ++faceIndex) {
        const FaceAxes axes = faceAxes[faceIndex];
        const glm::vec3 normal = axisVector(axes.normalAxis, axes.sign);
        const AxisSamples& us = samples[axes.uAxis];
        const AxisSamples& vs = samples[axes.vAxis];
        const int countU = static_cast<int>(us.coordinates.size());
        const int countV = static_cast<int>(vs.coordinates.size());

        // Each point starts on the face plane at ±half along the normal, then is rounded.
        auto surfacePoint = [&](int iu, int iv) {
            glm::vec3 point = normal * half[axes.normalAxis];
            point[axes.uAxis] = us.coordinates[iu];
            point[axes.vAxis] = vs.coordinates[iv];
            return roundPoint(point, half, radius, normal);
        };

        const int flatSegmentsU = std::max(1, shape.flatSegments[axes.uAxis]);
        const int flatSegmentsV = std::max(1, shape.flatSegments[axes.vAxis]);
        bool flatRegionBuilt = false;
        if (flatRegionBuilder) {
            BoxFaceFrame frame;
            frame.faceIndex = faceIndex;
            frame.normal = normal;
            frame.uAxis = axisVector(axes.uAxis, 1.0f);
            frame.vAxis = axisVector(axes.vAxis, 1.0f);
            // The frame describes only the flat region: the face centre, half sizes shrunk by the
            // radius, and the flat segment counts.
            frame.centre = normal * half[axes.normalAxis];
            frame.halfU = half[axes.uAxis] - radius;
            frame.halfV = half[axes.vAxis] - radius;
            frame.segmentsU = flatSegmentsU;
            frame.segmentsV = flatSegmentsV;
            // flatPoint maps flat indices from 0 to segments onto the same positions the grid
            // uses, so the callback's geometry meets the surrounding quads exactly. It captures
            // locals by reference and is valid only during the callback.
            frame.flatPoint = [&, firstU = us.firstFlat, firstV = vs.firstFlat](int iu, int iv) {
                return surfacePoint(firstU + iu, firstV + iv).position;
            };
            // Returning true claims the flat region. All grid vertices are still added, but the
            // quads inside the region are skipped.
            flatRegionBuilt = flatRegionBuilder(mesh, frame);
        }

        std::vector<std::uint32_t> grid(static_cast<std::size_t>(countU) * countV);
        for (int iv = 0; iv < countV; ++iv) {
            for (int iu = 0; iu < countU; ++iu) {
                const RoundedPoint point = surfacePoint(iu, iv);
                // Maps each coordinate from -half to half onto 0 to 1 along the face's u and v
                // axes.
                const glm::vec2 uv(0.5f + us.coordinates[iu] / (2.0f * half[axes.uAxis]),
                                   0.5f + vs.coordinates[iv] / (2.0f * half[axes.vAxis]));
                grid[static_cast<std::size_t>(iv) * countU + iu] =
                    mesh.addVertex(point.position, point.normal, uv, surface);
            }
        }
        for (int iv = 0; iv + 1 < countV; ++iv) {
            for (int iu = 0; iu + 1 < countU; ++iu) {
                // Cells start at the first flat sample and end one before the last, covering
                // exactly the flatSegments cells between flat samples.
                const bool insideFlat = iu >= us.firstFlat && iu < us.firstFlat + flatSegmentsU &&
                                        iv >= vs.firstFlat && iv < vs.firstFlat + flatSegmentsV;
                if (flatRegionBuilt && insideFlat) {
                    continue;
                }
                const auto at = [&](int u, int v) {
                    return grid[static_cast<std::size_t>(v) * countU + u];
                };
                // addTriangle reorients each half against the rounded normals, so the quad's
                // corner order only sets the split diagonal.
                mesh.addQuad(at(iu, iv), at(iu + 1, iv), at(iu + 1, iv + 1), at(iu, iv + 1));
            }
        }
    }
    return mesh;
}

Mesh roundedBoxBetween(glm::vec3 minimum, glm::vec3 maximum, float radius, const Surface& surface,
                       int arcSegments)
{
    RoundedBoxShape shape;
    // Half extents come from the two corners. The box is built about the origin and then moved to
    // the corners' midpoint.
    shape.halfExtents = (maximum - minimum) * 0.5f;
    shape.radius = radius;
    shape.arcSegments = arcSegments;
    Mesh box = roundedBox(shape, surface);
    return placed(std::move(box), (minimum + maximum) * 0.5f);
}

} // namespace brimmoch::meshes
