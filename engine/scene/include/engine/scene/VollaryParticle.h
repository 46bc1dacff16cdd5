#pragma once

// A free particle: where it is, how it moves, its colour and how long it has lived.

#include <glm/vec3.hpp>

struct VollaryParticle {
    glm::vec3 position{0, 0, 0};
    glm::vec3 velocity{0, 0, 0};
    glm::vec3 color{0, 0, 0};
    float age = 0;
    float lifetime = 0;

    friend bool operator==(const VollaryParticle&, const VollaryParticle&) = default;
};
