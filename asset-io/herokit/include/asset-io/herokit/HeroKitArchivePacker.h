#pragma once

// Hero kits packed into packed asset archives: the six catalog meshes with their own read-back
// proof, the shooter title's three hero meshes through the general writer, and the lookup of
// that title's default hero archive.

#include "archive/TeskTWPakStreamReceiptV1085.h"
#include "asset-io/herokit/TeskBlenderHeroKitCatalogV1040.h"

#include "platform/gpu/Forward.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

class HeroKitArchivePacker {
public:
    HeroKitArchivePacker() = delete;

    static constexpr std::array<std::string_view, 3> sootmireV90HeroFilenames = {
        "Arch_MercyWalkInLobby_V1150.twmesh",
        "Prop_ConEdPowerCore_V1150.twmesh",
        "Prop_ConEdSubstationSocket_V1150.twmesh",
    };
    static constexpr std::string_view defaultSootmireArchiveFilename = "SootmireV90_Heroes.twpak";

    // The located canonical hero kits, in catalog order and named by their catalog names, in a
    // version-1085 archive that is read back and checked entry by entry, then timed loading
    // into video memory. Missing, unreadable, empty or uncompressible files leave no entry.
    // Throws what TeskTWPakBinaryArchiveStreamerV1085::packAndVerifyNamedFiles throws.
    static TeskTWPakStreamReceiptV1085 packVerifyAndStreamHeroKits(
        platform::gpu::Device& device, const std::filesystem::path& archiveURL,
        const HeroAssetLocations& locations = HeroAssetLocations::standard());

    // The located shooter-title heroes through the general writer (version 1165); throws what
    // it throws. None located gives an archive without entries.
    static TeskTWPakStreamReceiptV1085 packSootmireV90HeroesArchive(
        platform::gpu::Device& device, const std::filesystem::path& archiveURL,
        const HeroAssetLocations& locations = HeroAssetLocations::standard());

    // The first regular file named "SootmireV90_Heroes.twpak" in the override folder, the
    // resource folder's "GoldenVaultPack" and "Assets3D" subfolders, the resource folder, then
    // the developer's folder; none when there is none. Never fails.
    static std::optional<std::filesystem::path> resolveDefaultSootmireTWPakURL(
        const std::optional<std::filesystem::path>& directoryOverride,
        const HeroAssetLocations& locations = HeroAssetLocations::standard());
};
