/*
 * Holds a geometry's shape and materials, and finds the first vertex-position source by scanning
 * the sources in order, or null when there is none.
 */
#include "TallowickCreatorStudio/ThermalBudget/SceneGeometry.h"

#include <utility>

SceneGeometry::SceneGeometry(Shape shape, std::vector<SceneMaterial> materials)
    : shape(std::move(shape))
    , materials(std::move(materials))
{
}

const SceneGeometrySource* SceneGeometry::firstVertexSource() const
{
    for (const SceneGeometrySource& source : sources) {
        if (source.semantic == SceneGeometrySemantic::vertex) {
            return &source;
        }
    }
    return nullptr;
}
