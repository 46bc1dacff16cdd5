// The game's mesh vault: the folder and archive the engine loads the twelve meshes from. The
// fallback folder is a build setting (by default the vault folder of the build tree).

#include "app/BrimmochTarvelWorld.h"

const VollaryVaultSpec& BrimmochTarvelWorld::vaultSpec()
{
    static const VollaryVaultSpec spec{
        .vaultSubfolderName = "BrimmochVault",
        .pakFilename = "brimmoch_tarvel_vault.twpak",
        .fallbackAbsoluteVaultPath = BRIMMOCH_FALLBACK_VAULT_PATH,
        .bespokeStems = {"Board_BackgammonCabinet_V1", "Board_InlaidPoint_V1",
                         "Piece_FlutedChecker_V1", "Die_DoublingCube_V1", "Board_BabylonianUr_V1",
                         "Tile_SacredRosette_V1", "Die_TetraPyramid_V1", "Board_MancalaRosewood_V1",
                         "Piece_RiverJadeGem_V1", "Prop_BrassOilLamp_V1", "Prop_CarvedGoblet_V1",
                         "Die_PrecisionIvory_V1"},
        // The dice keep their authored origin at their centre, where they spin.
        .centeredOriginStems = {"Die_PrecisionIvory_V1", "Die_TetraPyramid_V1"},
        .includeGoldenVaultPerimeterTrees = false,
    };
    return spec;
}
