/*
 * Pairs each of the twelve model names with the function that builds its mesh, in one table that
 * callers receive by reference and walk or search for the model they need.
 */
#include "tools/brimmoch-meshes/BrimmochStems.h"

namespace brimmoch::meshes {

const std::array<StemModel, 12>& brimmochStemModels()
{
    // A function-local static: the array is built on the first call, and every later call returns
    // that same array.
    static const std::array<StemModel, 12> models{{
        {"Board_BackgammonCabinet_V1", buildBackgammonCabinet},
        {"Board_InlaidPoint_V1", buildInlaidPoint},
        {"Piece_FlutedChecker_V1", buildFlutedChecker},
        {"Die_DoublingCube_V1", buildDoublingCube},
        {"Board_BabylonianUr_V1", buildBabylonianUrSquare},
        {"Tile_SacredRosette_V1", buildSacredRosette},
        {"Die_TetraPyramid_V1", buildTetraPyramidDie},
        {"Board_MancalaRosewood_V1", buildMancalaPit},
        {"Piece_RiverJadeGem_V1", buildRiverJadeGem},
        {"Prop_BrassOilLamp_V1", buildBrassOilLamp},
        {"Prop_CarvedGoblet_V1", buildCarvedGoblet},
        {"Die_PrecisionIvory_V1", buildPrecisionIvoryDie},
    }};
    return models;
}

} // namespace brimmoch::meshes
