#pragma once

// A geometry of the small scene graph: one of the parametric primitives (box, sphere,
// cylinder, cone, pyramid, plane) or a custom geometry described by its sources, with its
// materials. Geometries are shared between nodes by reference. A flattened clone's geometry
// is a custom one that lists the geometries it merged with their transforms.

#include "TallowickCreatorStudio/ThermalBudget/SceneMaterial.h"

#include <cstddef>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <memory>
#include <variant>
#include <vector>

enum class SceneGeometrySemantic { vertex, normal, color, texcoord };

struct SceneGeometrySource {
    SceneGeometrySemantic semantic = SceneGeometrySemantic::vertex;
    std::int64_t vectorCount = 0;
};

class SceneGeometry;

// A geometry merged into a flattened clone, placed by its transform in the clone's space; its
// materials sit in the clone's geometry from firstMaterialIndex on.
struct SceneGeometryPart {
    std::shared_ptr<const SceneGeometry> geometry;
    glm::mat4 transform{1.0f};
    std::size_t firstMaterialIndex = 0;
};

class SceneGeometry {
public:
    // Sizes in metres; segment counts as the primitives are tessellated.
    struct Box {
        float width = 1.0f;
        float height = 1.0f;
        float length = 1.0f;
        float chamferRadius = 0.0f;
        int chamferSegmentCount = 5;
    };
    struct Sphere {
        float radius = 0.5f;
        int segmentCount = 48;
    };
    struct Cylinder {
        float radius = 0.5f;
        float height = 1.0f;
        int radialSegmentCount = 48;
    };
    struct Cone {
        float topRadius = 0.0f;
        float bottomRadius = 0.5f;
        float height = 1.0f;
        int radialSegmentCount = 48;
    };
    struct Pyramid {
        float width = 1.0f;
        float height = 1.0f;
        float length = 1.0f;
    };
    struct Plane {
        float width = 1.0f;
        float height = 1.0f;
    };
    struct Custom {};
    using Shape = std::variant<Custom, Box, Sphere, Cylinder, Cone, Pyramid, Plane>;

    explicit SceneGeometry(Shape shape = Custom{}, std::vector<SceneMaterial> materials = {});

    Shape shape;
    std::vector<SceneGeometrySource> sources;
    std::vector<SceneMaterial> materials;
    // Only in a flattened clone's geometry.
    std::vector<SceneGeometryPart> parts;

    // The first source of vertex positions, if there is one.
    const SceneGeometrySource* firstVertexSource() const;
};
