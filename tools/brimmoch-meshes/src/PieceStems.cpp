// The playing pieces: the fluted checker (also the Royal Game of Ur's tokens) and the Kalah
// gem.

#include "BrimmochPalette.h"
#include "tools/brimmoch-meshes/BrimmochStems.h"
#include "tools/brimmoch-meshes/Facets.h"
#include "tools/brimmoch-meshes/Lathe.h"

namespace brimmoch::meshes {

namespace {

constexpr int checkerFlutes = 24;
constexpr float fluteDepth = 0.02f;

float checkerFluteAmount(float theta, float height)
{
    return fluteGroove(theta, checkerFlutes, 2.0f) * heightBand(height, 0.045f, 0.2f, 0.02f);
}

} // namespace

Mesh buildFlutedChecker()
{
    // Drawn at 0.88: 0.81 across, so that five fit along a point 0.82 apart, and 0.22 high,
    // the table's stacking step. The face is recessed inside a rim so stacks rest rim on rim.
    LatheProfile profile({0.0f, 0.0f}, palette::pieceLacquer);
    profile.lineTo({0.43f, 0.0f})
        .crease()
        .arcTo({0.46f, 0.03f}, {0.43f, 0.03f}, 3)
        .lineTo({0.46f, 0.215f}, 3)
        .arcTo({0.43f, 0.25f}, {0.43f, 0.215f}, 3)
        .lineTo({0.36f, 0.25f})
        .crease()
        .lineTo({0.345f, 0.235f})
        .crease()
        .lineTo({0.1f, 0.235f})
        .crease()
        .lineTo({0.07f, 0.243f})
        .lineTo({0.0f, 0.245f});
    // A checker covers some forty pixels across at the table's camera distances, a flute about
    // five of them around its rim: two columns a flute and three rows up the side carry the
    // grooves there, and their shading does the rest. Thirty of them are on the table.
    LatheOptions options;
    options.segments = checkerFlutes * 2;
    options.radialModulation = [](float theta, float height, float radius) {
        return radius - fluteDepth * checkerFluteAmount(theta, height);
    };
    options.colorShade = [](float theta, float height) {
        return 1.0f - 0.3f * checkerFluteAmount(theta, height);
    };
    return lathe(profile, options);
}

Mesh buildRiverJadeGem()
{
    // Drawn at 0.82: 0.31 across and 0.16 high, the table's layer step for heaped gems. A flat
    // base so it lies still, a girdle and a brilliant-like crown of offset facets.
    return facetedRings({{0.1f, 0.0f, 0.0f},
                         {0.175f, 0.05f, 0.5f},
                         {0.19f, 0.085f, 0.0f},
                         {0.19f, 0.1f, 0.0f},
                         {0.15f, 0.155f, 0.5f},
                         {0.09f, 0.19f, 0.0f}},
                        8, palette::polishedStone);
}

} // namespace brimmoch::meshes
