/*
 * Builds an indexed triangle mesh part by part. Every add method turns local geometry into
 * vertices through addVertex, which applies the part's placement and finish, and appends triangles
 * that refer to vertices by their position in the list. Cylinders and spheres are lathes through
 * generated profiles. Once all parts are in, standOnGround shifts the model so its lowest y is
 * zero, and layout hands the vertices and triangles to the writer as version 2.
 */
#include "HeroModel.h"

#include "engine/render/vault/TwmsPackedMaterial.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

namespace herokit::meshes {

std::uint32_t HeroModel::addVertex(const glm::mat4& placement, glm::vec3 position, glm::vec3 normal,
                                   glm::vec2 uv, const Finish& finish)
{
    // The inverse transpose keeps normals perpendicular to the surface under the non-uniform scale
    // placedAt allows, so the placement's 3×3 part must be invertible. The normal is renormalised
    // afterwards because scale changes its length.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(placement)));
    m_vertices.push_back({
        .position = glm::vec3(placement * glm::vec4(position, 1.0f)),
        .normal = glm::normalize(normalMatrix * normal),
        .uv = uv,
        .color = finish.color,
        .packedMaterial = packTwmsMaterial({.roughness = finish.roughness,
                                            .metallic = finish.metallic,
                                            .emissive = finish.emissive ? 1.0f : 0.0f}),
    });
    return static_cast<std::uint32_t>(m_vertices.size() - 1);
}

void HeroModel::addBox(const glm::mat4& placement, glm::vec3 size, const Finish& finish)
{
    const glm::vec3 half = size * 0.5f;
    constexpr std::array<glm::vec2, 4> corners = {{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
    // Three axes times two signs give six faces, each with four unshared vertices and two
    // triangles. A box therefore adds 24 vertices and 12 triangles, and every face keeps a flat
    // normal.
    for (int axis = 0; axis < 3; ++axis) {
        for (const float sign : {-1.0f, 1.0f}) {
            // The two spanning axes in an order that winds the face outwards.
            const int first = sign > 0 ? (axis + 1) % 3 : (axis + 2) % 3;
            // For the x axis, sign +1 spans y then z and sign -1 spans z then y, which reverses
            // the winding so the opposite face turns outwards too.
            const int second = sign > 0 ? (axis + 2) % 3 : (axis + 1) % 3;
            glm::vec3 normal(0.0f);
            normal[axis] = sign;
            std::array<std::uint32_t, 4> face{};
            for (std::size_t corner = 0; corner < 4; ++corner) {
                glm::vec3 position(0.0f);
                position[axis] = sign * half[axis];
                position[first] = corners[corner].x * half[first];
                position[second] = corners[corner].y * half[second];
                face[corner] =
                    addVertex(placement, position, normal, (corners[corner] + 1.0f) * 0.5f, finish);
            }
            m_triangles.push_back({face[0], face[1], face[2]});
            m_triangles.push_back({face[0], face[2], face[3]});
        }
    }
}

void HeroModel::addLathe(const glm::mat4& placement, std::span<const glm::vec2> profile,
                         int segments, const Finish& finish)
{
    // One ring of vertices per profile edge end, so that each band gets its own flat-ish normal
    // across the profile and the silhouette stays crisp at the steps.
    for (std::size_t edge = 0; edge + 1 < profile.size(); ++edge) {
        const glm::vec2 lower = profile[edge];
        const glm::vec2 upper = profile[edge + 1];
        // The edge turned a quarter clockwise points outwards: the bottom edge (0, 0) to (r, 0)
        // gives (0, -1) and a rising wall gives (1, 0). A zero-length edge from repeated points
        // falls back to (1, 0).
        const glm::vec2 along = upper - lower;
        // Outward normal of the profile edge in (radius, height).
        const glm::vec2 outward =
            glm::length(along) > 0 ? glm::normalize(glm::vec2(along.y, -along.x)) : glm::vec2(1, 0);
        const auto base = static_cast<std::uint32_t>(m_vertices.size());
        // Steps run to segments inclusive, so the seam gets two columns, with u 0 and 1. Each step
        // appends a lower then an upper vertex, and segments must be positive because it is a
        // divisor.
        for (int step = 0; step <= segments; ++step) {
            const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(step) /
                                static_cast<float>(segments);
            const glm::vec3 direction(std::cos(angle), 0.0f, -std::sin(angle));
            const glm::vec3 normal = direction * outward.x + glm::vec3(0.0f, outward.y, 0.0f);
            const float u = static_cast<float>(step) / static_cast<float>(segments);
            addVertex(placement, direction * lower.x + glm::vec3(0.0f, lower.y, 0.0f), normal,
                      {u, 0.0f}, finish);
            addVertex(placement, direction * upper.x + glm::vec3(0.0f, upper.y, 0.0f), normal,
                      {u, 1.0f}, finish);
        }
        for (int step = 0; step < segments; ++step) {
            // Vertex a is this step's lower end, a + 1 its upper end, and a + 2 and a + 3 the next
            // step's pair. With 4 segments a band has 10 vertices and 8 triangles.
            const std::uint32_t a = base + 2 * static_cast<std::uint32_t>(step);
            m_triangles.push_back({a, a + 2, a + 3});
            m_triangles.push_back({a, a + 3, a + 1});
        }
    }
}

void HeroModel::addCylinder(const glm::mat4& placement, float radius, float height, int segments,
                            const Finish& finish)
{
    const std::array<glm::vec2, 4> profile = {
        {{0.0f, 0.0f}, {radius, 0.0f}, {radius, height}, {0.0f, height}}};
    addLathe(placement, profile, segments, finish);
}

void HeroModel::addSphere(const glm::mat4& placement, float radius, int segments,
                          const Finish& finish)
{
    std::vector<glm::vec2> profile;
    // There are at least three bands: 8 segments give 4 rings and so 5 profile points from pole to
    // pole.
    const int rings = std::max(segments / 2, 3);
    for (int ring = 0; ring <= rings; ++ring) {
        const float polar =
            std::numbers::pi_v<float> * static_cast<float>(ring) / static_cast<float>(rings);
        profile.push_back({radius * std::sin(polar), -radius * std::cos(polar)});
    }
    addLathe(placement, profile, segments, finish);
}

void HeroModel::standOnGround()
{
    float lowest = std::numeric_limits<float>::max();
    for (const TwmsVertex& vertex : m_vertices) {
        lowest = std::min(lowest, vertex.position.y);
    }
    for (TwmsVertex& vertex : m_vertices) {
        vertex.position.y -= lowest;
    }
}

TwmsLayout HeroModel::layout() const
{
    return TwmsWriter::makeLayout(TwmsVersion::version2, m_vertices, m_triangles);
}

glm::mat4 placedAt(glm::vec3 position, float yaw, glm::vec3 scale)
{
    // Each glm call multiplies on the right, so a point is scaled first, then turned by yaw
    // radians about y, then moved to position.
    const glm::mat4 moved = glm::translate(glm::mat4(1.0f), position);
    return glm::scale(glm::rotate(moved, yaw, glm::vec3(0.0f, 1.0f, 0.0f)), scale);
}

glm::mat4 turned(const glm::mat4& placement, float angle, glm::vec3 axis)
{
    return glm::rotate(placement, angle, axis);
}

} // namespace herokit::meshes
