/*
 * Extrudes a convex outline in the x-z plane between a bottom and a top height into a closed
 * solid. Each edge becomes a side quad with its own vertices, and the bottom is one fan. The top
 * is built as rings, one per band, each inset from the original outline, and a fan fills what is
 * left inside. insetOutline, circleOutline and lensOutline produce outlines for it.
 */
#include "tools/brimmoch-meshes/Prism.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <numbers>

namespace brimmoch::meshes {

namespace {

glm::vec2 centroidOf(const std::vector<glm::vec2>& outline)
{
    glm::vec2 sum(0.0f);
    for (const glm::vec2 point : outline) {
        sum += point;
    }
    // This is the average of the points, not the area centroid. For a convex outline it lies
    // inside, which the outward test and the fans rely on.
    return sum / static_cast<float>(outline.size());
}

// Outward unit normal of each edge (point i to point i + 1) of a convex outline.
std::vector<glm::vec2> edgeNormals(const std::vector<glm::vec2>& outline)
{
    const glm::vec2 centroid = centroidOf(outline);
    std::vector<glm::vec2> normals;
    const std::size_t count = outline.size();
    for (std::size_t index = 0; index < count; ++index) {
        const glm::vec2 from = outline[index];
        const glm::vec2 to = outline[(index + 1) % count];
        const glm::vec2 edge = to - from;
        // (y, -x) is the edge turned a quarter turn. It is flipped when it points towards the
        // centroid, so either winding of the outline works. Example: in the square
        // (0,0),(1,0),(1,1),(0,1), edge one gives (0,-1). Its midpoint minus the centroid is
        // (0,-0.5), so the dot product is positive and the normal is kept.
        glm::vec2 normal = glm::normalize(glm::vec2(edge.y, -edge.x));
        if (glm::dot(normal, (from + to) * 0.5f - centroid) < 0.0f) {
            normal = -normal;
        }
        normals.push_back(normal);
    }
    return normals;
}

glm::vec3 atHeight(glm::vec2 point, float height)
{
    return {point.x, height, point.y};
}

} // namespace

std::vector<glm::vec2> insetOutline(const std::vector<glm::vec2>& outline, float distance)
{
    const std::vector<glm::vec2> normals = edgeNormals(outline);
    const std::size_t count = outline.size();
    std::vector<glm::vec2> result;
    for (std::size_t index = 0; index < count; ++index) {
        const glm::vec2 before = normals[(index + count - 1) % count];
        const glm::vec2 after = normals[index];
        // (n1+n2)/(1+n1·n2) moves a corner so that both adjacent edges shift by exactly distance.
        // Example: normals (-1,0) and (0,-1) have dot 0, so the mitre is (-1,-1), a diagonal move
        // of √2 x distance. Collinear edges give just n.
        const glm::vec2 mitre = (before + after) / (1.0f + glm::dot(before, after));
        // Subtracting outward normals moves the corner inwards; a negative distance grows the
        // outline instead.
        result.push_back(outline[index] - mitre * distance);
    }
    return result;
}

Mesh prism(const PrismShape& shape, const Surface& sideSurface, const Surface& topSurface,
           const std::vector<PrismBand>& bands)
{
    Mesh mesh;
    const std::vector<glm::vec2>& outline = shape.outline;
    const std::size_t count = outline.size();
    // Fewer than three points enclose no area, so an empty mesh is returned.
    if (count < 3) {
        return mesh;
    }
    const std::vector<glm::vec2> normals = edgeNormals(outline);
    const glm::vec3 up(0.0f, 1.0f, 0.0f);

    // Sides.
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t next = (index + 1) % count;
        glm::vec2 normalFrom = normals[index];
        glm::vec2 normalTo = normals[index];
        // With smoothSides, each corner takes the average of its two edges' normals, so shading
        // runs on round the outline. Otherwise each side is shaded flat.
        if (shape.smoothSides) {
            normalFrom = glm::normalize(normals[(index + count - 1) % count] + normals[index]);
            normalTo = glm::normalize(normals[index] + normals[next]);
        }
        // u steps evenly by edge index from 0 to 1 around the outline, not by edge length; v is 0
        // at the bottom and 1 at the top.
        const float u0 = static_cast<float>(index) / static_cast<float>(count);
        const float u1 = static_cast<float>(index + 1) / static_cast<float>(count);
        const std::uint32_t a = mesh.addVertex(atHeight(outline[index], shape.bottom),
                                               atHeight(normalFrom, 0.0f), {u0, 0.0f}, sideSurface);
        const std::uint32_t b = mesh.addVertex(atHeight(outline[next], shape.bottom),
                                               atHeight(normalTo, 0.0f), {u1, 0.0f}, sideSurface);
        const std::uint32_t c = mesh.addVertex(atHeight(outline[next], shape.top),
                                               atHeight(normalTo, 0.0f), {u1, 1.0f}, sideSurface);
        const std::uint32_t d = mesh.addVertex(atHeight(outline[index], shape.top),
                                               atHeight(normalFrom, 0.0f), {u0, 1.0f}, sideSurface);
        // addTriangle checks the winding against the outward normals, so the sides face out
        // whichever way the outline runs.
        mesh.addQuad(a, b, c, d);
    }

    // Bottom: one fan.
    {
        // The bottom gets its own vertices with a -up normal, keeping a hard edge against the
        // sides. It uses the side surface.
        const std::uint32_t centre = mesh.addVertex(atHeight(centroidOf(outline), shape.bottom),
                                                    -up, {0.5f, 0.5f}, sideSurface);
        std::vector<std::uint32_t> ring;
        for (const glm::vec2 point : outline) {
            ring.push_back(
                mesh.addVertex(atHeight(point, shape.bottom), -up, {0.0f, 0.0f}, sideSurface));
        }
        for (std::size_t index = 0; index < count; ++index) {
            mesh.addTriangle(centre, ring[index], ring[(index + 1) % count]);
        }
    }

    // Top: the bands as rings, then a fan over what is left. Each band gets its own border
    // vertices so that its colour stays crisp; the border positions are shared exactly.
    std::vector<glm::vec2> outer = outline;
    for (const PrismBand& band : bands) {
        // Each inset is measured from the original outline, and each ring runs from the previous
        // inner edge to this one. Insets 0.1 then 0.3 give rings 0 to 0.1 and 0.1 to 0.3 in from
        // the edge.
        const std::vector<glm::vec2> inner = insetOutline(outline, band.inset);
        std::vector<std::uint32_t> outerRing;
        std::vector<std::uint32_t> innerRing;
        for (std::size_t index = 0; index < count; ++index) {
            outerRing.push_back(
                mesh.addVertex(atHeight(outer[index], shape.top), up, {0.0f, 0.0f}, band.surface));
            innerRing.push_back(
                mesh.addVertex(atHeight(inner[index], shape.top), up, {0.0f, 0.0f}, band.surface));
        }
        for (std::size_t index = 0; index < count; ++index) {
            const std::size_t next = (index + 1) % count;
            mesh.addQuad(outerRing[index], outerRing[next], innerRing[next], innerRing[index]);
        }
        // The inner outline becomes the next ring's outer edge. Its positions are copied exactly,
        // but the next ring gets new vertices with its own surface.
        outer = inner;
    }
    // With no bands, outer is still the full outline, and the whole top is one fan of topSurface.
    const std::uint32_t centre =
        mesh.addVertex(atHeight(centroidOf(outer), shape.top), up, {0.5f, 0.5f}, topSurface);
    std::vector<std::uint32_t> ring;
    for (const glm::vec2 point : outer) {
        ring.push_back(mesh.addVertex(atHeight(point, shape.top), up, {0.0f, 0.0f}, topSurface));
    }
    for (std::size_t index = 0; index < count; ++index) {
        mesh.addTriangle(centre, ring[index], ring[(index + 1) % count]);
    }
    return mesh;
}

std::vector<glm::vec2> circleOutline(glm::vec2 centre, float radius, int segments)
{
    std::vector<glm::vec2> outline;
    // Uses at least three points. The first is at angle 0, centre + (radius, 0), and the rest go
    // counter-clockwise.
    const int count = std::max(3, segments);
    for (int index = 0; index < count; ++index) {
        const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(index) /
                            static_cast<float>(count);
        outline.push_back(centre + radius * glm::vec2(std::cos(angle), std::sin(angle)));
    }
    return outline;
}

std::vector<glm::vec2> lensOutline(glm::vec2 from, glm::vec2 to, float width, int segments)
{
    const glm::vec2 axis = to - from;
    const glm::vec2 across = glm::normalize(glm::vec2(-axis.y, axis.x)) * (width * 0.5f);
    const int count = std::max(2, segments);
    std::vector<glm::vec2> outline;
    // One side from tip to tip, then the other back; a sine bulge keeps the oval convex.
    for (int index = 0; index < count; ++index) {
        const float t = static_cast<float>(index) / static_cast<float>(count);
        // t runs from 0 up to (count-1)/count, so this side includes the from tip and leaves out
        // the to tip. The second loop starts at the to tip and stops before from, so each tip
        // appears once. With segments 2 the points are: from, middle+across, to, middle-across.
        outline.push_back(from + axis * t + across * std::sin(std::numbers::pi_v<float> * t));
    }
    for (int index = 0; index < count; ++index) {
        const float t = 1.0f - static_cast<float>(index) / static_cast<float>(count);
        outline.push_back(from + axis * t - across * std::sin(std::numbers::pi_v<float> * t));
    }
    return outline;
}

} // namespace brimmoch::meshes
