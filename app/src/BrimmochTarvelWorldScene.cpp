// What the world draws each frame: four oil lamps that also light the table, a goblet, the
// cabinet of the rule set in force with its current pieces, and the physical dice. Built from
// the world's own state alone, so two calls without a step in between draw the same table.

#include "app/BrimmochTarvelWorld.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// Mesh stems handed to the scene builder, one per kind of object drawn.
constexpr const char* oilLampStem = "Prop_BrassOilLamp_V1";
constexpr const char* gobletStem = "Prop_CarvedGoblet_V1";
constexpr const char* cabinetStem = "Board_BackgammonCabinet_V1";
constexpr const char* doublingCubeStem = "Die_DoublingCube_V1";
constexpr const char* inlaidPointStem = "Board_InlaidPoint_V1";
constexpr const char* checkerStem = "Piece_FlutedChecker_V1";
constexpr const char* urSquareStem = "Board_BabylonianUr_V1";
constexpr const char* rosetteStem = "Tile_SacredRosette_V1";
constexpr const char* mancalaPitStem = "Board_MancalaRosewood_V1";
constexpr const char* gemStem = "Piece_RiverJadeGem_V1";
constexpr const char* pyramidDieStem = "Die_TetraPyramid_V1";
constexpr const char* ivoryDieStem = "Die_PrecisionIvory_V1";

// How one instance is shaded; each object overrides what it needs.
struct InstanceLook {
    glm::vec3 tint{1, 1, 1};
    float roughOverride = -1;
    float animMode = 0;
    float phase = 0;
    float emissiveBoost = 0;
    float tintMix = 0;
    // Slice 3 is the default; the cabinets and pits use 2, and the Ur squares and gems use 1.
    float pbrSlice = 3;
    float uvScale = 1.2f;
    float normalStr = 0.9f;
    float sssWrap = 0.15f;
};

// Flattens the look into the builder's positional argument list; the order must match that of
// push.
void pushInstance(VollarySceneBuilder& into, std::string_view stem, const glm::mat4& matrix,
                  const InstanceLook& look)
{
    into.push(stem, matrix, look.tint, look.roughOverride, look.animMode, look.phase,
              look.emissiveBoost, look.tintMix, look.pbrSlice, look.uvScale, look.normalStr,
              look.sssWrap);
}

glm::mat4 placed(glm::vec3 position, float yaw, float scale)
{
    return VollarySceneBuilder::trs(position, yaw, glm::vec3(scale));
}

struct OilLamp {
    glm::vec3 position;
    float yaw;
};

// One lamp at each corner of the table, each turned a further 1.4 rad so they do not look
// identical.
constexpr std::array<OilLamp, 4> oilLamps{{{{-10.5f, 0.02f, -6.8f}, 0},
                                           {{10.5f, 0.02f, -6.8f}, 1.4f},
                                           {{-10.5f, 0.02f, 6.8f}, 2.8f},
                                           {{10.5f, 0.02f, 6.8f}, 4.2f}}};
// The point light sits above the lamp's base, at 2.22 rather than the mesh's 0.02.
constexpr float lampLightHeight = 2.22f;

// The Ur board: columns 4 and 5 exist only in the middle lane.
constexpr float urSquareSpacing = 2.02f;
// Pairs of {column, lane}. Through urWorldXZ's mapping they are steps 3 (column 0, own lanes), 7
// (column 3, middle) and 13 (column 6, own lanes).
constexpr std::array<std::array<std::int64_t, 2>, 5> urRosetteSquares{
    {{0, -1}, {0, 1}, {3, 0}, {6, -1}, {6, 1}}};

// std::array compares element by element, so both column and lane must match.
bool isUrRosetteSquare(std::int64_t column, std::int64_t lane)
{
    return std::find(urRosetteSquares.begin(), urRosetteSquares.end(), std::array{column, lane}) !=
           urRosetteSquares.end();
}

// No more than 24 gems are drawn per pit; extra gems are counted but not shown.
constexpr std::int64_t mancalaGemsShown = 24;
// About 137.5° in radians; the spiral steps by this angle so gems do not line up in spokes.
constexpr float goldenAngle = 2.39996f;

bool isMancalaStore(std::size_t index)
{
    return index == 6 || index == 13;
}

// Pits 0–5 run from x −4.5 to 4.5 on the near row into store 6, and pits 7–12 run back from 4.5 to
// −4.5 on the far row into store 13. Pit p and pit 12 − p share an x: pit 0 and pit 12 are both at
// −4.5.
glm::vec3 mancalaPitPosition(std::size_t index)
{
    if (index == 6) {
        return {6.5f, 0.3f, 0};
    }
    if (index == 13) {
        return {-6.5f, 0.3f, 0};
    }
    if (index < 6) {
        return {-4.5f + 1.8f * float(index), 0.3f, 1.45f};
    }
    return {4.5f - 1.8f * float(index - 7), 0.3f, -1.45f};
}

} // namespace

// The mesh vault is not read. The set is the lamps and goblet, then the cabinet of the current
// rule set, then the dice.
void BrimmochTarvelWorld::populateScene(VollarySceneBuilder& into,
                                        [[maybe_unused]] const VollaryMeshVault& vault)
{
    for (const OilLamp& lamp : oilLamps) {
        pushInstance(into, oilLampStem, placed(lamp.position, lamp.yaw, 0.95f),
                     {.emissiveBoost = 0.35f, .tintMix = 0.15f});
        // Each lamp also adds a warm point light at its own x and z.
        into.addPointLight({lamp.position.x, lampLightHeight, lamp.position.z}, 13.5f,
                           {1, 0.74f, 0.34f}, 2.1f);
    }
    pushInstance(into, gobletStem, placed({9.8f, 0.02f, 0}, 0, 1.05f), {.tintMix = 0.12f});

    switch (m_ruleset) {
    case BrimmochGameRuleset::backgammon:
        populateBackgammonCabinet(into);
        break;
    case BrimmochGameRuleset::royalUr:
        populateBabylonianUrCabinet(into);
        break;
    case BrimmochGameRuleset::mancala:
        populateRosewoodMancalaCabinet(into);
        break;
    }

    // The Ur dice use the pyramid mesh; the other rule sets use the ivory die.
    const char* dieStem = m_ruleset == BrimmochGameRuleset::royalUr ? pyramidDieStem : ivoryDieStem;
    for (const VollaryDieBody& die : m_dice) {
        // Dice are drawn with their physics orientation as a quaternion and with each die's own
        // tint.
        pushInstance(into, dieStem,
                     VollarySceneBuilder::quatTRS(die.position, die.orientation, 0.95f),
                     {.tint = die.tintRGB, .tintMix = 0.15f});
    }
}

void BrimmochTarvelWorld::populateBackgammonCabinet(VollarySceneBuilder& into) const
{
    pushInstance(into, cabinetStem, placed({0, 0, 0}, 0, 1), {.tintMix = 0.12f, .pbrSlice = 2});
    // The cube's value is passed in the phase slot together with animMode 10.
    pushInstance(into, doublingCubeStem, placed({0, 0.62f, -4.6f}, 0, 0.95f),
                 {.animMode = 10, .phase = float(m_bgDoublingCube), .tintMix = 0.15f});

    constexpr glm::vec3 ivoryPoint{0.95f, 0.90f, 0.80f};
    constexpr glm::vec3 redPoint{0.76f, 0.24f, 0.22f};
    constexpr std::array<glm::vec3, 2> checkerTints{glm::vec3{0.98f, 0.94f, 0.84f},
                                                    glm::vec3{0.22f, 0.22f, 0.28f}};
    // Points 1–12 lie on the near side and 13–24 on the far side. Point 12 and point 13 both get
    // column 0, while points 1 and 24 get column 11.
    for (std::int64_t point = 1; point <= 24; ++point) {
        const bool farSide = point > 12;
        // Two halves of six columns with the bar gap between them.
        const std::int64_t column = farSide ? point - 13 : 12 - point;
        // Columns 0–5 span x −6.55 to −1.35 and columns 6–11 span 1.35 to 6.55, leaving a 2.7-wide
        // gap for the bar.
        const float x =
            column < 6 ? -6.55f + 1.04f * float(column) : 1.35f + 1.04f * float(column - 6);
        const float edgeZ = farSide ? -4.75f : 4.75f;
        // Inlays sit at z ±2.945. The near ones turn by π so that both rows point towards the
        // centre.
        pushInstance(into, inlaidPointStem,
                     VollarySceneBuilder::trs({x, 0.47f, 0.62f * edgeZ},
                                              farSide ? 0 : std::numbers::pi_v<float>,
                                              {0.88f, 1, 0.92f}),
                     {.tint = point % 2 == 0 ? ivoryPoint : redPoint, .tintMix = 0.65f});

        // Five checkers side by side from the table edge towards the centre, further ones
        // stacked on top of them.
        const std::int64_t count = m_bgPoints[std::size_t(point)];
        // The sign gives the owner: positive counts are ivory and negative counts are dark. An
        // empty point picks dark but draws nothing.
        const glm::vec3 tint = checkerTints[count > 0 ? 0 : 1];
        const std::int64_t checkers = count < 0 ? -count : count;
        for (std::int64_t checker = 0; checker < checkers; ++checker) {
            // Offsets run from 0.55 to 3.83 across five checkers. The sixth starts the next layer:
            // checker 5 has offset 0.55 and height 0.70.
            const float offset = 0.55f + 0.82f * float(checker % 5);
            // Far-side checkers step towards +z and near-side ones towards −z, so both move
            // inwards from their edge.
            const float z = farSide ? edgeZ + offset : edgeZ - offset;
            pushInstance(into, checkerStem,
                         placed({x, 0.48f + 0.22f * float(checker / 5), z}, 0, 0.88f),
                         {.tint = tint, .tintMix = 0.78f});
        }
    }

    for (std::size_t seat = 0; seat < 2; ++seat) {
        const float side = seat == 0 ? 1.0f : -1.0f;
        // Bar checkers stand on x = 0. Seat 0's stack grows towards +z, and seat 1's towards −z,
        // each checker 0.55 further out and 0.05 higher.
        for (std::int64_t checker = 0; checker < m_bgBar[seat]; ++checker) {
            const float k = float(checker);
            pushInstance(into, checkerStem,
                         placed({0, 0.62f + 0.05f * k, side * (1.2f + 0.55f * k)}, 0, 0.88f),
                         {.tint = checkerTints[seat], .tintMix = 0.78f});
        }
    }
}

void BrimmochTarvelWorld::populateBabylonianUrCabinet(VollarySceneBuilder& into) const
{
    // Eight columns by three lanes, minus the four outer squares of columns 4 and 5, gives 20
    // squares.
    for (std::int64_t column = 0; column < 8; ++column) {
        const bool middleLaneOnly = column == 4 || column == 5;
        for (std::int64_t lane = -1; lane <= 1; ++lane) {
            if (middleLaneOnly && lane != 0) {
                continue;
            }
            // The spacing and centring match urWorldXZ, so pieces drawn from their step land on
            // these squares.
            const float x = (float(column) - 3.5f) * urSquareSpacing;
            const float z = float(lane) * urSquareSpacing;
            pushInstance(into, urSquareStem, placed({x, 0, z}, 0, 1.04f),
                         {.tintMix = 0.18f, .pbrSlice = 1});
            if (isUrRosetteSquare(column, lane)) {
                pushInstance(into, rosetteStem, placed({x, 0.58f, z}, 0, 1.05f),
                             {.emissiveBoost = 0.25f, .tintMix = 0.15f});
            }
        }
    }

    constexpr std::array<glm::vec3, 2> pieceTints{glm::vec3{1, 0.84f, 0.28f},
                                                  glm::vec3{0.92f, 0.30f, 0.28f}};
    for (std::size_t seat = 0; seat < 2; ++seat) {
        const float side = seat == 0 ? 1.0f : -1.0f;
        // The seat whose turn it is gets a slight glow on all its pieces.
        const InstanceLook look{.tint = pieceTints[seat],
                                .emissiveBoost =
                                    std::int64_t(seat) == m_activePlayerIndex ? 0.15f : 0.0f,
                                .tintMix = 0.75f};
        // These counters lay waiting and borne-off pieces in rows beside the board, in the order
        // they appear in the array.
        std::int64_t waiting = 0;
        std::int64_t borneOff = 0;
        for (const std::int64_t step : m_urPieces[seat]) {
            glm::vec3 position;
            if (step < 0) {
                position = {-6.8f + 0.95f * float(waiting++), 0.02f, 4.4f * side};
            } else if (step >= 14) {
                position = {4.5f + 0.85f * float(borneOff++), 0.02f, 4.4f * side};
            } else {
                const glm::vec2 square = urWorldXZ(std::int64_t(seat), step);
                // At height 0.59 the piece rests just above the rosette tiles, which sit at 0.58.
                position = {square.x, 0.59f, square.y};
            }
            pushInstance(into, checkerStem, placed(position, 0, 0.92f), look);
        }
    }
}

void BrimmochTarvelWorld::populateRosewoodMancalaCabinet(VollarySceneBuilder& into) const
{
    // The backgammon cabinet mesh is reused, flattened and narrowed, with a rosewood tint.
    pushInstance(into, cabinetStem, VollarySceneBuilder::trs({0, 0, 0}, 0, {1.06f, 0.65f, 0.62f}),
                 {.tint = {0.65f, 0.34f, 0.24f}, .tintMix = 0.45f, .pbrSlice = 2});

    constexpr glm::vec3 jade{0.32f, 0.94f, 0.72f};
    constexpr glm::vec3 amber{1, 0.76f, 0.28f};
    for (std::size_t index = 0; index < m_mancalaPits.size(); ++index) {
        const glm::vec3 position = mancalaPitPosition(index);
        const bool store = isMancalaStore(index);
        // Stores are stretched along z so that they span both rows of pits.
        const glm::vec3 scale = store ? glm::vec3{1.05f, 1.2f, 2.2f} : glm::vec3{0.88f};
        pushInstance(into, mancalaPitStem, VollarySceneBuilder::trs(position, 0, scale),
                     {.tintMix = 0.2f, .pbrSlice = 2});

        // A golden-angle spiral, layered upwards every six gems.
        const std::int64_t shown =
            std::clamp<std::int64_t>(m_mancalaPits[index], 0, mancalaGemsShown);
        const float maximumRadius = store ? 0.65f : 0.48f;
        const float depthStretch = store ? 1.8f : 1.0f;
        for (std::int64_t gem = 0; gem < shown; ++gem) {
            const float angle = goldenAngle * float(gem);
            // In a pit the radius reaches its 0.48 cap from gem 12 onwards (0.14·√12 ≈ 0.485). In
            // a store the 0.65 cap is reached from gem 22.
            const float radius = std::min(0.14f * std::sqrt(float(gem)), maximumRadius);
            const glm::vec3 gemPosition{position.x + radius * std::cos(angle),
                                        0.36f + 0.16f * float(gem / 6),
                                        position.z + radius * std::sin(angle) * depthStretch};
            pushInstance(into, gemStem, placed(gemPosition, angle, 0.82f),
                         {.tint = gem % 2 == 0 ? jade : amber, .tintMix = 0.65f, .pbrSlice = 1});
        }
    }
}
