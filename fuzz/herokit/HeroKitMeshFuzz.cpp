// Feeds arbitrary bytes to the hero kit's mesh decoder, which copies each vertex record of a
// version-2 meshlet mesh straight from the file for the GPU. Whatever the bytes, it must read
// nothing outside them, and every mesh it gives must be one the GPU can draw and the file's
// header describes: a version-2 file whose vertex records all lie inside it, one vertex per
// announced vertex at the position the engine's own reader finds for it, whole triangles whose
// indices all lie below the vertex count, and an audit that counts these and whose height range
// holds every vertex height that is a number.

#include "asset-io/herokit/TeskBlenderHeroKitCatalogV1040.h"
#include "engine/render/vault/TwmsFormat.h"
#include "engine/render/vault/TwmsReader.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace {

constexpr std::string_view filename = "Hero_GrandPiano_V1040.twmesh";

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "herokit: %s\n", what);
        std::abort();
    }
}

std::uint32_t headerWord(std::span<const std::uint8_t> file, std::size_t index)
{
    const std::size_t at = 4 * index;
    return std::uint32_t{file[at]} | std::uint32_t{file[at + 1]} << 8 |
           std::uint32_t{file[at + 2]} << 16 | std::uint32_t{file[at + 3]} << 24;
}

// The same float, NaNs of any payload counting as one.
bool sameFloat(float first, float second)
{
    return std::bit_cast<std::uint32_t>(first) == std::bit_cast<std::uint32_t>(second) ||
           (std::isnan(first) && std::isnan(second));
}

void checkHeader(std::span<const std::uint8_t> file, const DecodedHeroMesh& mesh)
{
    check(file.size() >= TwmsFormat::headerBytes && headerWord(file, 1) == 2,
          "a file that is not of version 2 was decoded");
    const std::uint64_t meshletCount = headerWord(file, 2);
    const std::uint64_t vertexCount = headerWord(file, 3);
    check(mesh.audit.meshletCount == static_cast<std::int64_t>(meshletCount) &&
              mesh.audit.vertexCount == static_cast<std::int64_t>(vertexCount),
          "the audit's counts are not the header's");
    check(TwmsFormat::headerBytes + TwmsFormat::meshletRecordBytes * meshletCount +
                  TwmsFormat::vertexStride(2) * vertexCount <=
              file.size(),
          "vertex records were taken from beyond the file");
}

void checkDrawable(std::span<const std::uint8_t> file, const DecodedHeroMesh& mesh)
{
    const TeskHeroKitAuditV1040& audit = mesh.audit;
    check(mesh.vertices.size() == static_cast<std::uint64_t>(audit.vertexCount),
          "not one vertex per announced vertex");
    check(!mesh.indices.empty() && mesh.indices.size() % 3 == 0 &&
              audit.triangleCount == static_cast<std::int64_t>(mesh.indices.size() / 3),
          "the indices are not the audit's whole triangles");
    for (const std::uint32_t index : mesh.indices) {
        check(index < mesh.vertices.size(), "an index lies beyond the vertices");
    }
    check(audit.filename == filename &&
              audit.fileSizeBytes == static_cast<std::int64_t>(file.size()),
          "the audit names another file");
    for (const TeskHeroVertexV1040& vertex : mesh.vertices) {
        check(std::isnan(vertex.py) || (audit.minY <= vertex.py && vertex.py <= audit.maxY),
              "a vertex lies outside the audit's height range");
    }
}

// The engine's reader, at the authored origin, finds every vertex where the hero kit does.
void checkAgainstReader(std::span<const std::uint8_t> file, const DecodedHeroMesh& mesh)
{
    const auto reference = TwmsReader::decode(file, TwmsPlacement::authoredOrigin);
    check(reference.has_value() && reference->vertices.size() == mesh.vertices.size() &&
              reference->indices == mesh.indices,
          "the engine's reader decodes another mesh");
    for (std::size_t index = 0; index < mesh.vertices.size(); ++index) {
        const TeskHeroVertexV1040& vertex = mesh.vertices[index];
        const auto& position = reference->vertices[index].posAndPad;
        check(sameFloat(vertex.px, position.x) && sameFloat(vertex.py, position.y) &&
                  sameFloat(vertex.pz, position.z),
              "a vertex is not where the engine's reader finds it");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    const auto mesh = TeskBlenderHeroKitCatalogV1040::decodeTWMSv2(file, filename);
    if (!mesh) {
        return 0;
    }
    checkHeader(file, *mesh);
    checkDrawable(file, *mesh);
    checkAgainstReader(file, *mesh);
    return 0;
}
