/*
 * Checks the geometry from BakedGeometry: the terrain grid's size, index order, height profile and
 * tint blend, and the fixed water quad. Each terrain test rebakes the grid with tablePalette and
 * compares vertices against numbers taken from grid positions. Positions in the grid are found as
 * row × 57 + column.
 */
#include "BakedGeometry.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

VollaryEnvironmentPalette tablePalette()
{
    VollaryEnvironmentPalette palette;
    // The tints differ in every channel. The blend test reads the green channel, which goes from
    // 0.45 on the inner tint to 0.3 on the outer one.
    palette.tableInnerTint = {0.2f, 0.45f, 0.25f};
    palette.tableOuterTint = {0.45f, 0.3f, 0.2f};
    return palette;
}

} // namespace

TEST(BakedGeometry, TerrainGridHasItsCountsAndIndexPattern)
{
    const BakedMesh terrain = BakedGeometry::bakeTerrainGrid(tablePalette());
    // The grid has 57 × 57 = 3249 vertices and 56 × 56 quads, and two triangles per quad give 56 ×
    // 56 × 6 = 18816 indices.
    ASSERT_EQ(terrain.vertices.size(), 3249u);
    ASSERT_EQ(terrain.indices.size(), 18816u);
    // The first quad joins vertices 0 and 1 in row 0 with 57 and 58 in row 1, as triangles (0, 57,
    // 1) and (1, 57, 58).
    EXPECT_EQ(std::vector<std::uint32_t>(terrain.indices.begin(), terrain.indices.begin() + 6),
              (std::vector<std::uint32_t>{0, 57, 1, 1, 57, 58}));
    EXPECT_EQ(terrain.indices.back(), 3248u);
    // Row index i runs along z, column index j along x; both cover -44 to 44.
    EXPECT_EQ(terrain.vertices[0].posAndPad, glm::vec4(-44, -0.95f, -44, 1));
    EXPECT_EQ(terrain.vertices[56].posAndPad.x, 44);
    EXPECT_FLOAT_EQ(terrain.vertices[57].posAndPad.z, -44 + 88.0f / 56);
    // The vertex at row 3, column 2 expects uv (24/56, 36/56), which is twelve times the column
    // and row fractions 2/56 and 3/56.
    EXPECT_FLOAT_EQ(terrain.vertices[57 * 3 + 2].uvRoughMetal.x, 24.0f / 56);
    EXPECT_FLOAT_EQ(terrain.vertices[57 * 3 + 2].uvRoughMetal.y, 36.0f / 56);
    for (const VollaryGPUVertex& vertex : terrain.vertices) {
        EXPECT_EQ(vertex.normAndPad, glm::vec4(0, 1, 0, 0)) << "also on the slopes";
        EXPECT_EQ(vertex.uvRoughMetal.w, 0.05f);
        EXPECT_EQ(vertex.colorAndEm.w, 0);
    }
}

TEST(BakedGeometry, TerrainIsFlatOnTheTableAndFlooredOutside)
{
    const BakedMesh terrain = BakedGeometry::bakeTerrainGrid(tablePalette());
    for (const VollaryGPUVertex& vertex : terrain.vertices) {
        const float d = std::hypot(vertex.posAndPad.x, vertex.posAndPad.z);
        // Vertices closer than 17.5 to the centre must lie at exactly zero height.
        if (d < 17.5f) {
            EXPECT_EQ(vertex.posAndPad.y, 0);
        }
        EXPECT_GE(vertex.posAndPad.y, BakedGeometry::terrainFloor);
        EXPECT_LE(vertex.posAndPad.y, BakedGeometry::terrainCeiling);
    }
    // At (44, 0) the slope reaches about -2.09, floored to -0.95; likewise at the corner.
    EXPECT_EQ(BakedGeometry::terrainHeight(44, 0), -0.95f);
    EXPECT_EQ(BakedGeometry::terrainHeight(44, 44), -0.95f);
    // The expected value is -0.2125 + 0.25 × sin 3.2, about -0.227, which is still above the -0.95
    // floor.
    EXPECT_NEAR(BakedGeometry::terrainHeight(20, 0), -0.085f * 2.5f + 0.25f * std::sin(3.2f), 1e-6);
}

TEST(BakedGeometry, TerrainBlendsFromTheInnerToTheOuterTint)
{
    const VollaryEnvironmentPalette palette = tablePalette();
    const BakedMesh terrain = BakedGeometry::bakeTerrainGrid(palette);
    // Row 28 and column 28 sit at -44 + 28 × 88/56 = 0 on both axes, the grid's centre.
    const VollaryGPUVertex& centre = terrain.vertices[57 * 28 + 28];
    EXPECT_EQ(centre.posAndPad.x, 0);
    EXPECT_FLOAT_EQ(centre.uvRoughMetal.z, 0.22f);
    EXPECT_EQ(glm::vec3(centre.colorAndEm), palette.tableInnerTint);
    const VollaryGPUVertex& edge = terrain.vertices[57 * 28 + 56]; // (44, 0)
    EXPECT_FLOAT_EQ(edge.uvRoughMetal.z, 0.72f);
    EXPECT_EQ(glm::vec3(edge.colorAndEm), palette.tableOuterTint);
    // Linear in t between radius 15 and 18.
    for (const VollaryGPUVertex& vertex : terrain.vertices) {
        const float d = std::hypot(vertex.posAndPad.x, vertex.posAndPad.z);
        // t is 1 at radius 15 or less and 0 at 18 or more. For example, d = 16.5 gives t = 0.5 and
        // an expected green of 0.375.
        const float t = std::clamp((18 - d) / 3, 0.0f, 1.0f);
        EXPECT_NEAR(vertex.colorAndEm.g, 0.3f + 0.15f * t, 1e-6);
    }
}

TEST(BakedGeometry, WaterQuadSpansTheWorld)
{
    const BakedMesh water = BakedGeometry::makeWaterQuad();
    ASSERT_EQ(water.vertices.size(), 4u);
    // The quad is split into two triangles, (0, 2, 1) and (0, 3, 2), across the diagonal from
    // corner 0 to corner 2.
    EXPECT_EQ(water.indices, (std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2}));
    EXPECT_EQ(water.vertices[0].posAndPad, glm::vec4(-64, 0, -64, 1));
    EXPECT_EQ(water.vertices[2].posAndPad, glm::vec4(64, 0, 64, 1));
    EXPECT_EQ(water.vertices[1].uvRoughMetal, glm::vec4(1, 0, 0.06f, 0.2f));
    EXPECT_EQ(water.vertices[3].colorAndEm, glm::vec4(0.06f, 0.28f, 0.34f, 0));
}
