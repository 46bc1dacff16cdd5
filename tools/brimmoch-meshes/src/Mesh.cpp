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

glm::vec3 unitOrUp(glm::vec3 vector)
{
    const float length = glm::length(vector);
    return length > 1e-12f ? vector / length : glm::vec3(0.0f, 1.0f, 0.0f);
}

} // namespace

std::uint32_t Mesh::addVertex(glm::vec3 position, glm::vec3 normal, glm::vec2 uv,
                              const Surface& surface)
{
    vertices_.push_back(
        MeshVertex{position, unitOrUp(normal), uv, surface.color, packMaterial(surface)});
    return static_cast<std::uint32_t>(vertices_.size() - 1);
}

void Mesh::addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    const glm::vec3 pa = vertices_[a].position;
    const glm::vec3 pb = vertices_[b].position;
    const glm::vec3 pc = vertices_[c].position;
    const glm::vec3 facing = glm::cross(pb - pa, pc - pa);
    if (glm::dot(facing, facing) <= collapsedTriangleArea) {
        return;
    }
    const glm::vec3 normalSum = vertices_[a].normal + vertices_[b].normal + vertices_[c].normal;
    if (glm::dot(facing, normalSum) < 0.0f) {
        std::swap(b, c);
    }
    indices_.insert(indices_.end(), {a, b, c});
}

void Mesh::addQuad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    addTriangle(a, b, c);
    addTriangle(a, c, d);
}

void Mesh::append(const Mesh& other)
{
    const auto offset = static_cast<std::uint32_t>(vertices_.size());
    vertices_.insert(vertices_.end(), other.vertices_.begin(), other.vertices_.end());
    indices_.reserve(indices_.size() + other.indices_.size());
    for (const std::uint32_t index : other.indices_) {
        indices_.push_back(index + offset);
    }
}

void Mesh::transform(const glm::mat4& matrix)
{
    const glm::mat3 linear(matrix);
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(linear));
    for (MeshVertex& vertex : vertices_) {
        vertex.position = glm::vec3(matrix * glm::vec4(vertex.position, 1.0f));
        vertex.normal = unitOrUp(normalMatrix * vertex.normal);
    }
    if (glm::determinant(linear) < 0.0f) {
        for (std::size_t triangle = 0; triangle + 2 < indices_.size(); triangle += 3) {
            std::swap(indices_[triangle + 1], indices_[triangle + 2]);
        }
    }
}

Bounds Mesh::bounds() const
{
    if (vertices_.empty()) {
        return {};
    }
    Bounds result{glm::vec3(std::numeric_limits<float>::max()),
                  glm::vec3(std::numeric_limits<float>::lowest())};
    for (const MeshVertex& vertex : vertices_) {
        result.minimum = glm::min(result.minimum, vertex.position);
        result.maximum = glm::max(result.maximum, vertex.position);
    }
    return result;
}

Mesh placed(Mesh mesh, glm::vec3 translation, float yaw, glm::vec3 scale)
{
    glm::mat4 matrix = glm::translate(glm::mat4(1.0f), translation);
    matrix = glm::rotate(matrix, yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    matrix = glm::scale(matrix, scale);
    mesh.transform(matrix);
    return mesh;
}

} // namespace brimmoch::meshes
