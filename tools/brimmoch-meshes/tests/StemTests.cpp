// The twelve stems: each is a sound closed mesh the writer accepts, and each fits the place
// and scale at which the table draws it.

#include "MeshInspection.h"

#include "tools/brimmoch-meshes/BrimmochStems.h"
#include "tools/brimmoch-meshes/MeshFileExport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <string>

using namespace brimmoch::meshes;

namespace brimmoch::meshes {

void PrintTo(const StemModel& model, std::ostream* stream)
{
    *stream << model.stem;
}

} // namespace brimmoch::meshes
using mesh_test::groundNormalized;
using mesh_test::surfaceHeightAt;

namespace {

const Mesh& stemMesh(std::string_view stem)
{
    static const std::map<std::string, Mesh, std::less<>> meshes = [] {
        std::map<std::string, Mesh, std::less<>> built;
        for (const StemModel& model : brimmochStemModels()) {
            built.emplace(std::string(model.stem), model.build());
        }
        return built;
    }();
    return meshes.find(stem)->second;
}

// A stem as the table draws it: stood on the ground by the vault (unless it is a die), then
// scaled per axis and lifted to its height.
Mesh drawn(std::string_view stem, glm::vec3 scale, float height = 0.0f)
{
    Mesh mesh = stemMesh(stem);
    if (!stem.starts_with("Die_PrecisionIvory") && !stem.starts_with("Die_TetraPyramid")) {
        mesh = groundNormalized(std::move(mesh));
    }
    return placed(std::move(mesh), {0.0f, height, 0.0f}, 0.0f, scale);
}

float emissiveHeight(const Mesh& mesh, float& spread)
{
    float lowest = 1e9f;
    float highest = -1e9f;
    spread = 0.0f;
    for (const MeshVertex& vertex : mesh.vertices()) {
        if (vertex.packedMaterial > 255.5f) {
            lowest = std::min(lowest, vertex.position.y);
            highest = std::max(highest, vertex.position.y);
            spread = std::max(spread, glm::length(glm::vec2(vertex.position.x, vertex.position.z)));
        }
    }
    return (lowest + highest) * 0.5f;
}

class Stem : public ::testing::TestWithParam<StemModel> {};

} // namespace

TEST_P(Stem, IsAClosedOutwardMeshTheWriterAccepts)
{
    const Mesh& mesh = stemMesh(GetParam().stem);
    ASSERT_FALSE(mesh.empty());
    const mesh_test::ClosureReport report = mesh_test::closure(mesh);
    EXPECT_EQ(report.unmatchedEdges, 0u);
    EXPECT_EQ(report.collapsedTriangles, 0u);
    EXPECT_EQ(mesh_test::badVertices(mesh), 0u);
    EXPECT_EQ(mesh_test::trianglesFacingAgainstNormals(mesh), 0u);
    EXPECT_GT(mesh_test::signedVolume(mesh), 0.0);

    const TwmsLayout layout = meshletLayout(mesh);
    EXPECT_EQ(layout.vertices.size(), mesh.vertices().size());
    EXPECT_EQ(layout.triangleBlob.size(), mesh.indices().size());
}

INSTANTIATE_TEST_SUITE_P(Brimmoch, Stem, ::testing::ValuesIn(brimmochStemModels()),
                         [](const auto& info) { return std::string(info.param.stem); });

TEST(StemPlacement, CabinetCarriesPointsCheckersBarAndCube)
{
    const Mesh cabinet = drawn("Board_BackgammonCabinet_V1", glm::vec3(1.0f));
    // Every point's inlay lies flat on the field at 0.47, corners included.
    for (int column = 0; column < 12; ++column) {
        const float x = column < 6 ? -6.55f + 1.04f * column : 1.35f + 1.04f * (column - 6);
        for (const float side : {-1.0f, 1.0f}) {
            for (const glm::vec2 offset : {glm::vec2(0.0f, 2.945f), glm::vec2(-0.49f, 4.69f),
                                           glm::vec2(0.49f, 4.69f), glm::vec2(0.0f, 1.2f)}) {
                const auto height = surfaceHeightAt(cabinet, x + offset.x, side * offset.y);
                ASSERT_TRUE(height.has_value());
                EXPECT_NEAR(*height, 0.47f, 1e-4f) << "column " << column;
            }
        }
    }
    // The dice tray's floor at 0.48 lies on the field beside the bar.
    EXPECT_NEAR(*surfaceHeightAt(cabinet, -2.0f, 0.0f), 0.47f, 1e-4f);
    // The bar carries barred checkers at 0.62 from z = 1.2 outwards.
    for (const float z : {1.2f, 3.4f, -1.2f, -3.4f}) {
        EXPECT_NEAR(*surfaceHeightAt(cabinet, 0.0f, z), 0.62f, 1e-3f);
    }
    // The doubling cube at (0, 0.62, -4.6), 1.14 across, rests on bar and rim with nothing
    // rising into it.
    EXPECT_NEAR(*surfaceHeightAt(cabinet, 0.0f, -4.6f), 0.62f, 1e-3f);
    for (float x = -0.57f; x <= 0.57f; x += 0.095f) {
        for (float z = -5.17f; z <= -4.03f; z += 0.095f) {
            const auto height = surfaceHeightAt(cabinet, x, z);
            ASSERT_TRUE(height.has_value());
            EXPECT_LE(*height, 0.621f) << x << ", " << z;
        }
    }
    const Bounds bounds = cabinet.bounds();
    EXPECT_LT(bounds.maximum.x, 8.0f);
    EXPECT_LT(bounds.maximum.z, 5.6f);
    EXPECT_NEAR(bounds.minimum.y, 0.0f, 1e-6f);
}

TEST(StemPlacement, KalahBaseCarriesPitsAndStores)
{
    // The same cabinet drawn at (1.06, 0.65, 0.62); pits and stores stand on it at 0.3.
    const Mesh base = drawn("Board_BackgammonCabinet_V1", {1.06f, 0.65f, 0.62f});
    for (int pit = 0; pit < 6; ++pit) {
        const float x = -4.5f + 1.8f * static_cast<float>(pit);
        for (const float z : {1.45f, -1.45f}) {
            EXPECT_NEAR(*surfaceHeightAt(base, x, z), 0.3f, 0.01f);
        }
    }
    const Mesh store = drawn("Board_MancalaRosewood_V1", {1.05f, 1.2f, 2.2f});
    const Bounds storeBounds = store.bounds();
    for (const float x : {6.5f, -6.5f}) {
        for (const glm::vec2 corner : {glm::vec2(storeBounds.minimum.x, storeBounds.minimum.z),
                                       glm::vec2(storeBounds.maximum.x, storeBounds.maximum.z)}) {
            EXPECT_NEAR(*surfaceHeightAt(base, x + corner.x, corner.y), 0.3f, 0.01f);
        }
    }
}

TEST(StemPlacement, PitsHoldTheirGemsAndKeepApart)
{
    const Mesh pit = drawn("Board_MancalaRosewood_V1", glm::vec3(0.88f), 0.3f);
    const Mesh store = drawn("Board_MancalaRosewood_V1", {1.05f, 1.2f, 2.2f}, 0.3f);
    // Gems stand at 0.36 out to the widest spiral (0.48 in a pit, 0.65 by 1.17 in a store).
    for (const float radius : {0.0f, 0.24f, 0.48f}) {
        EXPECT_NEAR(*surfaceHeightAt(pit, radius, 0.0f), 0.36f, 0.01f) << radius;
    }
    for (const glm::vec2 point :
         {glm::vec2(0.0f), glm::vec2(0.65f, 0.0f), glm::vec2(0.0f, 1.17f)}) {
        EXPECT_NEAR(*surfaceHeightAt(store, point.x, point.y), 0.36f, 0.02f);
    }
    // Pits stand 1.8 apart; stores 2 from the last pit.
    EXPECT_LT(pit.bounds().extent().x, 1.8f);
    EXPECT_LT(store.bounds().extent().x * 0.5f, 6.5f - 4.5f - pit.bounds().extent().x * 0.5f);
}

TEST(StemPlacement, PiecesFitTheirPointsSquaresAndStacks)
{
    const Mesh checker = drawn("Piece_FlutedChecker_V1", glm::vec3(0.88f));
    // Five side by side 0.82 apart along a point, stacked 0.22 high.
    EXPECT_LT(checker.bounds().extent().x, 0.82f);
    EXPECT_GT(checker.bounds().extent().x, 0.75f);
    EXPECT_NEAR(checker.bounds().extent().y, 0.22f, 1e-3f);

    const Mesh point = drawn("Board_InlaidPoint_V1", {0.88f, 1.0f, 0.92f});
    EXPECT_LT(point.bounds().extent().x, 1.04f);
    // From 0.55 inside the table edge at 4.75 towards the centre, clear of the middle line.
    EXPECT_NEAR(2.945f + point.bounds().extent().z * 0.5f, 4.7f, 0.01f);
    EXPECT_GT(2.945f - point.bounds().extent().z * 0.5f, 0.9f);
    EXPECT_NEAR(point.bounds().extent().y, 0.01f, 1e-6f);

    const Mesh square = drawn("Board_BabylonianUr_V1", glm::vec3(1.04f));
    EXPECT_LT(square.bounds().extent().x, 2.02f);
    EXPECT_GT(square.bounds().extent().x, 1.9f);
    EXPECT_NEAR(*surfaceHeightAt(square, 0.5f, 0.1f), 0.58f, 1e-3f);
    // Ur pieces stand at 0.59 on the square.
    EXPECT_LT(square.bounds().maximum.y, 0.59f);
    const Mesh token = drawn("Piece_FlutedChecker_V1", glm::vec3(0.92f));
    EXPECT_LT(token.bounds().extent().x, square.bounds().extent().x);

    const Mesh rosette = drawn("Tile_SacredRosette_V1", glm::vec3(1.05f), 0.58f);
    EXPECT_LT(rosette.bounds().maximum.y, 0.59f);
    EXPECT_LT(rosette.bounds().extent().x, square.bounds().extent().x);

    const Mesh gem = drawn("Piece_RiverJadeGem_V1", glm::vec3(0.82f));
    // Heaped 0.16 per layer, spiralled about 0.25 apart.
    EXPECT_LE(gem.bounds().extent().y, 0.16f);
    EXPECT_GT(gem.bounds().extent().y, 0.13f);
    EXPECT_LT(gem.bounds().extent().x, 0.34f);
}

TEST(StemPlacement, DiceMatchTheTrayPhysics)
{
    // Both dice touch the floor like the physics' ball of radius 0.48 when lying square.
    const Mesh ivory = drawn("Die_PrecisionIvory_V1", glm::vec3(0.95f));
    EXPECT_NEAR(ivory.bounds().minimum.y, -0.475f, 1e-4f);
    EXPECT_NEAR(ivory.bounds().maximum.y, 0.475f, 1e-4f);
    EXPECT_NEAR(ivory.bounds().centre().x, 0.0f, 1e-5f);
    EXPECT_NEAR(ivory.bounds().centre().z, 0.0f, 1e-5f);

    const Mesh tetra = drawn("Die_TetraPyramid_V1", glm::vec3(0.95f));
    // At rest as thrown first (identity), it stands on its bottom face.
    EXPECT_NEAR(tetra.bounds().minimum.y, -0.47f, 0.005f);
    EXPECT_NEAR(tetra.bounds().maximum.y, 0.76f, 0.005f);

    const Mesh cube = drawn("Die_DoublingCube_V1", glm::vec3(0.95f));
    EXPECT_LT(cube.bounds().extent().x, 1.2f);
}

TEST(StemPlacement, LampsLightFromTheirFlame)
{
    // Drawn at 0.95 from 0.02, with the point light at height 2.22 over the lamp.
    const Mesh lamp = drawn("Prop_BrassOilLamp_V1", glm::vec3(0.95f), 0.02f);
    float spread = 0.0f;
    EXPECT_NEAR(emissiveHeight(lamp, spread), 2.22f, 0.05f);
    EXPECT_LT(spread, 0.1f);
    EXPECT_LT(lamp.bounds().extent().x, 1.4f);

    // The goblet at x = 9.8 stays clear of the cabinet and of the lamps at z = 6.8.
    const Mesh goblet = drawn("Prop_CarvedGoblet_V1", glm::vec3(1.05f), 0.02f);
    EXPECT_GT(9.8f - goblet.bounds().extent().x * 0.5f, 8.2f);
    EXPECT_LT(goblet.bounds().extent().z * 0.5f, 6.8f - lamp.bounds().extent().z * 0.5f);
    EXPECT_GT(goblet.bounds().extent().y, 1.3f);
}
