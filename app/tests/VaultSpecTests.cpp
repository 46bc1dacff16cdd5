/*
 * Checks that the world's vault description is the same object on every call and that its contents
 * match the game's own folder, package file, absolute fallback path and twelve bespoke meshes, in
 * their listed order.
 */
#include "app/BrimmochTarvelWorld.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <tuple>
#include <vector>

TEST(VaultSpec, BuiltOnceWithTheGameMeshes)
{
    const VollaryVaultSpec& first = BrimmochTarvelWorld::vaultSpec();
    const VollaryVaultSpec& second = BrimmochTarvelWorld::vaultSpec();
    EXPECT_EQ(&first, &second);
    // std::tie compares all six fields at once, so a second call that returned a spec with any
    // field changed would fail here too.
    const auto fields = [](const VollaryVaultSpec& spec) {
        return std::tie(spec.vaultSubfolderName, spec.pakFilename, spec.fallbackAbsoluteVaultPath,
                        spec.bespokeStems, spec.centeredOriginStems,
                        spec.includeGoldenVaultPerimeterTrees);
    };
    EXPECT_EQ(fields(first), fields(second));

    EXPECT_EQ(first.vaultSubfolderName, "BrimmochVault");
    EXPECT_EQ(first.pakFilename, "brimmoch_tarvel_vault.twpak");
    EXPECT_TRUE(std::filesystem::path(first.fallbackAbsoluteVaultPath).is_absolute())
        << first.fallbackAbsoluteVaultPath;
    EXPECT_EQ(first.bespokeStems,
              (std::vector<std::string>{
                  "Board_BackgammonCabinet_V1", "Board_InlaidPoint_V1", "Piece_FlutedChecker_V1",
                  "Die_DoublingCube_V1", "Board_BabylonianUr_V1", "Tile_SacredRosette_V1",
                  "Die_TetraPyramid_V1", "Board_MancalaRosewood_V1", "Piece_RiverJadeGem_V1",
                  "Prop_BrassOilLamp_V1", "Prop_CarvedGoblet_V1", "Die_PrecisionIvory_V1"}));
    // Only the two dice are listed here, a subset of the bespoke stems.
    EXPECT_EQ(first.centeredOriginStems,
              (std::set<std::string>{"Die_PrecisionIvory_V1", "Die_TetraPyramid_V1"}));
    EXPECT_FALSE(first.includeGoldenVaultPerimeterTrees);
}
