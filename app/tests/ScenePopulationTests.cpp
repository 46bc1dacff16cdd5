/*
 * Checks that building a scene from a World puts every rendered instance in its expected place
 * with its expected per-instance values. The instances cover the lamps and goblet shared by all
 * games, the backgammon cabinet, points, checkers, dice and cube, the Royal Ur squares, rosettes
 * and pieces, and the Kalah pits, stores and gems. Each test builds a World for a mode and calls
 * populatedScene, then picks instances out by mesh stem with instancesOf. Placements are compared
 * entry by entry against VollarySceneBuilder::trs, while the other per-instance vectors are
 * compared exactly. Several tests first edit the world through Access, so the scene reflects
 * whatever state the world holds when it is populated.
 */
#include "WorldTestSupport.h"

#include <cmath>
#include <map>
#include <numbers>
#include <string>

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// In glm's column-major matrix, column 3 holds the translation, so its first three components are
// the instance's position.
glm::vec3 translationOf(const VollaryInstanceGPU& instance)
{
    return glm::vec3(instance.modelMatrix[3]);
}

// The instance stands at `position`, turned by `yaw` and scaled by `scale`.
void expectPlacement(const VollaryInstanceGPU& instance, glm::vec3 position, float yaw,
                     glm::vec3 scale, const std::string& what)
{
    // The expected matrix comes from the builder's own trs, so this checks the position, yaw and
    // scale that were fed in rather than the matrix formula; the 1e-5 tolerance absorbs rounding
    // from the sine and cosine of yaw.
    const glm::mat4 expected = VollarySceneBuilder::trs(position, yaw, scale);
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(instance.modelMatrix[column][row], expected[column][row], 1e-5f)
                << what << ", column " << column << ", row " << row;
        }
    }
}

// A stem with no batch has no key here, so comparing against a literal map also proves that no
// unexpected batch was drawn.
std::map<std::string, std::size_t> batchSizes(const VollarySceneBuilder& scene)
{
    std::map<std::string, std::size_t> sizes;
    for (const auto& [stem, instances] : scene.batchesByStem) {
        sizes[stem] = instances.size();
    }
    return sizes;
}

} // namespace

TEST(ScenePopulation, LampsLightTheTableInEveryGame)
{
    // The lamps, their lights and the goblet must come out identical whichever game is on the
    // table.
    for (const std::int64_t mode : {backgammonMode, royalUrMode, kalahMode}) {
        World world(mode, 1);
        const VollarySceneBuilder scene = populatedScene(world);

        const std::vector<VollaryInstanceGPU> lamps = instancesOf(scene, "Prop_BrassOilLamp_V1");
        ASSERT_EQ(lamps.size(), 4u);
        ASSERT_EQ(scene.pointLights.size(), 4u);
        const std::array<glm::vec3, 4> lampPositions{
            glm::vec3{-10.5f, 0.02f, -6.8f}, glm::vec3{10.5f, 0.02f, -6.8f},
            glm::vec3{-10.5f, 0.02f, 6.8f}, glm::vec3{10.5f, 0.02f, 6.8f}};
        // Each lamp is turned 1.4 radians further than the one before it.
        const std::array<float, 4> lampYaws{0, 1.4f, 2.8f, 4.2f};
        for (std::size_t index = 0; index < 4; ++index) {
            expectPlacement(lamps[index], lampPositions[index], lampYaws[index], glm::vec3(0.95f),
                            "lamp " + std::to_string(index));
            EXPECT_EQ(lamps[index].animParams, glm::vec4(0, 0, 0.35f, 0.15f));
            EXPECT_EQ(lamps[index].materialSliceAndScale, glm::vec4(3, 1.2f, 0.9f, 0.15f));
            EXPECT_EQ(lamps[index].tintAndRough, glm::vec4(1, 1, 1, -1));
            const VollaryPointLightGPU& light = scene.pointLights[index];
            // Each light shares its lamp's x and z, sits at height 2.22 above the table, and has
            // radius 13.5; lights are paired with lamps by index.
            EXPECT_EQ(light.posAndRadius,
                      glm::vec4(lampPositions[index].x, 2.22f, lampPositions[index].z, 13.5f));
            EXPECT_EQ(light.colorAndPower, glm::vec4(1, 0.74f, 0.34f, 2.1f));
        }
        const std::vector<VollaryInstanceGPU> goblet = instancesOf(scene, "Prop_CarvedGoblet_V1");
        ASSERT_EQ(goblet.size(), 1u);
        expectPlacement(goblet[0], {9.8f, 0.02f, 0}, 0, glm::vec3(1.05f), "goblet");
        EXPECT_EQ(goblet[0].animParams.w, 0.12f);
    }
}

TEST(ScenePopulation, OpeningBackgammonTable)
{
    World world(backgammonMode, 1);
    const VollarySceneBuilder scene = populatedScene(world);
    // The opening position draws 24 points, two dice, the cube and 30 checkers, which is all
    // fifteen of each seat.
    EXPECT_EQ(batchSizes(scene), (std::map<std::string, std::size_t>{
                                     {"Board_BackgammonCabinet_V1", 1},
                                     {"Board_InlaidPoint_V1", 24},
                                     {"Die_DoublingCube_V1", 1},
                                     {"Die_PrecisionIvory_V1", 2},
                                     {"Piece_FlutedChecker_V1", 30},
                                     {"Prop_BrassOilLamp_V1", 4},
                                     {"Prop_CarvedGoblet_V1", 1},
                                 }));
    const VollaryInstanceGPU cabinet = instancesOf(scene, "Board_BackgammonCabinet_V1")[0];
    expectPlacement(cabinet, {0, 0, 0}, 0, glm::vec3(1), "cabinet");
    EXPECT_EQ(cabinet.materialSliceAndScale.x, 2.0f);
    EXPECT_EQ(cabinet.animParams.w, 0.12f);

    // The dice are drawn with their own orientation and tint.
    const std::vector<VollaryInstanceGPU> dice = instancesOf(scene, "Die_PrecisionIvory_V1");
    for (std::size_t index = 0; index < dice.size(); ++index) {
        const VollaryDieBody& die = world.dice()[index];
        // An exact comparison works here because the same quatTRS call with the same inputs yields
        // bit-identical matrices.
        EXPECT_EQ(dice[index].modelMatrix,
                  VollarySceneBuilder::quatTRS(die.position, die.orientation, 0.95f));
        EXPECT_EQ(dice[index].tintAndRough, glm::vec4(die.tintRGB, -1));
        EXPECT_EQ(dice[index].animParams.w, 0.15f);
    }

    // Reading the world twice without a step draws the same table.
    const VollarySceneBuilder again = populatedScene(world);
    // Populating only reads the world, so a second pass over an unstepped world must give equal
    // batches and lights.
    EXPECT_EQ(again.batchesByStem, scene.batchesByStem);
    EXPECT_EQ(again.pointLights, scene.pointLights);
}

TEST(ScenePopulation, InlaidPointsRunInTwoHalvesAroundTheBar)
{
    World world(backgammonMode, 1);
    const std::vector<VollaryInstanceGPU> points =
        instancesOf(populatedScene(world), "Board_InlaidPoint_V1");
    ASSERT_EQ(points.size(), 24u);
    struct Case {
        std::int64_t point;
        float x;
        float z;
        float yaw;
    };
    // Points 13 to 24 lie on the -z side facing yaw 0, and points 1 to 12 lie on +z turned by pi.
    // x moves 1.04 per point, and there is a wider 2.7 gap between points 6 and 7 for the bar.
    for (const Case& c :
         {Case{13, -6.55f, -2.945f, 0}, Case{12, -6.55f, 2.945f, pi}, Case{7, -1.35f, 2.945f, pi},
          Case{6, 1.35f, 2.945f, pi}, Case{1, 6.55f, 2.945f, pi}, Case{24, 6.55f, -2.945f, 0},
          Case{19, 1.35f, -2.945f, 0}}) {
        // The batch holds the points in point order, so point n is instance n - 1.
        const VollaryInstanceGPU& point = points[std::size_t(c.point - 1)];
        expectPlacement(point, {c.x, 0.47f, c.z}, c.yaw, {0.88f, 1, 0.92f},
                        "point " + std::to_string(c.point));
        const glm::vec3 tint =
            c.point % 2 == 0 ? glm::vec3(0.95f, 0.90f, 0.80f) : glm::vec3(0.76f, 0.24f, 0.22f);
        EXPECT_EQ(point.tintAndRough, glm::vec4(tint, -1)) << c.point;
        EXPECT_EQ(point.animParams.w, 0.65f);
    }
}

TEST(ScenePopulation, CheckersStackAfterFiveAndWaitOnTheBar)
{
    World world(backgammonMode, 1);
    // Positive counts are seat 0's checkers and negative counts seat 1's. That makes 7 on point 6,
    // 1 on point 20, and 2 plus 1 on the bar, 11 in all.
    clearBackgammonBoard(world, {});
    Access::bgPoints(world)[6] = 7;
    Access::bgPoints(world)[20] = -1;
    Access::bgBar(world) = {2, 1};
    const std::vector<VollaryInstanceGPU> checkers =
        instancesOf(populatedScene(world), "Piece_FlutedChecker_V1");
    ASSERT_EQ(checkers.size(), 7u + 1u + 3u);

    const glm::vec3 ivory{0.98f, 0.94f, 0.84f};
    const glm::vec3 dark{0.22f, 0.22f, 0.28f};
    // Point 6 on the near side: five from the edge towards the centre, two on the first two.
    for (std::int64_t k = 0; k < 7; ++k) {
        // Five checkers fit on a row before the stack rises. For example, k = 6 gives row 1 and
        // slot 1, so z = 4.75 - 1.37 = 3.38 and y = 0.48 + 0.22 = 0.70.
        const float row = float(k / 5);
        const float z = 4.75f - (0.55f + 0.82f * float(k % 5));
        expectPlacement(checkers[std::size_t(k)], {1.35f, 0.48f + 0.22f * row, z}, 0,
                        glm::vec3(0.88f), "checker " + std::to_string(k));
        EXPECT_EQ(checkers[std::size_t(k)].tintAndRough, glm::vec4(ivory, -1));
        EXPECT_EQ(checkers[std::size_t(k)].animParams.w, 0.78f);
    }
    // The sixth and seventh checkers sit directly above the first and second.
    EXPECT_EQ(translationOf(checkers[5]).z, translationOf(checkers[0]).z);
    EXPECT_EQ(translationOf(checkers[6]).z, translationOf(checkers[1]).z);
    // Point 20 on the far side, seat 1's colour, from the far edge towards the centre.
    expectPlacement(checkers[7], {2.39f, 0.48f, -4.75f + 0.55f}, 0, glm::vec3(0.88f), "point 20");
    EXPECT_EQ(checkers[7].tintAndRough, glm::vec4(dark, -1));
    // The bar: seat 0 towards +z, seat 1 towards -z.
    expectPlacement(checkers[8], {0, 0.62f, 1.2f}, 0, glm::vec3(0.88f), "bar 0 of seat 0");
    expectPlacement(checkers[9], {0, 0.67f, 1.75f}, 0, glm::vec3(0.88f), "bar 1 of seat 0");
    expectPlacement(checkers[10], {0, 0.62f, -1.2f}, 0, glm::vec3(0.88f), "bar 0 of seat 1");
    EXPECT_EQ(checkers[10].tintAndRough, glm::vec4(dark, -1));

    // Borne-off checkers are not drawn.
    Access::bgBorneOff(world) = {5, 5};
    // Setting borne-off counts leaves the drawn total at 11, which shows they add no instances.
    EXPECT_EQ(instancesOf(populatedScene(world), "Piece_FlutedChecker_V1").size(), 11u);
}

TEST(ScenePopulation, CubeCarriesItsValueInThePhase)
{
    for (const std::int64_t value : {1, 2, 4, 8}) {
        World world(backgammonMode, 1);
        Access::bgDoublingCube(world) = value;
        const std::vector<VollaryInstanceGPU> cube =
            instancesOf(populatedScene(world), "Die_DoublingCube_V1");
        ASSERT_EQ(cube.size(), 1u);
        expectPlacement(cube[0], {0, 0.62f, -4.6f}, 0, glm::vec3(0.95f), "cube");
        // Only animParams.y changes with the cube's value; x stays 10 for every value.
        EXPECT_EQ(cube[0].animParams, glm::vec4(10, float(value), 0, 0.15f)) << value;
    }
}

TEST(ScenePopulation, RoyalUrBoardPiecesAndTheSeatToMoveGlowing)
{
    World world(royalUrMode, 1);
    // Each seat has seven entries. Going by the placements below, -1 is waiting, 14 is borne off,
    // and other values are course steps.
    Access::urPieces(world) = {{{0, 14, -1, 7, -1, 14, -1}, {-1, -1, 4, -1, -1, -1, 13}}};
    VollarySceneBuilder scene = populatedScene(world);
    // The Ur table has 20 board squares, 5 rosette tiles, 4 pyramid dice and 14 pieces, and no
    // cabinet.
    EXPECT_EQ(batchSizes(scene), (std::map<std::string, std::size_t>{
                                     {"Board_BabylonianUr_V1", 20},
                                     {"Die_TetraPyramid_V1", 4},
                                     {"Piece_FlutedChecker_V1", 14},
                                     {"Prop_BrassOilLamp_V1", 4},
                                     {"Prop_CarvedGoblet_V1", 1},
                                     {"Tile_SacredRosette_V1", 5},
                                 }));

    const std::vector<VollaryInstanceGPU> rosettes = instancesOf(scene, "Tile_SacredRosette_V1");
    const std::array<glm::vec2, 5> rosetteSquares{
        glm::vec2{0, -1}, glm::vec2{0, 1}, glm::vec2{3, 0}, glm::vec2{6, -1}, glm::vec2{6, 1}};
    for (std::size_t index = 0; index < rosettes.size(); ++index) {
        const glm::vec2 square = rosetteSquares[index];
        // Square column c maps to x = (c - 3.5) * 2.02, so column 0 is at -7.07 and column 7 at
        // 7.07; row -1, 0 or 1 scales z the same way.
        expectPlacement(rosettes[index], {(square.x - 3.5f) * 2.02f, 0.58f, square.y * 2.02f}, 0,
                        glm::vec3(1.05f), "rosette " + std::to_string(index));
        EXPECT_EQ(rosettes[index].animParams, glm::vec4(0, 0, 0.25f, 0.15f));
    }
    const std::vector<VollaryInstanceGPU> squares = instancesOf(scene, "Board_BabylonianUr_V1");
    EXPECT_EQ(squares[0].materialSliceAndScale.x, 1.0f);
    expectPlacement(squares[0], {-7.07f, 0, -2.02f}, 0, glm::vec3(1.04f), "first square");

    // Seat 0's pieces, in piece order: on the course, borne off, waiting.
    const std::vector<VollaryInstanceGPU> pieces = instancesOf(scene, "Piece_FlutedChecker_V1");
    const glm::vec3 scale(0.92f);
    // Step 0 of seat 0 is column 3 in row +1, so x = -0.5 * 2.02 = -1.01 and z = 2.02.
    expectPlacement(pieces[0], {-1.01f, 0.59f, 2.02f}, 0, scale, "seat 0 step 0");
    // Borne-off pieces line up from x = 4.5 in steps of 0.85 and waiting pieces from -6.8 in steps
    // of 0.95. Each is counted by its order among pieces of that kind, not by piece index.
    expectPlacement(pieces[1], {4.5f, 0.02f, 4.4f}, 0, scale, "seat 0 first borne off");
    expectPlacement(pieces[2], {-6.8f, 0.02f, 4.4f}, 0, scale, "seat 0 first waiting");
    expectPlacement(pieces[3], {(3 - 3.5f) * 2.02f, 0.59f, 0}, 0, scale, "seat 0 step 7");
    expectPlacement(pieces[4], {-5.85f, 0.02f, 4.4f}, 0, scale, "seat 0 second waiting");
    expectPlacement(pieces[5], {5.35f, 0.02f, 4.4f}, 0, scale, "seat 0 second borne off");
    // Seat 1's, on its own side of the board.
    expectPlacement(pieces[7], {-6.8f, 0.02f, -4.4f}, 0, scale, "seat 1 first waiting");
    expectPlacement(pieces[9], {-7.07f, 0.59f, 0}, 0, scale, "seat 1 step 4");
    expectPlacement(pieces[13], {5.05f, 0.59f, -2.02f}, 0, scale, "seat 1 step 13");
    EXPECT_EQ(pieces[0].tintAndRough, glm::vec4(1, 0.84f, 0.28f, -1));
    EXPECT_EQ(pieces[7].tintAndRough, glm::vec4(0.92f, 0.30f, 0.28f, -1));

    for (const std::int64_t seatToMove : {0, 1}) {
        Access::activePlayerIndex(world) = seatToMove;
        scene = populatedScene(world);
        const std::vector<VollaryInstanceGPU> glowing =
            instancesOf(scene, "Piece_FlutedChecker_V1");
        for (std::size_t index = 0; index < glowing.size(); ++index) {
            // Seat 0's seven pieces come first in the batch, so index / 7 is the piece's seat.
            const bool moving = std::int64_t(index / 7) == seatToMove;
            // Only animParams.z changes, to 0.15 for the seat to move and 0 for the other seat.
            EXPECT_EQ(glowing[index].animParams, glm::vec4(0, 0, moving ? 0.15f : 0, 0.75f))
                << "seat to move " << seatToMove << ", piece " << index;
        }
    }
}

TEST(ScenePopulation, KalahPitsShowAtMostTwentyFourGemsAndNoDice)
{
    World world(kalahMode, 1);
    VollarySceneBuilder scene = populatedScene(world);
    // Kalah reuses the cabinet mesh as its base and draws 14 places, 12 pits and 2 stores, with 48
    // gems at the start.
    EXPECT_EQ(batchSizes(scene), (std::map<std::string, std::size_t>{
                                     {"Board_BackgammonCabinet_V1", 1},
                                     {"Board_MancalaRosewood_V1", 14},
                                     {"Piece_RiverJadeGem_V1", 48},
                                     {"Prop_BrassOilLamp_V1", 4},
                                     {"Prop_CarvedGoblet_V1", 1},
                                 }));
    const VollaryInstanceGPU base = instancesOf(scene, "Board_BackgammonCabinet_V1")[0];
    expectPlacement(base, {0, 0, 0}, 0, {1.06f, 0.65f, 0.62f}, "base");
    EXPECT_EQ(base.tintAndRough, glm::vec4(0.65f, 0.34f, 0.24f, -1));
    EXPECT_EQ(base.animParams.w, 0.45f);

    const std::vector<VollaryInstanceGPU> pits = instancesOf(scene, "Board_MancalaRosewood_V1");
    // Pits 0 to 5 run along +z from x = -4.5 to 4.5, and store 6 stands at +x. Pits 7 to 12 run
    // back along -z, and store 13 stands at -x with a larger scale.
    expectPlacement(pits[0], {-4.5f, 0.3f, 1.45f}, 0, glm::vec3(0.88f), "pit 0");
    expectPlacement(pits[5], {4.5f, 0.3f, 1.45f}, 0, glm::vec3(0.88f), "pit 5");
    expectPlacement(pits[6], {6.5f, 0.3f, 0}, 0, {1.05f, 1.2f, 2.2f}, "store 6");
    expectPlacement(pits[7], {4.5f, 0.3f, -1.45f}, 0, glm::vec3(0.88f), "pit 7");
    expectPlacement(pits[12], {-4.5f, 0.3f, -1.45f}, 0, glm::vec3(0.88f), "pit 12");
    expectPlacement(pits[13], {-6.5f, 0.3f, 0}, 0, {1.05f, 1.2f, 2.2f}, "store 13");

    // 30 gems in pit 0 show as 24, the store shows its 20; every other place is empty.
    Access::mancalaPits(world) = {30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20};
    scene = populatedScene(world);
    const std::vector<VollaryInstanceGPU> gems = instancesOf(scene, "Piece_RiverJadeGem_V1");
    ASSERT_EQ(gems.size(), 24u + 20u);
    const auto expectGem = [&](std::size_t instance, glm::vec3 place, float stretch, float limit,
                               std::int64_t gem) {
        // Each gem is turned by 2.39996 * gem radians, and its distance from the centre grows with
        // the square root of its index up to the place's limit. Gems rise one 0.16 layer every
        // six.
        const float angle = 2.39996f * float(gem);
        const float radius = std::min(0.14f * std::sqrt(float(gem)), limit);
        expectPlacement(gems[instance],
                        {place.x + radius * std::cos(angle), 0.36f + 0.16f * float(gem / 6),
                         place.z + radius * std::sin(angle) * stretch},
                        angle, glm::vec3(0.82f), "gem " + std::to_string(gem));
        const glm::vec3 tint =
            gem % 2 == 0 ? glm::vec3(0.32f, 0.94f, 0.72f) : glm::vec3(1, 0.76f, 0.28f);
        EXPECT_EQ(gems[instance].tintAndRough, glm::vec4(tint, -1)) << gem;
        EXPECT_EQ(gems[instance].materialSliceAndScale.x, 1.0f);
    };
    expectGem(0, {-4.5f, 0.3f, 1.45f}, 1, 0.48f, 0);
    expectGem(1, {-4.5f, 0.3f, 1.45f}, 1, 0.48f, 1);
    // The last gem shown sits on the fourth layer at the pit's rim.
    expectGem(23, {-4.5f, 0.3f, 1.45f}, 1, 0.48f, 23);
    // Gem 23 is on layer 23 / 6 = 3, so y = 0.36 + 0.48 = 0.84. Its radius 0.14 * sqrt(23) ≈ 0.67
    // is capped at 0.48.
    EXPECT_NEAR(translationOf(gems[23]).y, 0.84f, 1e-6f);
    // The store's gems follow pit 0's 24, so gem 19 is instance 43. Its radius 0.14 * sqrt(19) ≈
    // 0.61 stays under the store's 0.65 limit, and its z offset is stretched 1.8 times.
    expectGem(24 + 19, {-6.5f, 0.3f, 0}, 1.8f, 0.65f, 19);

    Access::mancalaPits(world)[13] = 30;
    // With 30 gems in both pit 0 and the store, each shows 24, for 48; the cap holds for stores
    // too.
    EXPECT_EQ(instancesOf(populatedScene(world), "Piece_RiverJadeGem_V1").size(), 48u);
}
