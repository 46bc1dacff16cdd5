#pragma once

// What a vertex is made of: its linear base colour and the material the meshlet mesh format
// packs into one float per vertex (roughness and metallic in sixteen steps each, and whether
// the surface glows).

#include <glm/vec3.hpp>

namespace brimmoch::meshes {

struct Surface {
    glm::vec3 color{0.8f};
    float roughness = 0.5f;
    float metallic = 0.0f;
    bool emissive = false;
};

// The packed material of a version-2 vertex (roughness and metallic rounded to fifteenths,
// emissive above 255), as the float the file stores.
float packMaterial(const Surface& surface);

} // namespace brimmoch::meshes
