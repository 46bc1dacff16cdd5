#pragma once

// The geometry the renderer bakes once at creation: the terrain grid around the table, whose
// colours come from the realm's table tints at that moment, and the water quad.

#include "engine/scene/VollaryEnvironmentPalette.h"
#include "engine/scene/VollaryGPUVertex.h"

#include <cstdint>
#include <vector>

struct BakedMesh {
    std::vector<VollaryGPUVertex> vertices;
    std::vector<std::uint32_t> indices;
};

namespace BakedGeometry {

inline constexpr std::uint32_t terrainGridSide = 57;
inline constexpr std::uint32_t terrainVertexCount = terrainGridSide * terrainGridSide; // 3,249
inline constexpr std::uint32_t terrainIndexCount = 56 * 56 * 6;                        // 18,816
inline constexpr float terrainHalfExtent = 44;
// The lowest and the highest the terrain reaches: its grid covers the square of half side
// terrainHalfExtent around the origin at heights between these.
inline constexpr float terrainFloor = -0.95f;
inline constexpr float terrainCeiling = 0.25f;

// The terrain height at (x, z): flat on the table disc (radius 17.5), sloping down outside it
// with a gentle undulation, never below terrainFloor nor above terrainCeiling.
float terrainHeight(float x, float z);

BakedMesh bakeTerrainGrid(const VollaryEnvironmentPalette& palette);
BakedMesh makeWaterQuad();

} // namespace BakedGeometry
