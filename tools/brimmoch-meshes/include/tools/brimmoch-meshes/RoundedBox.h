#pragma once

// Boxes with rounded edges and corners: a grid on each face whose points are pulled onto a
// sphere of the rounding radius around the inner box, so that edges are quarter cylinders,
// corners are sphere octants and neighbouring faces share their border points exactly.

#include "tools/brimmoch-meshes/Mesh.h"

#include <functional>
#include <glm/vec3.hpp>

namespace brimmoch::meshes {

// The flat middle of one face, for a builder that replaces its plain grid (dice pips). The
// builder must put points on the border of the flat region where `flatPoint` puts them, so
// that it joins the rounded frame without cracks.
struct BoxFaceFrame {
    int faceIndex = 0;      // 0 +X, 1 -X, 2 +Y, 3 -Y, 4 +Z, 5 -Z
    glm::vec3 normal{0.0f}; // outward
    glm::vec3 uAxis{0.0f};  // u x v = normal
    glm::vec3 vAxis{0.0f};
    glm::vec3 centre{0.0f}; // middle of the face
    float halfU = 0.0f;     // half size of the flat region along u and v
    float halfV = 0.0f;
    int segmentsU = 1; // grid segments of the flat region
    int segmentsV = 1;
    std::function<glm::vec3(int, int)> flatPoint; // grid point (0..segmentsU, 0..segmentsV)
};

struct RoundedBoxShape {
    glm::vec3 halfExtents{0.5f};
    float radius = 0.0f;        // at most the smallest half extent
    int arcSegments = 4;        // segments of each quarter-round edge
    glm::ivec3 flatSegments{1}; // grid segments along the flat part of x, y and z
};

// A closed box centred on the origin.
Mesh roundedBox(const RoundedBoxShape& shape, const Surface& surface,
                const std::function<bool(Mesh&, const BoxFaceFrame&)>& flatRegionBuilder = {});

// The same box between two corners, for parts placed directly in a model.
Mesh roundedBoxBetween(glm::vec3 minimum, glm::vec3 maximum, float radius, const Surface& surface,
                       int arcSegments = 3);

} // namespace brimmoch::meshes
