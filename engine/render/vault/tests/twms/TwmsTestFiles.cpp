/*
 * Builds the files the mesh tests use. Vertices get a fixed normal and colour, and a uv taken from
 * x and z. An eight-corner box is turned into a layout by the writer and then encoded. Header
 * fields are patched little-endian, and bytes are written to disk.
 */
#include "TwmsTestFiles.h"

#include "engine/render/vault/TwmsPackedMaterial.h"

#include <fstream>

namespace twms_test {

void setUInt32(Bytes& bytes, std::uint64_t offset, std::uint32_t value)
{
    for (std::uint64_t index = 0; index < 4; ++index) {
        // Writes little-endian, lowest byte first. at() throws when the four bytes run past the
        // end.
        bytes.at(offset + index) = static_cast<std::uint8_t>(value >> (8 * index));
    }
}

TwmsVertex vertexAt(glm::vec3 position, float packedMaterial)
{
    TwmsVertex vertex;
    vertex.position = position;
    vertex.normal = {0, 1, 0};
    vertex.uv = {position.x, position.z};
    vertex.color = {0.5f, 0.25f, 0.125f};
    vertex.packedMaterial = packedMaterial;
    return vertex;
}

TwmsLayout boxLayout(TwmsVersion version, glm::vec3 minimum, glm::vec3 maximum)
{
    std::vector<TwmsVertex> corners;
    for (std::uint32_t corner = 0; corner < 8; ++corner) {
        // Bit 0 of the corner number picks the maximum x, bit 1 the maximum y and bit 2 the
        // maximum z. For example, corner 5 is (max x, min y, max z).
        const glm::vec3 position{(corner & 1) != 0 ? maximum.x : minimum.x,
                                 (corner & 2) != 0 ? maximum.y : minimum.y,
                                 (corner & 4) != 0 ? maximum.z : minimum.z};
        // From corner 0 to corner 7, roughness rises and metallic falls in sevenths.
        TwmsVertex vertex = vertexAt(position, packTwmsMaterial({
                                                   .roughness = corner / 7.0f,
                                                   .metallic = 1 - corner / 7.0f,
                                                   .emissive = corner == 7 ? 1.0f : 0.0f,
                                               }));
        vertex.color = {static_cast<float>(corner), 0.5f, 0.25f};
        corners.push_back(vertex);
    }
    const TwmsTriangle faces[] = {
        {0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5},
    };
    return TwmsWriter::makeLayout(version, std::move(corners), faces);
}

Bytes boxFile(TwmsVersion version, glm::vec3 minimum, glm::vec3 maximum)
{
    return TwmsWriter::encode(boxLayout(version, minimum, maximum));
}

void writeFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes)
{
    // Missing parent folders are created first, and an existing file is truncated.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
}

} // namespace twms_test
