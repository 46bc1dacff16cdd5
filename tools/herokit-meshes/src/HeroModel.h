#pragma once

// A hero mesh under construction: parts added as boxes, lathed solids and spheres, each in one
// colour and packed material, placed by a matrix. Vertices of a part stay together, so every
// triangle's indices lie close and the meshlet layout stays small.

#include "engine/render/vault/TwmsWriter.h"

#include <span>
#include <vector>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace herokit::meshes {

struct Finish {
    glm::vec3 color{0.8f};
    float roughness = 0.5f;
    float metallic = 0.0f;
    bool emissive = false;
};

class HeroModel {
public:
    // A box of the given size centred on the placement's origin.
    void addBox(const glm::mat4& placement, glm::vec3 size, const Finish& finish);
    // A solid of revolution about the placement's y axis through the (radius, height) profile,
    // from bottom to top; a profile point of radius 0 closes the solid there.
    void addLathe(const glm::mat4& placement, std::span<const glm::vec2> profile, int segments,
                  const Finish& finish);
    void addCylinder(const glm::mat4& placement, float radius, float height, int segments,
                     const Finish& finish);
    void addSphere(const glm::mat4& placement, float radius, int segments, const Finish& finish);

    // Moves the model so that its lowest point stands on y = 0.
    void standOnGround();
    TwmsLayout layout() const;

private:
    std::uint32_t addVertex(const glm::mat4& placement, glm::vec3 position, glm::vec3 normal,
                            glm::vec2 uv, const Finish& finish);

    std::vector<TwmsVertex> m_vertices;
    std::vector<TwmsTriangle> m_triangles;
};

// Translation × rotation about y × scale, and a rotation about any axis for tilted parts.
glm::mat4 placedAt(glm::vec3 position, float yaw = 0.0f, glm::vec3 scale = glm::vec3(1.0f));
glm::mat4 turned(const glm::mat4& placement, float angle, glm::vec3 axis);

} // namespace herokit::meshes
