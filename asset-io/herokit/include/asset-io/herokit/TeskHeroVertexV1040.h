#pragma once

// One vertex of a hero mesh, exactly as the version-2 meshlet mesh file stores it and as the
// showcase shaders fetch it by vertex index: twelve packed 32-bit floats.

#include <bit>
#include <type_traits>

struct TeskHeroVertexV1040 {
    float px = 0;
    float py = 0;
    float pz = 0;
    float nx = 0;
    float ny = 1;
    float nz = 0;
    float u = 0;
    float v = 0;
    float r = 1;
    float g = 1;
    float b = 1;
    // The packed material of the meshlet mesh format, a small integer carried as a float.
    float packedMat = 0;
};

static_assert(sizeof(TeskHeroVertexV1040) == 48 &&
              std::is_trivially_copyable_v<TeskHeroVertexV1040>);
// The GPU reads the records as the little-endian host lays them out.
static_assert(std::endian::native == std::endian::little);
