/*
 * Builds closed meshes by sweeping a cross-section along a path. tube carries a circle of varying
 * radius along a 3D polyline, and sweepAroundOutline carries a 2D profile around a closed 2D
 * outline. tube keeps each ring's frame from twisting by projecting the previous side axis onto
 * each new tangent's plane. It then stitches the rings with quads and closes both ends with flat
 * fans. sweepAroundOutline builds one independent panel per outline edge and offsets each corner
 * along its mitre so neighbouring panels meet. The profile's winding decides which way its normals
 * point.
 */
#include "tools/brimmoch-meshes/Sweep.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>

namespace brimmoch::meshes {

namespace {

// Crosses with the world up axis, or with x when direction is within about 26 degrees of up or
// down, so the cross product never comes near zero length.
glm::vec3 anyPerpendicular(glm::vec3 direction)
{
    const glm::vec3 helper =
        std::abs(direction.y) < 0.9f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
    return glm::normalize(glm::cross(direction, helper));
}

} // namespace

Mesh tube(const std::vector<glm::vec3>& path, const std::vector<float>& radii, int sides,
          const Surface& surface)
{
    Mesh mesh;
    const std::size_t count = path.size();
    // Fewer than two points, or a radius count that differs from the point count, yields an empty
    // mesh rather than a partial one.
    if (count < 2 || radii.size() != count) {
        return mesh;
    }
    // Fewer than three sides would not enclose any volume, so any smaller request is raised to a
    // triangle.
    const int ringSides = std::max(3, sides);

    // Frames carried along the path without twisting (parallel transport).
    std::vector<glm::vec3> tangents(count);
    for (std::size_t index = 0; index < count; ++index) {
        // Central difference of the neighbours; at the ends the index clamps, so the first tangent
        // is path[1]-path[0] and the last is path[n-1]-path[n-2].
        const glm::vec3 before = path[index == 0 ? 0 : index - 1];
        const glm::vec3 after = path[std::min(count - 1, index + 1)];
        tangents[index] = glm::normalize(after - before);
    }
    std::vector<glm::vec3> sideAxes(count);
    sideAxes[0] = anyPerpendicular(tangents[0]);
    for (std::size_t index = 1; index < count; ++index) {
        // Removes the part of the previous side axis that lies along the new tangent, so the frame
        // turns only as much as the path bends. If the tangent reverses onto that axis, the
        // remainder vanishes and a fresh perpendicular is chosen.
        const glm::vec3 carried =
            sideAxes[index - 1] - tangents[index] * glm::dot(sideAxes[index - 1], tangents[index]);
        sideAxes[index] = glm::length(carried) > 1e-6f ? glm::normalize(carried)
                                                       : anyPerpendicular(tangents[index]);
    }

    std::vector<std::uint32_t> rings;
    // Side ringSides wraps to angle 0 through the modulo, so it lands on the same position as side
    // 0. The radial direction is unit length because sideAxes and across are orthonormal, and it
    // is returned as the vertex normal.
    auto ringPoint = [&](std::size_t index, int side) {
        const float angle = 2.0f * std::numbers::pi_v<float> *
                            static_cast<float>(side % ringSides) / static_cast<float>(ringSides);
        const glm::vec3 across = glm::cross(tangents[index], sideAxes[index]);
        const glm::vec3 radial = sideAxes[index] * std::cos(angle) + across * std::sin(angle);
        return std::pair{path[index] + radial * radii[index], radial};
    };
    for (std::size_t index = 0; index < count; ++index) {
        // Each ring gets ringSides+1 vertices, with the seam duplicated, so u runs from 0 to 1
        // without wrapping. With 12 sides, side 12 sits where side 0 does but with u = 1.
        for (int side = 0; side <= ringSides; ++side) {
            const auto [position, radial] = ringPoint(index, side);
            rings.push_back(
                mesh.addVertex(position, radial,
                               {static_cast<float>(side) / static_cast<float>(ringSides),
                                static_cast<float>(index) / static_cast<float>(count - 1)},
                               surface));
        }
    }
    // Flat index into rings: ring index times (ringSides+1) plus side. Ring 2 of a 12-sided tube
    // starts at 26.
    const auto at = [&](std::size_t index, int side) {
        return rings[index * static_cast<std::size_t>(ringSides + 1) + side];
    };
    for (std::size_t index = 0; index + 1 < count; ++index) {
        for (int side = 0; side < ringSides; ++side) {
            // Each quad joins two neighbouring sides of one ring to the same sides of the next
            // ring.
            mesh.addQuad(at(index, side), at(index, side + 1), at(index + 1, side + 1),
                         at(index + 1, side));
        }
    }
    // Caps get their own vertices, normal along the end tangent (negated at the start), so the rim
    // stays sharp instead of sharing the smooth radial normals.
    for (const std::size_t end : {std::size_t{0}, count - 1}) {
        const glm::vec3 normal = end == 0 ? -tangents[0] : tangents[count - 1];
        const std::uint32_t centre = mesh.addVertex(path[end], normal, {0.5f, 0.5f}, surface);
        std::vector<std::uint32_t> cap;
        for (int side = 0; side < ringSides; ++side) {
            cap.push_back(
                mesh.addVertex(ringPoint(end, side).first, normal, {0.0f, 0.0f}, surface));
        }
        for (int side = 0; side < ringSides; ++side) {
            // The modulo closes the fan, joining the last cap vertex back to the first.
            mesh.addTriangle(centre, cap[side], cap[(side + 1) % ringSides]);
        }
    }
    return mesh;
}

Mesh sweepAroundOutline(const std::vector<glm::vec2>& outline, const LatheProfile& profile)
{
    Mesh mesh;
    const std::size_t corners = outline.size();
    // An outline needs at least three corners to enclose an area; fewer yields an empty mesh.
    if (corners < 3) {
        return mesh;
    }
    // The corner average serves as an inside point for orienting the edge normals.
    glm::vec2 centroid(0.0f);
    for (const glm::vec2 point : outline) {
        centroid += point;
    }
    centroid /= static_cast<float>(corners);
    std::vector<glm::vec2> edgeNormals;
    for (std::size_t index = 0; index < corners; ++index) {
        const glm::vec2 edge = outline[(index + 1) % corners] - outline[index];
        glm::vec2 normal = glm::normalize(glm::vec2(edge.y, -edge.x));
        // Flips the normal when it points from the edge's midpoint back toward the centroid, so
        // normals face outward whichever way the outline is wound.
        if (glm::dot(normal, (outline[index] + outline[(index + 1) % corners]) * 0.5f - centroid) <
            0.0f) {
            normal = -normal;
        }
        edgeNormals.push_back(normal);
    }
    std::vector<glm::vec2> mitres;
    for (std::size_t index = 0; index < corners; ++index) {
        const glm::vec2 before = edgeNormals[(index + corners - 1) % corners];
        const glm::vec2 after = edgeNormals[index];
        // Dividing the sum of the two edge normals by 1 + their dot gives a vector whose dot with
        // each normal is 1. Offsetting a corner by mitre*r therefore moves both adjacent edges out
        // by exactly r. At a square corner with normals (0,-1) and (1,0) the mitre is (1,-1).
        mitres.push_back((before + after) / (1.0f + glm::dot(before, after)));
    }

    // Which way the closed profile turns decides which side of its spans is outside.
    const std::vector<LatheProfile::Span> spans = profile.spans();
    float area = 0.0f;
    for (const LatheProfile::Span& span : spans) {
        for (std::size_t index = 0; index + 1 < span.points.size(); ++index) {
            const glm::vec2 a = span.points[index].radiusAndHeight;
            const glm::vec2 b = span.points[index + 1].radiusAndHeight;
            // Adds a.x*b.y - b.x*a.y for consecutive points within each span; a positive total is
            // taken as counter-clockwise.
            area += a.x * b.y - b.x * a.y;
        }
    }
    const float outsideTurn = area > 0.0f ? 1.0f : -1.0f;

    for (std::size_t side = 0; side < corners; ++side) {
        const std::size_t nextCorner = (side + 1) % corners;
        // Outline coordinates map to world x and z, and profile height maps to world y. The
        // profile's radius therefore pushes along this edge's outward normal.
        const glm::vec3 outward(edgeNormals[side].x, 0.0f, edgeNormals[side].y);
        for (const LatheProfile::Span& span : spans) {
            const std::size_t rows = span.points.size();
            std::vector<std::uint32_t> start;
            std::vector<std::uint32_t> end;
            for (std::size_t row = 0; row < rows; ++row) {
                const glm::vec2 point = span.points[row].radiusAndHeight;
                // Clamped central difference along the span, as in tube.
                const glm::vec2 before = span.points[row == 0 ? 0 : row - 1].radiusAndHeight;
                const glm::vec2 after = span.points[std::min(rows - 1, row + 1)].radiusAndHeight;
                const glm::vec2 tangent = after - before;
                // For a counter-clockwise profile the outside lies to the right of travel.
                const glm::vec2 normal2 =
                    glm::normalize(glm::vec2(tangent.y, -tangent.x) * outsideTurn);
                // The profile's radial normal component is laid along the edge's outward normal
                // and its height component along y. Both ends of the panel share this normal,
                // which keeps the panel flat-shaded across its width.
                const glm::vec3 normal = outward * normal2.x + glm::vec3(0.0f, normal2.y, 0.0f);
                // Radius 0 leaves the corner on the outline, and larger radii push it out along
                // its mitre. Neighbouring panels thus meet exactly at the shared corner.
                const glm::vec2 from = outline[side] + mitres[side] * point.x;
                const glm::vec2 to = outline[nextCorner] + mitres[nextCorner] * point.x;
                // v runs 0 at the span's first row to 1 at its last, with u 0 at the panel's start
                // corner and 1 at its end.
                const float v = static_cast<float>(row) / static_cast<float>(rows - 1);
                start.push_back(
                    mesh.addVertex({from.x, point.y, from.y}, normal, {0.0f, v}, span.surface));
                end.push_back(
                    mesh.addVertex({to.x, point.y, to.y}, normal, {1.0f, v}, span.surface));
            }
            for (std::size_t row = 0; row + 1 < rows; ++row) {
                mesh.addQuad(start[row], end[row], end[row + 1], start[row + 1]);
            }
        }
    }
    return mesh;
}

} // namespace brimmoch::meshes
