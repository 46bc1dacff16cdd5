/*
 * Builds the renderer's two static meshes from vertex records that are stored exactly as given.
 * The terrain is a 57 × 57 grid: terrainHeight sets each vertex's height, and the palette's table
 * tints are blended by distance from the origin to set its colour and roughness. The water is a
 * flat 128-unit square at height 0. Both meshes use 32-bit indices and two triangles per quad.
 */
#include "BakedGeometry.h"

#include <algorithm>
#include <cmath>

namespace BakedGeometry {

namespace {

constexpr float tableRadius = 17.5f;

VollaryGPUVertex rawVertex(glm::vec4 position, glm::vec4 normal, glm::vec4 uvRoughMetal,
                           glm::vec4 colorAndEmissive)
{
    // The baked records are stored as given: the vertex constructor's clamping is for meshes.
    VollaryGPUVertex vertex;
    vertex.posAndPad = position;
    vertex.normAndPad = normal;
    vertex.uvRoughMetal = uvRoughMetal;
    vertex.colorAndEm = colorAndEmissive;
    return vertex;
}

} // namespace

float terrainHeight(float x, float z)
{
    // Inside radius 17.5 the height is exactly 0. At (30, 0) the slope gives −1.0625 and the
    // undulation about −0.249, so max returns the floor, −0.95.
    const float d = std::sqrt(x * x + z * z);
    if (d < tableRadius) {
        return 0;
    }
    return std::max(-0.085f * (d - tableRadius) + 0.25f * std::sin(0.16f * x) * std::cos(0.16f * z),
                    terrainFloor);
}

BakedMesh bakeTerrainGrid(const VollaryEnvironmentPalette& palette)
{
    BakedMesh mesh;
    mesh.vertices.reserve(terrainVertexCount);
    const float last = static_cast<float>(terrainGridSide - 1);
    for (std::uint32_t i = 0; i < terrainGridSide; ++i) {
        for (std::uint32_t j = 0; j < terrainGridSide; ++j) {
            // Column j maps to x from −44 (j = 0) to 44 (j = 56), with j = 28 at 0, so vertices
            // are 88/56 ≈ 1.57 apart; row i does the same for z.
            const float x = (2 * static_cast<float>(j) / last - 1) * terrainHalfExtent;
            const float z = (2 * static_cast<float>(i) / last - 1) * terrainHalfExtent;
            const float d = std::sqrt(x * x + z * z);
            // 1 on the inner table (radius 15), 0 from radius 18 outwards.
            const float t = std::clamp((18 - d) / 3, 0.0f, 1.0f);
            const glm::vec3 color =
                palette.tableOuterTint + (palette.tableInnerTint - palette.tableOuterTint) * t;
            // Every normal points straight up, even on the slope. The UVs repeat 12 times across
            // the grid. Roughness runs from 0.22 on the table (t = 1) to 0.72 outside (t = 0), so
            // the 0.04 bound is never reached.
            mesh.vertices.push_back(
                rawVertex({x, terrainHeight(x, z), z, 1}, {0, 1, 0, 0},
                          {12 * static_cast<float>(j) / last, 12 * static_cast<float>(i) / last,
                           std::clamp(0.72f - 0.5f * t, 0.04f, 1.0f), 0.05f},
                          {color, 0}));
        }
    }
    mesh.indices.reserve(terrainIndexCount);
    for (std::uint32_t r = 0; r + 1 < terrainGridSide; ++r) {
        for (std::uint32_t k = 0; k + 1 < terrainGridSide; ++k) {
            // a is the quad's corner at row r, column k. For r = k = 0 the triangles are (0, 57,
            // 1) and (1, 57, 58). The 56 × 56 quads give the 18,816 indices reserved above.
            const std::uint32_t a = terrainGridSide * r + k;
            mesh.indices.insert(mesh.indices.end(), {a, a + terrainGridSide, a + 1, a + 1,
                                                     a + terrainGridSide, a + terrainGridSide + 1});
        }
    }
    return mesh;
}

BakedMesh makeWaterQuad()
{
    constexpr glm::vec4 normal{0, 1, 0, 0};
    constexpr glm::vec4 color{0.06f, 0.28f, 0.34f, 0};
    BakedMesh mesh;
    // The corners lie at ±64 on y = 0 with UVs 0 to 1 and the same colour, roughness 0.06 and
    // metal 0.2.
    mesh.vertices = {
        rawVertex({-64, 0, -64, 1}, normal, {0, 0, 0.06f, 0.2f}, color),
        rawVertex({64, 0, -64, 1}, normal, {1, 0, 0.06f, 0.2f}, color),
        rawVertex({64, 0, 64, 1}, normal, {1, 1, 0.06f, 0.2f}, color),
        rawVertex({-64, 0, 64, 1}, normal, {0, 1, 0.06f, 0.2f}, color),
    };
    // The two triangles share the diagonal from corner 0 to corner 2.
    mesh.indices = {0, 2, 1, 0, 3, 2};
    return mesh;
}

} // namespace BakedGeometry
