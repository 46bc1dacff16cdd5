// The mesh vault built from the game's own vault spec, reading the meshes the mesh tool writes
// into the build tree's vault folder.

#include "GPUTestFixture.h"

#include "app/BrimmochTarvelWorld.h"

#include "engine/render/vault/VollaryMeshVault.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Empty when the build has no mesh tool.
const std::filesystem::path meshToolFolder = BRIMMOCH_MESH_FOLDER;

class VaultLoading : public GPUTestFixture {};

} // namespace

TEST_F(VaultLoading, LoadsEveryStemOfTheSpecFromTheBuiltVaultFolder)
{
    if (meshToolFolder.empty()) {
        GTEST_SKIP() << "This build has no mesh tool, so no vault folder is written.";
    }
    const VollaryVaultSpec& spec = BrimmochTarvelWorld::vaultSpec();
    for (const std::string& stem : spec.bespokeStems) {
        ASSERT_TRUE(std::filesystem::is_regular_file(meshToolFolder / (stem + ".twmesh")))
            << stem << " was not written into " << meshToolFolder;
    }

    const VollaryMeshVault vault(m_device, spec);
    EXPECT_TRUE(std::filesystem::equivalent(vault.vaultDirectory(), meshToolFolder))
        << vault.vaultDirectory();
    EXPECT_EQ(vault.meshes().size(), spec.bespokeStems.size());
    // Every loose file is there, so the archive holds each of them (packed by this start or
    // kept from an earlier one) and each mesh was read from it.
    EXPECT_TRUE(std::filesystem::is_regular_file(vault.vaultDirectory() / spec.pakFilename));
    EXPECT_EQ(vault.twpakExtractedCount(), std::int64_t(spec.bespokeStems.size()));
    for (const std::string& stem : spec.bespokeStems) {
        const auto mesh = vault.mesh(stem);
        ASSERT_NE(mesh, nullptr) << stem;
        EXPECT_EQ(mesh->twmsVersion(), 2u) << stem;
        EXPECT_GT(mesh->triangleCount(), 0) << stem;
        EXPECT_TRUE(mesh->loadedFromTWPak()) << stem;
        // The dice keep their centre at the origin; everything else stands on the table.
        const bool centred = spec.centeredOriginStems.contains(stem);
        EXPECT_EQ(mesh->centeredOrigin(), centred) << stem;
        if (!centred) {
            EXPECT_EQ(mesh->minBounds().y, 0.0f) << stem;
        }
    }
}
