// The boards: the backgammon cabinet and its point inlays, the Royal Game of Ur squares and
// rosettes, and the Kalah pit.

#include "BrimmochPalette.h"
#include "tools/brimmoch-meshes/BrimmochStems.h"
#include "tools/brimmoch-meshes/Lathe.h"
#include "tools/brimmoch-meshes/Prism.h"
#include "tools/brimmoch-meshes/RoundedBox.h"
#include "tools/brimmoch-meshes/Sweep.h"

#include <cmath>
#include <numbers>

namespace brimmoch::meshes {

namespace {

constexpr float pi = std::numbers::pi_v<float>;

// Backgammon cabinet, in table units. The points lie on the field at 0.47 and the checkers
// on them at 0.48; the dice fall on 0.48; the bar's checkers and the doubling cube rest on
// 0.62, the height of the bar and of the rim it runs into.
constexpr float fieldHeight = 0.47f;
constexpr float rimHeight = 0.62f;
constexpr float fieldHalfWidth = 7.2f;
constexpr float fieldHalfDepth = 4.85f;
constexpr float rimWidth = 0.55f;
constexpr float barHalfWidth = 0.42f;
constexpr float bodyBottom = 0.1f;
// The case's top lies well under the field's leather so that no depth fighting shows.
constexpr float underField = 0.44f;

std::vector<glm::vec2> rectangleOutline(float minimumX, float minimumZ, float maximumX,
                                        float maximumZ)
{
    return {{minimumX, minimumZ}, {maximumX, minimumZ}, {maximumX, maximumZ}, {minimumX, maximumZ}};
}

Mesh bunFoot()
{
    LatheProfile profile({0.0f, 0.0f}, palette::brass);
    profile.lineTo({0.17f, 0.0f})
        .arcTo({0.24f, 0.06f}, {0.17f, 0.07f}, 4)
        .arcTo({0.18f, bodyBottom + 0.01f}, {0.17f, 0.07f}, 3)
        .crease()
        .lineTo({0.0f, bodyBottom + 0.01f});
    LatheOptions options;
    options.segments = 32;
    return lathe(profile, options);
}

// The rim's cross-section, from the field edge (offset 0) outwards: a rounded inner lip, a
// flat top and a bead on the outer edge.
LatheProfile rimProfile()
{
    LatheProfile profile({0.0f, underField}, palette::rosewood);
    profile.lineTo({rimWidth, underField})
        .crease()
        .lineTo({rimWidth, rimHeight - 0.07f})
        .crease()
        .arcTo({rimWidth - 0.06f, rimHeight}, {rimWidth - 0.06f, rimHeight - 0.06f}, 4)
        .lineTo({0.05f, rimHeight})
        .arcTo({0.0f, rimHeight - 0.05f}, {0.05f, rimHeight - 0.05f}, 4)
        .crease()
        .lineTo({0.0f, underField});
    return profile;
}

} // namespace

Mesh buildBackgammonCabinet()
{
    Mesh cabinet;
    const float outerX = fieldHalfWidth + rimWidth;
    const float outerZ = fieldHalfDepth + rimWidth;

    for (const float x : {-1.0f, 1.0f}) {
        for (const float z : {-1.0f, 1.0f}) {
            cabinet.append(placed(bunFoot(), {x * (outerX - 0.4f), 0.0f, z * (outerZ - 0.4f)}));
        }
    }
    cabinet.append(roundedBoxBetween({-outerX, bodyBottom, -outerZ},
                                     {outerX, underField + 0.01f, outerZ}, 0.06f, palette::rosewood,
                                     4));

    // The field: two leather panels either side of the bar, each with a gilt line inside
    // its edge.
    for (const float side : {-1.0f, 1.0f}) {
        const float inner = side * barHalfWidth;
        const float outer = side * fieldHalfWidth;
        PrismShape panel;
        panel.outline = rectangleOutline(std::min(inner, outer), -fieldHalfDepth,
                                         std::max(inner, outer), fieldHalfDepth);
        panel.bottom = underField;
        panel.top = fieldHeight;
        cabinet.append(prism(panel, palette::fieldLeather, palette::fieldLeather,
                             {{0.05f, palette::fieldLeather}, {0.075f, palette::giltTooling}}));
    }

    cabinet.append(sweepAroundOutline(
        rectangleOutline(-fieldHalfWidth, -fieldHalfDepth, fieldHalfWidth, fieldHalfDepth),
        rimProfile()));
    cabinet.append(roundedBoxBetween({-barHalfWidth, underField, -fieldHalfDepth - 0.01f},
                                     {barHalfWidth, rimHeight, fieldHalfDepth + 0.01f}, 0.035f,
                                     palette::rosewood, 4));

    // Brass plates on the rim's corners and hinges on its long sides where the bar meets it.
    for (const float x : {-1.0f, 1.0f}) {
        for (const float z : {-1.0f, 1.0f}) {
            const glm::vec3 inner(x * (fieldHalfWidth + 0.06f), rimHeight - 0.006f,
                                  z * (fieldHalfDepth + 0.06f));
            const glm::vec3 outer(x * (outerX - 0.08f), rimHeight + 0.008f, z * (outerZ - 0.08f));
            cabinet.append(roundedBoxBetween(glm::min(inner, outer), glm::max(inner, outer), 0.004f,
                                             palette::brass, 2));
            const glm::vec3 hingeFrom(x * 0.08f, 0.24f, z * outerZ - 0.008f);
            const glm::vec3 hingeTo(x * 0.5f, 0.5f, z * outerZ + 0.008f);
            cabinet.append(roundedBoxBetween(glm::min(hingeFrom, hingeTo),
                                             glm::max(hingeFrom, hingeTo), 0.006f,
                                             palette::agedBrass, 2));
        }
    }
    return cabinet;
}

Mesh buildInlaidPoint()
{
    // Drawn at (0.88, 1, 0.92): 0.99 wide at the table edge and 3.5 long. The base lies at -z;
    // the table turns the near points round.
    PrismShape shape;
    shape.outline = {{-0.56f, -1.9f}, {0.56f, -1.9f}, {0.0f, 1.9f}};
    shape.bottom = 0.0f;
    shape.top = 0.01f;
    return prism(shape, palette::brass, palette::ivory, {{0.035f, palette::brass}});
}

Mesh buildBabylonianUrSquare()
{
    // Drawn at 1.04 with the squares 2.02 apart; the top reaches 0.58 on the table, where the
    // rosettes lie and just under the pieces at 0.59.
    constexpr float half = 0.95f;
    constexpr float blockTop = 0.548f;
    constexpr float inlayTop = 0.5577f;
    Mesh square =
        roundedBoxBetween({-half, 0.0f, -half}, {half, blockTop, half}, 0.03f, palette::bitumen, 4);

    PrismShape inlay;
    inlay.outline = rectangleOutline(-0.86f, -0.86f, 0.86f, 0.86f);
    inlay.bottom = blockTop - 0.01f;
    inlay.top = inlayTop;
    square.append(prism(inlay, palette::lapis, palette::shell,
                        {{0.1f, palette::lapis}, {0.13f, palette::redLimestone}}));

    // Five dots, as on the board's eye squares: lapis rings with red centres.
    for (const glm::vec2 centre :
         {glm::vec2(0.0f), glm::vec2(-0.36f, -0.36f), glm::vec2(0.36f, -0.36f),
          glm::vec2(-0.36f, 0.36f), glm::vec2(0.36f, 0.36f)}) {
        PrismShape ring;
        ring.outline = circleOutline(centre, 0.11f, 24);
        ring.bottom = inlayTop - 0.001f;
        ring.top = inlayTop + 0.003f;
        ring.smoothSides = true;
        square.append(
            prism(ring, palette::lapis, palette::redLimestone, {{0.055f, palette::lapis}}));
    }
    return square;
}

Mesh buildSacredRosette()
{
    // Laid at 0.58 on its square and drawn at 1.05: it stays under 0.01 thick so that a piece
    // standing on the square at 0.59 covers it.
    constexpr float baseTop = 0.004f;
    Mesh rosette;
    PrismShape base;
    base.outline = circleOutline({0.0f, 0.0f}, 0.8f, 64);
    base.bottom = 0.0f;
    base.top = baseTop;
    base.smoothSides = true;
    rosette.append(prism(base, palette::lapis, palette::lapis, {{0.045f, palette::gold}}));

    for (int petal = 0; petal < 8; ++petal) {
        const float angle = 2.0f * pi * static_cast<float>(petal) / 8.0f;
        const glm::vec2 direction(std::cos(angle), std::sin(angle));
        PrismShape shape;
        shape.outline = lensOutline(direction * 0.17f, direction * 0.72f, 0.27f, 10);
        shape.bottom = baseTop - 0.001f;
        shape.top = 0.0075f;
        rosette.append(
            prism(shape, palette::shell, palette::shell, {{0.022f, palette::redLimestone}}));

        const float between = angle + pi / 8.0f;
        PrismShape dot;
        dot.outline =
            circleOutline(glm::vec2(std::cos(between), std::sin(between)) * 0.6f, 0.05f, 16);
        dot.bottom = baseTop - 0.001f;
        dot.top = 0.0065f;
        dot.smoothSides = true;
        rosette.append(prism(dot, palette::redLimestone, palette::redLimestone));
    }

    PrismShape heart;
    heart.outline = circleOutline({0.0f, 0.0f}, 0.17f, 32);
    heart.bottom = baseTop - 0.001f;
    heart.top = 0.009f;
    heart.smoothSides = true;
    rosette.append(
        prism(heart, palette::glowingGold, palette::glowingGold, {{0.05f, palette::glowingGold}}));
    return rosette;
}

Mesh buildMancalaPit()
{
    // Drawn at 0.88 for a pit and (1.05, 1.2, 2.2) for a store, standing on the base at 0.3:
    // the floor at 0.062 puts the gems' 0.36 on it, and the flat floor reaches past the
    // widest spiral of gems.
    constexpr float floorHeight = 0.062f;
    LatheProfile profile({0.0f, 0.0f}, palette::rosewood);
    profile.lineTo({0.86f, 0.0f})
        .crease()
        .arcTo({0.9f, 0.04f}, {0.86f, 0.04f}, 3)
        .lineTo({0.9f, 0.16f}, 3)
        .arcTo({0.83f, 0.23f}, {0.83f, 0.16f}, 5)
        .lineTo({0.78f, 0.23f})
        .arcTo({0.75f, 0.2f}, {0.78f, 0.2f}, 3)
        .surface(palette::rosewoodEndGrain)
        .arcTo({0.6f, floorHeight}, {0.6f, 0.2f + 0.012f}, 8)
        .lineTo({0.0f, floorHeight}, 3);
    LatheOptions options;
    options.segments = 64;
    // A turned groove round the outside.
    options.colorShade = [](float, float height) {
        return 1.0f - 0.35f * heightBand(height, 0.09f, 0.12f, 0.01f);
    };
    return lathe(profile, options);
}

} // namespace brimmoch::meshes
