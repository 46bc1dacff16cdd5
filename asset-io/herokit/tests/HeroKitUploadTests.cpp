// Loading a hero file onto the GPU: the buffers hold the vertex records exactly as the file
// has them and the indices the decoder produced, and a file that does not decode loads nothing.

#include "asset-io/herokit/TeskBlenderHeroKitCatalogV1040.h"

#include "GPUTestFixture.h"
#include "HeroTestFiles.h"

#include "engine/render/vault/TwmsPackedMaterial.h"

#include <cstring>

using herokit::testing::Emission;
using herokit::testing::ScratchFolder;
using herokit::testing::solidBox;

using HeroKitUpload = GPUTestFixture;

// The box has 24 vertices, 12 triangles and 36 indices; each vertex record takes 48 bytes, the
// twelve float values compared below.
TEST_F(HeroKitUpload, BuffersHoldTheFileVerticesAndTheIndices)
{
    const ScratchFolder scratch;
    const HeroAssetLocations locations{{}, scratch.path()};
    const std::string_view name = TeskBlenderHeroKitCatalogV1040::canonicalFilenames[0];
    TwmsLayout box = solidBox({1.0f, 0.5f, 2.0f}, {0.2f, 0.4f, 0.6f}, Emission::emissive);
    // Codes the engine's own material packing would not give back as they stand: bits above
    // the two fifteenths, and a fraction the shader rounds.
    box.vertices[1].packedMaterial = 600.0f;
    box.vertices[2].packedMaterial = 17.25f;
    box.vertices[3].packedMaterial = -3.0f;
    // Stored in GoldenVaultPack under the resource root, so loading has to go through the catalog
    // lookup.
    scratch.write(box, name, "GoldenVaultPack");

    const auto loaded = TeskBlenderHeroKitCatalogV1040::loadTWMSv2(name, *m_device, locations);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->audit.filename, name);
    EXPECT_EQ(loaded->audit.vertexCount, 24);
    EXPECT_EQ(loaded->audit.triangleCount, 12);
    // The box spans heights 0 to 0.5, which the audit reports as grounded.
    EXPECT_EQ(loaded->audit.minY, 0.0f);
    EXPECT_EQ(loaded->audit.maxY, 0.5f);
    EXPECT_TRUE(loaded->audit.groundedOK);
    EXPECT_EQ(loaded->indexCount, 36);
    ASSERT_EQ(loaded->vertexBuffer->length(), 24u * 48u);
    ASSERT_EQ(loaded->indexBuffer->length(), 36u * 4u);

    std::vector<TeskHeroVertexV1040> vertices(24);
    // The raw buffer bytes are copied into records so each field can be compared exactly with what
    // was authored, packed material included.
    std::memcpy(vertices.data(), loaded->vertexBuffer->contents().data(), 24 * 48);
    for (std::size_t index = 0; index < vertices.size(); ++index) {
        const TwmsVertex& authored = box.vertices[index];
        const TeskHeroVertexV1040& vertex = vertices[index];
        EXPECT_EQ(glm::vec3(vertex.px, vertex.py, vertex.pz), authored.position);
        EXPECT_EQ(glm::vec3(vertex.nx, vertex.ny, vertex.nz), authored.normal);
        EXPECT_EQ(glm::vec3(vertex.r, vertex.g, vertex.b), authored.color);
        EXPECT_EQ(vertex.u, authored.uv.x);
        EXPECT_EQ(vertex.v, authored.uv.y);
        EXPECT_EQ(vertex.packedMat, authored.packedMaterial) << "vertex " << index;
    }
    std::vector<std::uint32_t> indices(36);
    std::memcpy(indices.data(), loaded->indexBuffer->contents().data(), 36 * 4);
    // First and last index: each is its meshlet's vertex offset plus the triangle blob's local
    // index.
    EXPECT_EQ(indices[0], box.meshlets[0].vertexOffset + box.triangleBlob[0]);
    EXPECT_EQ(indices[35], box.meshlets.back().vertexOffset + box.triangleBlob.back());
}

// A file one byte short fails to decode and an absent file is not found; both give an empty
// result.
TEST_F(HeroKitUpload, MissingOrDamagedFilesLoadNothing)
{
    const ScratchFolder scratch;
    const HeroAssetLocations locations{{}, scratch.path()};
    const std::filesystem::path file = scratch.write(
        solidBox({1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, Emission::lit), "Hero_Damaged.twmesh");
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);

    EXPECT_FALSE(
        TeskBlenderHeroKitCatalogV1040::loadTWMSv2("Hero_Damaged.twmesh", *m_device, locations));
    EXPECT_FALSE(
        TeskBlenderHeroKitCatalogV1040::loadTWMSv2("Hero_Absent.twmesh", *m_device, locations));
}
