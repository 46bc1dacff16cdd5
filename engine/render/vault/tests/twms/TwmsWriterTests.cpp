/*
 * Checks the writer: the byte layout of each version and round trips through the reader. It also
 * checks how makeLayout splits triangles into meshlets whose triangles span at most 256 vertices.
 * Each triangle is stored as bytes relative to its meshlet's vertex offset. Finally it checks the
 * inputs that makeLayout and encode refuse, and writing to disk.
 */
#include "TwmsTestFiles.h"

#include "engine/render/vault/TwmsPackedMaterial.h"
#include "engine/render/vault/TwmsReader.h"

#include "platform/core/AtomicFileWriter.h"

#include "TemporaryFolder.h"

#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <unistd.h>

using namespace twms_test;

namespace {

// Reads four bytes little-endian, matching setUInt32.
std::uint32_t uint32At(const Bytes& bytes, std::uint64_t offset)
{
    std::uint32_t value = 0;
    for (std::uint64_t index = 0; index < 4; ++index) {
        value |= std::uint32_t{bytes.at(offset + index)} << (8 * index);
    }
    return value;
}

float floatAt(const Bytes& bytes, std::uint64_t offset)
{
    return std::bit_cast<float>(uint32At(bytes, offset));
}

// A ribbon of triangles over vertexCount vertices in a row, each triangle joining neighbours.
std::vector<TwmsTriangle> ribbon(std::uint32_t vertexCount)
{
    std::vector<TwmsTriangle> triangles;
    // For n vertices this gives n - 2 triangles, swapping the first two vertices of every odd one.
    for (std::uint32_t first = 0; first + 2 < vertexCount; ++first) {
        triangles.push_back(first % 2 == 0 ? TwmsTriangle{first, first + 1, first + 2}
                                           : TwmsTriangle{first + 1, first, first + 2});
    }
    return triangles;
}

std::vector<TwmsVertex> row(std::uint32_t vertexCount)
{
    std::vector<TwmsVertex> vertices;
    for (std::uint32_t index = 0; index < vertexCount; ++index) {
        // Materials vary with the index, and every seventh vertex, starting at 0, is emissive.
        TwmsVertex vertex = vertexAt({0.5f * index, index % 3, -0.25f * index},
                                     packTwmsMaterial({.roughness = (index % 16) / 15.0f,
                                                       .metallic = (index % 5) / 15.0f,
                                                       .emissive = index % 7 == 0 ? 1.0f : 0.0f}));
        vertex.normal = {0, 0, 1};
        vertex.uv = {index / 100.0f, 1 - index / 100.0f};
        vertex.color = {index / 1000.0f, 0.5f, 1};
        vertices.push_back(vertex);
    }
    return vertices;
}

} // namespace

TEST(TwmsWriter, LaysOutHeaderMeshletsVerticesAndBlob)
{
    TwmsLayout layout;
    layout.version = TwmsVersion::version2;
    layout.meshlets = {{.vertexOffset = 7, .triangleOffset = 3, .triangleCount = 9}};
    TwmsVertex vertex = vertexAt({1, 2, 3}, 501);
    vertex.normal = {4, 5, 6};
    vertex.uv = {7, 8};
    vertex.color = {9, 10, 11};
    layout.vertices = {vertex, vertex};
    layout.triangleBlob = {1, 2, 3, 4};

    const Bytes bytes = TwmsWriter::encode(layout);
    // The size is a 20-byte header, one 32-byte meshlet record, two 48-byte version-2 vertices and
    // the 4-byte blob.
    ASSERT_EQ(bytes.size(), 20u + 32 + 2 * 48 + 4);
    EXPECT_EQ(std::memcmp(bytes.data(), "TWMS", 4), 0);
    EXPECT_EQ(uint32At(bytes, versionOffset), 2u);
    EXPECT_EQ(uint32At(bytes, meshletCountOffset), 1u);
    EXPECT_EQ(uint32At(bytes, vertexCountOffset), 2u);
    EXPECT_EQ(uint32At(bytes, triangleBlobBytesOffset), 4u);
    // Record layout: vertex offset, a zero word, triangle offset and triangle count, then 16 zero
    // bytes.
    EXPECT_EQ(uint32At(bytes, 20), 7u);
    EXPECT_EQ(uint32At(bytes, 24), 0u);
    EXPECT_EQ(uint32At(bytes, 28), 3u);
    EXPECT_EQ(uint32At(bytes, 32), 9u);
    for (std::uint64_t offset = 36; offset < 52; ++offset) {
        EXPECT_EQ(bytes[offset], 0) << offset;
    }
    for (std::uint64_t field = 0; field < 12; ++field) {
        // The second vertex starts at 52 + 48. Its twelve floats are position, normal, uv, colour
        // and the packed material 501.
        EXPECT_EQ(floatAt(bytes, 52 + 48 + 4 * field), field == 11 ? 501.0f : field + 1.0f);
    }
    EXPECT_EQ((Bytes(bytes.end() - 4, bytes.end())), (Bytes{1, 2, 3, 4}));

    layout.version = TwmsVersion::version1;
    const Bytes version1 = TwmsWriter::encode(layout);
    ASSERT_EQ(version1.size(), 20u + 32 + 2 * 32 + 4);
    EXPECT_EQ(uint32At(version1, versionOffset), 1u);
    // Version-1 vertices are 32 bytes, and float 7 of the second one is uv's second component, 8.
    EXPECT_EQ(floatAt(version1, 52 + 32 + 28), 8.0f);
}

TEST(TwmsWriter, MeshesReadBackAsTheirTrianglesAndVertices)
{
    for (const TwmsVersion version : {TwmsVersion::version1, TwmsVersion::version2}) {
        // The same vertices and triangles go through both versions. Version 1 carries no colour or
        // material, so only position, normal and uv are compared for it.
        const std::vector<TwmsVertex> vertices = row(1000);
        const std::vector<TwmsTriangle> triangles = ribbon(1000);
        const TwmsLayout layout = TwmsWriter::makeLayout(version, vertices, triangles);
        // 998 triangles over 1000 vertices do not fit one 256-vertex window.
        EXPECT_GE(layout.meshlets.size(), 4u);

        const auto mesh =
            TwmsReader::decode(TwmsWriter::encode(layout), TwmsPlacement::authoredOrigin);
        ASSERT_TRUE(mesh.has_value());
        EXPECT_EQ(mesh->meshletCount, static_cast<std::int64_t>(layout.meshlets.size()));
        std::vector<std::uint32_t> expected;
        for (const TwmsTriangle& triangle : triangles) {
            expected.insert(expected.end(), triangle.begin(), triangle.end());
        }
        // Splitting into meshlets must not reorder or change any triangle.
        EXPECT_EQ(mesh->indices, expected);
        ASSERT_EQ(mesh->vertices.size(), vertices.size());
        for (std::size_t index = 0; index < vertices.size(); ++index) {
            const TwmsVertex& written = vertices[index];
            const VollaryGPUVertex& read = mesh->vertices[index];
            EXPECT_EQ(read.posAndPad, glm::vec4(written.position, 1));
            EXPECT_EQ(read.normAndPad, glm::vec4(written.normal, 0));
            EXPECT_EQ(glm::vec2(read.uvRoughMetal), written.uv);
            if (version == TwmsVersion::version2) {
                const auto material = unpackTwmsMaterial(written.packedMaterial);
                ASSERT_TRUE(material.has_value());
                // The reference is built from the unpacked material through the same vertex
                // constructor, so equality also covers colour, material and emission.
                const VollaryGPUVertex reference(written.position, written.normal, written.uv,
                                                 written.color, material->roughness,
                                                 material->metallic, material->emissive);
                EXPECT_EQ(read, reference) << index;
            }
        }
    }
}

TEST(TwmsWriter, StartsANewMeshletOnlyWhenTheWindowOf256VerticesIsExceeded)
{
    const std::vector<TwmsVertex> vertices = row(600);
    // {0,1,255} and {10,200,100} fit the window starting at vertex 0. {1,2,256} would span 257
    // vertices, so a second meshlet starts at its lowest index, 1, and stores 0,1,255. {3,250,200}
    // then fits that meshlet as 2,249,199.
    const TwmsTriangle triangles[] = {{0, 1, 255}, {10, 200, 100}, {1, 2, 256}, {3, 250, 200}};
    const TwmsLayout layout = TwmsWriter::makeLayout(TwmsVersion::version2, vertices, triangles);
    ASSERT_EQ(layout.meshlets.size(), 2u);
    EXPECT_EQ(layout.meshlets[0].vertexOffset, 0u);
    EXPECT_EQ(layout.meshlets[0].triangleOffset, 0u);
    EXPECT_EQ(layout.meshlets[0].triangleCount, 2u);
    EXPECT_EQ(layout.meshlets[1].vertexOffset, 1u);
    // The triangle offset counts bytes: two three-byte triangles come before the second meshlet.
    EXPECT_EQ(layout.meshlets[1].triangleOffset, 6u);
    EXPECT_EQ(layout.meshlets[1].triangleCount, 2u);
    EXPECT_EQ(layout.triangleBlob, (Bytes{0, 1, 255, 10, 200, 100, 0, 1, 255, 2, 249, 199}));
}

TEST(TwmsWriter, RefusesMeshesTheFormatCannotHold)
{
    const std::vector<TwmsVertex> vertices = row(300);
    // These are refused: no vertices, no triangles, an index equal to the vertex count, and a
    // triangle spanning 257 vertices, which no meshlet window holds.
    const TwmsTriangle fine[] = {{0, 1, 2}};
    const TwmsTriangle outside[] = {{0, 1, 300}};
    const TwmsTriangle tooWide[] = {{0, 1, 256}};
    EXPECT_THROW(TwmsWriter::makeLayout(TwmsVersion::version2, {}, fine), std::invalid_argument);
    EXPECT_THROW(TwmsWriter::makeLayout(TwmsVersion::version2, vertices, {}),
                 std::invalid_argument);
    EXPECT_THROW(TwmsWriter::makeLayout(TwmsVersion::version2, vertices, outside),
                 std::invalid_argument);
    EXPECT_THROW(TwmsWriter::makeLayout(TwmsVersion::version2, vertices, tooWide),
                 std::invalid_argument);

    const TwmsLayout layout = TwmsWriter::makeLayout(TwmsVersion::version2, vertices, fine);
    // encode checks the layout on its own: an unknown version or any empty part throws.
    const auto refuses = [](TwmsLayout spoilt) {
        EXPECT_THROW(TwmsWriter::encode(spoilt), std::invalid_argument);
    };
    TwmsLayout spoilt = layout;
    spoilt.version = static_cast<TwmsVersion>(3);
    refuses(spoilt);
    spoilt = layout;
    spoilt.meshlets.clear();
    refuses(spoilt);
    spoilt = layout;
    spoilt.vertices.clear();
    refuses(spoilt);
    spoilt = layout;
    spoilt.triangleBlob.clear();
    refuses(spoilt);
}

TEST(TwmsWriter, WritesFilesAtomically)
{
    const TemporaryFolder temporary;
    const std::filesystem::path& folder = temporary.path();
    const TwmsLayout layout = boxLayout(TwmsVersion::version2, {0, 0, 0}, {1, 1, 1});

    TwmsWriter::write(folder / "Box.twmesh", layout);
    const std::vector<std::uint8_t> written = platform::readFile(folder / "Box.twmesh");
    EXPECT_EQ(written, TwmsWriter::encode(layout));
    // Unlike the writeFile helper, write creates no folders, so a missing parent throws.
    EXPECT_THROW(TwmsWriter::write(folder / "missing" / "Box.twmesh", layout),
                 std::filesystem::filesystem_error);
    // Nothing but the finished file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}
