// Feeds arbitrary bytes to the meshlet mesh reader, grounded and at the authored origin.
// Whatever the bytes, the reader must answer without reading outside them, and every mesh it
// gives must be drawable: whole triangles whose indices all lie below its vertex count, one
// vertex record per announced vertex, within the index cap, and, when grounded, standing on
// Y = 0 unless its lowest point is not finite. The seeds in corpus/ are meshes of
// the authoring tool, cut to their first triangles, and two squares of the writer.

#include "engine/render/vault/TwmsReader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void checkDrawable(const TwmsDecodedMesh& mesh, TwmsPlacement placement)
{
    const bool grounded = placement == TwmsPlacement::groundNormalized;
    if (mesh.centeredOrigin == grounded ||
        (grounded && std::isfinite(mesh.minBounds.y) && mesh.minBounds.y != 0)) {
        std::abort();
    }
    const bool wellFormed = !mesh.indices.empty() && mesh.indices.size() % 3 == 0 &&
                            mesh.indices.size() <= TwmsReader::maximumIndexCount &&
                            mesh.vertexCount > 0 &&
                            mesh.vertices.size() == static_cast<std::uint64_t>(mesh.vertexCount);
    if (!wellFormed) {
        std::abort();
    }
    for (const std::uint32_t index : mesh.indices) {
        if (index >= mesh.vertices.size()) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    for (const TwmsPlacement placement :
         {TwmsPlacement::groundNormalized, TwmsPlacement::authoredOrigin}) {
        if (const auto mesh = TwmsReader::decode(bytes, placement)) {
            checkDrawable(*mesh, placement);
        }
    }
    return 0;
}
