// Feeds arbitrary bytes to the meshlet mesh reader, grounded and at the authored origin.
// Whatever the bytes, the reader must answer without reading outside them, and every mesh it
// gives must be drawable: whole triangles whose indices all lie below its vertex count, one
// vertex record per announced vertex, within the index cap. An empty corpus folder first
// receives a few meshes made by the writer.

#include "engine/render/vault/TwmsPackedMaterial.h"
#include "engine/render/vault/TwmsReader.h"
#include "engine/render/vault/TwmsWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

void checkDrawable(const TwmsDecodedMesh& mesh)
{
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

// A square of two triangles, and a ribbon long enough for several meshlets.
void writeSeeds(const std::filesystem::path& corpus)
{
    std::vector<TwmsVertex> square;
    for (const glm::vec3 corner :
         {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(1, 1, 0)}) {
        TwmsVertex vertex;
        vertex.position = corner;
        vertex.packedMaterial = packTwmsMaterial({.roughness = 0.4f, .metallic = 0.8f});
        square.push_back(vertex);
    }
    const TwmsTriangle squareTriangles[] = {{0, 1, 2}, {2, 1, 3}};
    TwmsWriter::write(corpus / "seed-square-version1.twmesh",
                      TwmsWriter::makeLayout(TwmsVersion::version1, square, squareTriangles));
    TwmsWriter::write(corpus / "seed-square-version2.twmesh",
                      TwmsWriter::makeLayout(TwmsVersion::version2, square, squareTriangles));

    std::vector<TwmsVertex> row(300);
    std::vector<TwmsTriangle> ribbon;
    for (std::uint32_t index = 0; index < row.size(); ++index) {
        row[index].position = {static_cast<float>(index), static_cast<float>(index % 2), 0};
        if (index + 2 < row.size()) {
            ribbon.push_back({index, index + 1, index + 2});
        }
    }
    TwmsWriter::write(corpus / "seed-ribbon-version2.twmesh",
                      TwmsWriter::makeLayout(TwmsVersion::version2, row, ribbon));
}

} // namespace

// The first argument that is no option is the corpus folder libFuzzer adds its inputs to.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int index = 1; index < *argc; ++index) {
        const std::string_view argument = (*argv)[index];
        if (argument.starts_with('-')) {
            continue;
        }
        std::error_code error;
        if (std::filesystem::is_directory(argument, error) &&
            std::filesystem::is_empty(argument, error)) {
            try {
                writeSeeds(argument);
            } catch (const std::exception&) {
                // Without seeds the run merely starts from scratch.
            }
        }
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    for (const TwmsPlacement placement :
         {TwmsPlacement::groundNormalized, TwmsPlacement::authoredOrigin}) {
        if (const auto mesh = TwmsReader::decode(bytes, placement)) {
            checkDrawable(*mesh);
        }
    }
    return 0;
}
