/*
 * Builds synthetic TWMS mesh layouts for the tests and writes them into scratch folders.
 * handMadeLayout repeats a pattern of vertex positions and packs each meshlet's local indices end
 * to end into one shared triangle blob. solidBox builds a box of 24 vertices and 12 triangles and
 * hands it to TwmsWriter::makeLayout. ScratchFolder::write creates the subfolder and writes a
 * layout there through TwmsWriter.
 */
#include "HeroTestFiles.h"

#include "engine/render/vault/TwmsPackedMaterial.h"

#include <array>
#include <string>

namespace herokit::testing {

TwmsLayout handMadeLayout(std::uint32_t vertexCount, std::vector<float> heights,
                          std::vector<MeshletSpec> meshlets)
{
    TwmsLayout layout;
    layout.version = TwmsVersion::version2;
    for (std::uint32_t index = 0; index < vertexCount; ++index) {
        TwmsVertex vertex;
        // x cycles through 0 to 6, z through 0 to 2, and y repeats `heights`; the list must not be
        // empty, since it is the divisor of the modulo.
        vertex.position = {static_cast<float>(index % 7), heights[index % heights.size()],
                           static_cast<float>(index % 3)};
        layout.vertices.push_back(vertex);
    }
    for (const MeshletSpec& meshlet : meshlets) {
        layout.meshlets.push_back({
            .vertexOffset = meshlet.vertexOffset,
            .triangleOffset = static_cast<std::uint32_t>(layout.triangleBlob.size()),
            .triangleCount = static_cast<std::uint32_t>(meshlet.localIndices.size() / 3),
        });
        layout.triangleBlob.insert(layout.triangleBlob.end(), meshlet.localIndices.begin(),
                                   meshlet.localIndices.end());
    }
    return layout;
}

TwmsLayout solidBox(glm::vec3 size, glm::vec3 color, Emission emission)
{
    // All vertices share one packed material; only the emissive flag depends on the argument.
    const float packed =
        packTwmsMaterial({.roughness = 0.5f,
                          .metallic = 0.0f,
                          .emissive = emission == Emission::emissive ? 1.0f : 0.0f});
    std::vector<TwmsVertex> vertices;
    std::vector<TwmsTriangle> triangles;
    const glm::vec3 half = size * 0.5f;
    // Each face: its normal axis and sign, and two axes spanning it.
    for (int axis = 0; axis < 3; ++axis) {
        // Three axes with two signs give six faces, each with 4 vertices and 2 triangles.
        for (const float sign : {-1.0f, 1.0f}) {
            // The two spanning axes follow cyclically, e.g. axis 0 gives y then z.
            const int first = (axis + 1) % 3;
            const int second = (axis + 2) % 3;
            glm::vec3 normal(0.0f);
            normal[axis] = sign;
            const auto base = static_cast<std::uint32_t>(vertices.size());
            for (const auto& [along, across] :
                 std::array<std::array<float, 2>, 4>{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}}) {
                glm::vec3 position(0.0f);
                position[axis] = sign * half[axis];
                position[first] = along * half[first];
                position[second] = across * half[second];
                // Lifts the box by half its height, so y runs from 0 to size.y.
                position.y += half.y;
                vertices.push_back({.position = position,
                                    .normal = normal,
                                    .uv = {0, 0},
                                    .color = color,
                                    .packedMaterial = packed});
            }
            // The two triangles fan from the face's first corner over its four corners.
            triangles.push_back({base, base + 1, base + 2});
            triangles.push_back({base, base + 2, base + 3});
        }
    }
    return TwmsWriter::makeLayout(TwmsVersion::version2, std::move(vertices), triangles);
}

std::filesystem::path ScratchFolder::write(const TwmsLayout& layout, std::string_view name,
                                           const std::filesystem::path& subfolder) const
{
    const std::filesystem::path folder = path() / subfolder;
    // create_directories succeeds when the folder already exists. With an empty subfolder, the
    // file goes into path() itself.
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / name;
    TwmsWriter::write(file, layout);
    return file;
}

} // namespace herokit::testing
