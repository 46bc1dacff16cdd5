// What the build leaves in the application's vault folder: the twelve mesh files, which the
// mesh file reader and the mesh vault read back as the meshes that were modelled.

#include "GPUTestFixture.h"

#include "tools/brimmoch-meshes/BrimmochStems.h"

#include "engine/render/vault/TwmsPackedMaterial.h"
#include "engine/render/vault/TwmsReader.h"
#include "engine/render/vault/VollaryMeshVault.h"

#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"
#include "platform/core/AtomicFileWriter.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace brimmoch::meshes;

namespace brimmoch::meshes {

// Lets googletest print a stem model by its stem name in failure messages.
void PrintTo(const StemModel& model, std::ostream* stream)
{
    *stream << model.stem;
}

} // namespace brimmoch::meshes

namespace {

// Both the folder and the stem list come from build definitions, so the tests read the files the
// build actually wrote.
const std::filesystem::path vaultFolder = BRIMMOCH_VAULT_FOLDER;
// These stems are read with their authored origin; every other stem is read ground-normalized.
const std::set<std::string> centredStems{"Die_PrecisionIvory_V1", "Die_TetraPyramid_V1"};

// Splits the comma-separated stem list that the build defines into names, in order.
std::vector<std::string> stemsTheBuildWrites()
{
    std::vector<std::string> stems;
    std::stringstream list(BRIMMOCH_MESH_STEMS);
    for (std::string stem; std::getline(list, stem, ',');) {
        stems.push_back(stem);
    }
    return stems;
}

std::filesystem::path meshFile(std::string_view stem)
{
    // Each stem maps to one file named stem.twmesh in the vault folder.
    return vaultFolder / (std::string(stem) + ".twmesh");
}

class GeneratedStem : public ::testing::TestWithParam<StemModel> {};

} // namespace

TEST(GeneratedVault, TheBuildWritesEveryStemOfTheModels)
{
    std::vector<std::string> modelled;
    for (const StemModel& model : brimmochStemModels()) {
        modelled.emplace_back(model.stem);
    }
    // The comparison is on ordered vectors, so the build must write the stems in the same order as
    // brimmochStemModels lists them.
    EXPECT_EQ(stemsTheBuildWrites(), modelled);
    for (const std::string& stem : modelled) {
        EXPECT_TRUE(std::filesystem::is_regular_file(meshFile(stem))) << stem;
    }
}

TEST_P(GeneratedStem, ReadsBackAsTheModelledMesh)
{
    const std::string stem(GetParam().stem);
    const std::vector<std::uint8_t> bytes = platform::readFile(meshFile(stem));
    const bool centred = centredStems.contains(stem);
    // The placement must match the one the vault uses for this stem, or the position check below
    // shifts by the wrong amount.
    const auto decoded = TwmsReader::decode(bytes, centred ? TwmsPlacement::authoredOrigin
                                                           : TwmsPlacement::groundNormalized);
    ASSERT_TRUE(decoded.has_value()) << stem;

    // Rebuilds the model in-process so the file can be compared vertex for vertex and index for
    // index.
    const Mesh model = GetParam().build();
    EXPECT_EQ(decoded->twmsVersion, 2u);
    ASSERT_EQ(decoded->vertices.size(), model.vertices().size());
    EXPECT_EQ(decoded->indices, model.indices());

    // Positions as modelled, moved by the vault's placement; colours and materials as packed.
    const Bounds bounds = model.bounds();
    // Ground-normalized placement centres the bounds in x and z and puts the minimum y at 0.
    // Bounds from (-1,0.2,-3) to (3,1,1) give a shift of (-1,-0.2,1).
    const glm::vec3 shift =
        centred ? glm::vec3(0.0f)
                : glm::vec3(-bounds.centre().x, -bounds.minimum.y, -bounds.centre().z);
    for (std::size_t index = 0; index < model.vertices().size(); ++index) {
        const MeshVertex& authored = model.vertices()[index];
        const VollaryGPUVertex& read = decoded->vertices[index];
        ASSERT_NEAR(glm::distance(glm::vec3(read.posAndPad), authored.position + shift), 0.0f,
                    1e-5f);
        // Normals and colours must survive exactly; only positions get a tolerance, because the
        // shift adds rounding.
        ASSERT_EQ(glm::vec3(read.normAndPad), authored.normal);
        ASSERT_EQ(glm::vec3(read.colorAndEm), authored.color);
        // The metallic value and glow flag written in the file must match what the authored packed
        // material unpacks to.
        const auto material = unpackTwmsMaterial(authored.packedMaterial);
        ASSERT_TRUE(material.has_value());
        ASSERT_EQ(read.uvRoughMetal.w, material->metallic);
        ASSERT_EQ(read.colorAndEm.w, material->emissive);
    }
    if (centred) {
        EXPECT_EQ(decoded->minBounds, bounds.minimum);
        EXPECT_EQ(decoded->maxBounds, bounds.maximum);
    } else {
        // After ground normalization the bounds start at height 0 and are symmetric about the
        // origin in x and z.
        EXPECT_EQ(decoded->minBounds.y, 0.0f);
        EXPECT_NEAR(decoded->minBounds.x + decoded->maxBounds.x, 0.0f, 1e-5f);
        EXPECT_NEAR(decoded->minBounds.z + decoded->maxBounds.z, 0.0f, 1e-5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Brimmoch, GeneratedStem, ::testing::ValuesIn(brimmochStemModels()),
                         [](const auto& info) { return std::string(info.param.stem); });

TEST(GeneratedVault, SurfacesKeepTheirMaterials)
{
    // The lamp's flame glows; brass is metal; the leather field is neither.
    const auto lamp = TwmsReader::decode(platform::readFile(meshFile("Prop_BrassOilLamp_V1")),
                                         TwmsPlacement::groundNormalized);
    ASSERT_TRUE(lamp.has_value());
    // A vertex counts as glowing when its emissive channel is 1, and as metal when it is fully
    // metallic but not glowing.
    const auto glowing = std::ranges::count_if(
        lamp->vertices, [](const VollaryGPUVertex& vertex) { return vertex.colorAndEm.w == 1.0f; });
    const auto metal = std::ranges::count_if(lamp->vertices, [](const VollaryGPUVertex& vertex) {
        return vertex.uvRoughMetal.w == 1.0f && vertex.colorAndEm.w == 0.0f;
    });
    EXPECT_GT(glowing, 0);
    // The lamp's brass must outnumber its flame's vertices.
    EXPECT_GT(metal, glowing);

    const auto cabinet =
        TwmsReader::decode(platform::readFile(meshFile("Board_BackgammonCabinet_V1")),
                           TwmsPlacement::groundNormalized);
    ASSERT_TRUE(cabinet.has_value());
    // Any vertex on the field's top at 0.47 is leather or its gilt line: matte, not glowing.
    for (const VollaryGPUVertex& vertex : cabinet->vertices) {
        // Selects upward-facing vertices at the field's top height within a box around the field,
        // leaving out the middle strip where |x| is at most 0.5.
        if (std::abs(vertex.posAndPad.y - 0.47f) < 1e-5f && vertex.normAndPad.y > 0.99f &&
            std::abs(vertex.posAndPad.x) > 0.5f && std::abs(vertex.posAndPad.x) < 7.1f &&
            std::abs(vertex.posAndPad.z) < 4.7f) {
            // Roughness is in z and must stay above 0.4 for leather and gilt.
            EXPECT_GT(vertex.uvRoughMetal.z, 0.4f);
            EXPECT_EQ(vertex.colorAndEm.w, 0.0f);
        }
    }
}

namespace {

// A copy of the build's vault folder, so that the vault's archive rebuild does not write into
// the build tree.
class GeneratedVaultOnDevice : public GPUTestFixture {
protected:
    // The start-up cache of the test's vault, not the user's.
    TemporaryFolder m_cacheHome;
    TemporaryFolder m_vaultFolder;
    // Declared after m_cacheHome so that folder exists before the variable is pointed at its path.
    ScopedEnvironment m_cacheHomeVariable{"XDG_CACHE_HOME", m_cacheHome.path().c_str()};

    void SetUp() override
    {
        GPUTestFixture::SetUp();
        // When the fixture skips the test, no files are copied.
        if (IsSkipped()) {
            return;
        }
        // The vault gets its own temporary copy of every stem's file, so its archive rebuild
        // writes there.
        m_folder = m_vaultFolder.path();
        for (const StemModel& model : brimmochStemModels()) {
            std::filesystem::copy_file(meshFile(model.stem),
                                       m_folder / (std::string(model.stem) + ".twmesh"));
        }
    }
    // Filled by SetUp; empty when the test was skipped.
    std::filesystem::path m_folder;
};

} // namespace

TEST_F(GeneratedVaultOnDevice, TheMeshVaultLoadsAllTwelveFromItsArchive)
{
    VollaryVaultSpec spec;
    // The process id keeps concurrent test runs from sharing a vault subfolder.
    spec.vaultSubfolderName = "BrimmochVault-" + std::to_string(::getpid());
    spec.pakFilename = "brimmoch_tarvel_vault.twpak";
    // The test expects this path to become the vault directory, the folder holding the copied
    // files.
    spec.fallbackAbsoluteVaultPath = m_folder.string();
    for (const StemModel& model : brimmochStemModels()) {
        spec.bespokeStems.emplace_back(model.stem);
    }
    // Same centred set as the decoding test, so extents are compared under matching placements.
    spec.centeredOriginStems = centredStems;

    const VollaryMeshVault vault(m_device, spec);
    EXPECT_EQ(vault.vaultDirectory(), m_folder);
    ASSERT_TRUE(vault.twpakStreamReceipt().has_value());
    // All twelve files must go into the archive and come back out of it.
    EXPECT_EQ(vault.twpakStreamReceipt()->entryCount, 12);
    EXPECT_EQ(vault.twpakExtractedCount(), 12);
    ASSERT_EQ(vault.meshes().size(), 12u);
    for (const StemModel& model : brimmochStemModels()) {
        const auto mesh = vault.mesh(model.stem);
        ASSERT_NE(mesh, nullptr) << model.stem;
        const Mesh modelled = model.build();
        EXPECT_TRUE(mesh->loadedFromTWPak());
        EXPECT_EQ(mesh->centeredOrigin(), centredStems.contains(std::string(model.stem)));
        EXPECT_EQ(mesh->vertexCount(), static_cast<std::int64_t>(modelled.vertices().size()));
        EXPECT_EQ(mesh->indexCount(), static_cast<std::int64_t>(modelled.indices().size()));
        const glm::vec3 extent = modelled.bounds().extent();
        // Extent does not depend on placement, so it is compared for centred and ground-normalized
        // stems alike.
        EXPECT_NEAR(glm::distance(mesh->extent(), extent), 0.0f, 1e-4f) << model.stem;
    }
}
