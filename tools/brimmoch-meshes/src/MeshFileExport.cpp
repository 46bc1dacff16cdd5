/*
 * Turns meshes into TWMS layouts and writes one file per stem model. meshletLayout copies each
 * vertex field for field and regroups the flat index list into triangles. It then passes both to
 * TwmsWriter as version 2. writeBrimmochVault builds every model from brimmochStemModels and names
 * each file by its stem plus the format's extension.
 */
#include "tools/brimmoch-meshes/MeshFileExport.h"

#include "tools/brimmoch-meshes/BrimmochStems.h"

#include "engine/render/vault/TwmsFormat.h"

#include <string>
#include <vector>

namespace brimmoch::meshes {

TwmsLayout meshletLayout(const Mesh& mesh)
{
    std::vector<TwmsVertex> vertices;
    vertices.reserve(mesh.vertices().size());
    for (const MeshVertex& vertex : mesh.vertices()) {
        vertices.push_back(TwmsVertex{vertex.position, vertex.normal, vertex.uv, vertex.color,
                                      vertex.packedMaterial});
    }
    std::vector<TwmsTriangle> triangles;
    triangles.reserve(mesh.triangleCount());
    const std::vector<std::uint32_t>& indices = mesh.indices();
    // Reads the indices three at a time; a trailing group of fewer than three is ignored.
    for (std::size_t index = 0; index + 2 < indices.size(); index += 3) {
        triangles.push_back({indices[index], indices[index + 1], indices[index + 2]});
    }
    return TwmsWriter::makeLayout(TwmsVersion::version2, std::move(vertices), triangles);
}

void writeBrimmochVault(const std::filesystem::path& folder)
{
    // Does nothing if the folder already exists. This overload throws if the folder cannot be
    // created.
    std::filesystem::create_directories(folder);
    for (const StemModel& model : brimmochStemModels()) {
        const std::string fileName =
            std::string(model.stem) + std::string(TwmsFormat::fileExtension);
        TwmsWriter::write(folder / fileName, meshletLayout(model.build()));
    }
}

} // namespace brimmoch::meshes
