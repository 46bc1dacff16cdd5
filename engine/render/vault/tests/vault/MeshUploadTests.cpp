/*
 * Checks that VollaryMeshVault::decodeTWMS turns TWMS bytes into a mesh whose counts, bounds and
 * flags follow the decode options, and whose GPU buffers hold exactly the records
 * TwmsReader::decode yields for the same bytes and placement. The fixture reads each buffer back
 * through the queue and compares it byte for byte with those records. With a command queue both
 * buffers end in devicePrivate storage; without one they stay shared. A missing device or
 * truncated data gives no mesh.
 */
#include "VaultTestSupport.h"

#include "engine/render/vault/TwmsReader.h"
#include "engine/render/vault/VollaryMeshVault.h"

#include "platform/gpu/Buffer.h"

#include <cstring>

using namespace vault_test;
using platform::gpu::Buffer;
using platform::gpu::StorageMode;

namespace {

class MeshUpload : public VaultTest {
protected:
    // The buffer's bytes, read back through the queue whatever its storage.
    std::vector<std::byte> contentsOf(Buffer& buffer)
    {
        // On a failed read-back the expectation is recorded and an empty vector comes back, so the
        // size assertion in expectHolds then fails instead of anything reading a missing value.
        const auto bytes = m_queue->readBack(buffer, 0, buffer.length());
        EXPECT_TRUE(bytes.has_value());
        return bytes.value_or(std::vector<std::byte>{});
    }

    template <class Record> void expectHolds(Buffer& buffer, const std::vector<Record>& records)
    {
        const std::vector<std::byte> bytes = contentsOf(buffer);
        // The size is asserted first so memcmp never reads past either side; the records are
        // compared as raw bytes, so Record must have the buffer's exact layout.
        ASSERT_EQ(bytes.size(), records.size() * sizeof(Record));
        EXPECT_EQ(std::memcmp(bytes.data(), records.data(), bytes.size()), 0);
    }
};

} // namespace

TEST_F(MeshUpload, MovesBothBuffersIntoPrivateStorage)
{
    // The box spans (2,1,-1) to (4,3,1). Ground normalising centres x and z and puts the lowest y
    // at 0: x 2..4 becomes -1..1, z stays -1..1, y 1..3 becomes 0..2, giving extent (2,2,2).
    const twms_test::Bytes bytes = twms_test::boxFile(TwmsVersion::version2, {2, 1, -1}, {4, 3, 1});
    const auto expected = TwmsReader::decode(bytes, TwmsPlacement::groundNormalized);
    ASSERT_TRUE(expected.has_value());

    const auto mesh = VollaryMeshVault::decodeTWMS(bytes, "Box", m_device, m_queue,
                                                   VollaryMeshVault::MeshSource::archive,
                                                   VollaryMeshVault::Grounding::groundNormalized);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->stem(), "Box");
    EXPECT_EQ(mesh->twmsVersion(), 2u);
    EXPECT_EQ(mesh->meshletCount(), 1);
    EXPECT_EQ(mesh->vertexCount(), 8);
    // A box has 8 corners and 12 triangles of 3 indices each, hence 36.
    EXPECT_EQ(mesh->indexCount(), 36);
    EXPECT_EQ(mesh->triangleCount(), 12);
    EXPECT_EQ(mesh->minBounds(), glm::vec3(-1, 0, -1));
    EXPECT_EQ(mesh->maxBounds(), glm::vec3(1, 2, 1));
    EXPECT_EQ(mesh->extent(), glm::vec3(2, 2, 2));
    EXPECT_TRUE(mesh->loadedFromTWPak());
    EXPECT_FALSE(mesh->centeredOrigin());

    ASSERT_NE(mesh->vertexBuffer(), nullptr);
    ASSERT_NE(mesh->indexBuffer(), nullptr);
    EXPECT_EQ(mesh->vertexBuffer()->storageMode(), StorageMode::devicePrivate);
    EXPECT_EQ(mesh->indexBuffer()->storageMode(), StorageMode::devicePrivate);
    expectHolds(*mesh->vertexBuffer(), expected->vertices);
    expectHolds(*mesh->indexBuffer(), expected->indices);
}

TEST_F(MeshUpload, KeepsSharedBuffersWithoutACommandQueue)
{
    const twms_test::Bytes bytes = twms_test::boxFile(TwmsVersion::version1);
    const auto expected = TwmsReader::decode(bytes, TwmsPlacement::authoredOrigin);
    ASSERT_TRUE(expected.has_value());

    // A null queue leaves nothing to copy the buffers into private storage with, so they stay
    // shared.
    const auto mesh = VollaryMeshVault::decodeTWMS(bytes, "Box", m_device, nullptr,
                                                   VollaryMeshVault::MeshSource::looseFile,
                                                   VollaryMeshVault::Grounding::asAuthored);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->twmsVersion(), 1u);
    EXPECT_FALSE(mesh->loadedFromTWPak());
    EXPECT_TRUE(mesh->centeredOrigin());
    EXPECT_EQ(mesh->vertexBuffer()->storageMode(), StorageMode::shared);
    EXPECT_EQ(mesh->indexBuffer()->storageMode(), StorageMode::shared);
    expectHolds(*mesh->vertexBuffer(), expected->vertices);
    expectHolds(*mesh->indexBuffer(), expected->indices);
}

TEST_F(MeshUpload, GivesNoMeshForDataThatDoesNotDecodeOrWithoutADevice)
{
    twms_test::Bytes bytes = twms_test::boxFile(TwmsVersion::version2);
    EXPECT_EQ(VollaryMeshVault::decodeTWMS(bytes, "Box", nullptr, nullptr,
                                           VollaryMeshVault::MeshSource::looseFile,
                                           VollaryMeshVault::Grounding::groundNormalized),
              nullptr);
    // Cut to 19 bytes the data no longer decodes, so the result is null even with a device and a
    // queue.
    bytes.resize(19);
    EXPECT_EQ(VollaryMeshVault::decodeTWMS(bytes, "Box", m_device, m_queue,
                                           VollaryMeshVault::MeshSource::looseFile,
                                           VollaryMeshVault::Grounding::groundNormalized),
              nullptr);
}
