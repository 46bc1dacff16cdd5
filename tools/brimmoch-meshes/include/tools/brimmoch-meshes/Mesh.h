#pragma once

// A triangle mesh under construction: vertices with position, normal, texture coordinates,
// colour and packed material, and an index list of triangles wound counter-clockwise when
// seen from outside the solid.

#include "tools/brimmoch-meshes/Surface.h"

#include <cstdint>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <vector>

namespace brimmoch::meshes {

struct MeshVertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec2 uv{0.0f};
    glm::vec3 color{0.8f};
    float packedMaterial = 0.0f;
};

struct Bounds {
    glm::vec3 minimum{0.0f};
    glm::vec3 maximum{0.0f};

    glm::vec3 extent() const { return maximum - minimum; }
    glm::vec3 centre() const { return (minimum + maximum) * 0.5f; }
};

class Mesh {
public:
    std::uint32_t addVertex(glm::vec3 position, glm::vec3 normal, glm::vec2 uv,
                            const Surface& surface);

    // Adds the triangle wound so that it faces the way its vertex normals point; a triangle
    // with no area is left out, so that collapsed rows at an axis or a tip add nothing.
    void addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // a, b, c and d go round the quad; it is split along a-c.
    void addQuad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);

    void append(const Mesh& other);
    // Moves, turns and scales the mesh; normals follow the inverse transpose, and a mirroring
    // matrix reverses the winding so that triangles keep facing outwards.
    void transform(const glm::mat4& matrix);

    const std::vector<MeshVertex>& vertices() const { return m_vertices; }
    const std::vector<std::uint32_t>& indices() const { return m_indices; }
    std::size_t triangleCount() const { return m_indices.size() / 3; }
    bool empty() const { return m_indices.empty(); }
    Bounds bounds() const;

private:
    std::vector<MeshVertex> m_vertices;
    std::vector<std::uint32_t> m_indices;
};

// Convenience for placing a part: the mesh transformed by translate x rotate-about-Y x scale.
Mesh placed(Mesh mesh, glm::vec3 translation, float yaw = 0.0f, glm::vec3 scale = glm::vec3(1.0f));

} // namespace brimmoch::meshes
