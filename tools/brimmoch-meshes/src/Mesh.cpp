/*
 * Builds indexed triangle meshes. Vertices are appended with a normalised normal and a packed
 * material, and triangles refer to them by index. addTriangle drops collapsed triangles and winds
 * each kept one to agree with its vertex normals. transform and append keep that winding and every
 * index valid. placed folds translation, yaw and scale into a single transform call.
 */
#include "tools/brimmoch-meshes/Mesh.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>
#include <limits>

namespace brimmoch::meshes {

namespace {

// Below this squared cross product a triangle counts as collapsed.
constexpr float collapsedTriangleArea = 1e-14f;

// Returns the unit vector, or +Y when the length is at most 1e-12, so a zero normal never divides
// by zero.
glm::vec3 unitOrUp(glm::vec3 vector)
{
    const float length = glm::length(vector);
    return length > 1e-12f ? vector / length : glm::vec3(0.0f, 1.0f, 0.0f);
}

} // namespace

std::uint32_t Mesh::addVertex(glm::vec3 position, glm::vec3 normal, glm::vec2 uv,
                              const Surface& surface)
{
    m_vertices.push_back(
        MeshVertex{position, unitOrUp(normal), uv, surface.color, packMaterial(surface)});
    // The returned index is the vertex's slot in m_vertices, which addTriangle and addQuad expect.
    return static_cast<std::uint32_t>(m_vertices.size() - 1);
}

void Mesh::addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    const glm::vec3 pa = m_vertices[a].position;
    const glm::vec3 pb = m_vertices[b].position;
    const glm::vec3 pc = m_vertices[c].position;
    // The cross product's length is twice the triangle's area, and its direction is the face
    // normal for the order a, b, c.
    const glm::vec3 facing = glm::cross(pb - pa, pc - pa);
    if (glm::dot(facing, facing) <= collapsedTriangleArea) {
        return;
    }
    const glm::vec3 normalSum = m_vertices[a].normal + m_vertices[b].normal + m_vertices[c].normal;
    // If that face normal points away from the summed vertex normals, swapping b and c reverses
    // the winding. Example: all normals are +Y and facing is (0,-1,0), so the triangle is stored
    // as a, c, b.
    if (glm::dot(facing, normalSum) < 0.0f) {
        std::swap(b, c);
    }
    m_indices.insert(m_indices.end(), {a, b, c});
}

void Mesh::addQuad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    // Splits the quad along the diagonal a to c. Each half is checked and wound on its own, so a
    // degenerate half is dropped without losing the other.
    addTriangle(a, b, c);
    addTriangle(a, c, d);
}

void Mesh::append(const Mesh& other)
{
    // The other mesh's indices are shifted past the existing vertices. With 10 vertices already
    // present, its index 0 becomes 10.
    const auto offset = static_cast<std::uint32_t>(m_vertices.size());
    m_vertices.insert(m_vertices.end(), other.m_vertices.begin(), other.m_vertices.end());
    m_indices.reserve(m_indices.size() + other.m_indices.size());
    for (const std::uint32_t index : other.m_indices) {
        m_indices.push_back(index + offset);
    }
}

void Mesh::transform(const glm::mat4& matrix)
{
    const glm::mat3 linear(matrix);
    // Normals use the inverse transpose of the upper 3x3, so they stay perpendicular to surfaces
    // under non-uniform scale. unitOrUp then renormalises them.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(linear));
    for (MeshVertex& vertex : m_vertices) {
        vertex.position = glm::vec3(matrix * glm::vec4(vertex.position, 1.0f));
        vertex.normal = unitOrUp(normalMatrix * vertex.normal);
    }
    // A negative determinant mirrors the mesh and would flip every triangle's winding. Swapping
    // the last two indices of each triangle restores it, as for a scale of (-1, 1, 1).
    if (glm::determinant(linear) < 0.0f) {
        for (std::size_t triangle = 0; triangle + 2 < m_indices.size(); triangle += 3) {
            std::swap(m_indices[triangle + 1], m_indices[triangle + 2]);
        }
    }
}

Bounds Mesh::bounds() const
{
    if (m_vertices.empty()) {
        // An empty mesh gives a default Bounds instead of the inverted max/lowest pair.
        return {};
    }
    Bounds result{glm::vec3(std::numeric_limits<float>::max()),
                  glm::vec3(std::numeric_limits<float>::lowest())};
    for (const MeshVertex& vertex : m_vertices) {
        result.minimum = glm::min(result.minimum, vertex.position);
        result.maximum = glm::max(result.maximum, vertex.position);
    }
    return result;
}

Mesh placed(Mesh mesh, glm::vec3 translation, float yaw, glm::vec3 scale)
{
    // Each glm call post-multiplies, so vertices are scaled first, then turned by yaw about +Y,
    // then translated.
    glm::mat4 matrix = glm::translate(glm::mat4(1.0f), translation);
    matrix = glm::rotate(matrix, yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    matrix = glm::scale(matrix, scale);
    mesh.transform(matrix);
    return mesh;
}

} // namespace brimmoch::meshes
