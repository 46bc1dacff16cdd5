#pragma once

// The hero kit: the six showcase meshes the packages ship as version-2 meshlet mesh files,
// where to find them, and loading one into two GPU buffers with its audit. The file is decoded
// by the engine's meshlet mesh reader, which treats it as outside input.

#include "asset-io/herokit/TeskHeroKitAuditV1040.h"
#include "asset-io/herokit/TeskHeroVertexV1040.h"
#include "asset-io/herokit/TeskLoadedTWMSv2HeroV1040.h"

#include "platform/gpu/Forward.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The folders a hero file is looked for in. An empty path takes no part.
struct HeroAssetLocations {
    // The developer's "GoldenVaultPack" folder, searched first.
    std::filesystem::path developerFolder;
    // The application's resource folder: its "GoldenVaultPack" subfolder, then itself.
    std::filesystem::path resourceFolder;

    // The build's developer folder (none unless configured) and "Resources" beside the
    // executable.
    static HeroAssetLocations standard();
};

// A hero mesh decoded on the CPU, ready for upload.
struct DecodedHeroMesh {
    TeskHeroKitAuditV1040 audit;
    std::vector<TeskHeroVertexV1040> vertices;
    std::vector<std::uint32_t> indices;
};

class TeskBlenderHeroKitCatalogV1040 {
public:
    TeskBlenderHeroKitCatalogV1040() = delete;

    // In the order of the showcase's slots.
    static constexpr std::array<std::string_view, 6> canonicalFilenames = {
        "Hero_GrandPiano_V1040.twmesh",    "Hero_CrystalChandelier_V1040.twmesh",
        "Hero_CoopMoverBot_V1040.twmesh",  "Hero_PlasmaCoreTank_V1040.twmesh",
        "Hero_GolfProAvatar_V1040.twmesh", "Hero_SiliconDiePackage_V1040.twmesh",
    };

    // The first regular file of that name in the developer folder, the resource folder's
    // "GoldenVaultPack" subfolder, then the resource folder. None as well for a name that is
    // not a single path component, so that no lookup leaves its folder.
    static std::optional<std::filesystem::path>
    locateHeroAsset(std::string_view filename,
                    const HeroAssetLocations& locations = HeroAssetLocations::standard());

    // The located file decoded and uploaded into two shared buffers; none when it is missing,
    // unreadable, refused by the reader, has no triangle, or a buffer cannot be made.
    static std::optional<TeskLoadedTWMSv2HeroV1040>
    loadTWMSv2(std::string_view filename, platform::gpu::Device& device,
               const HeroAssetLocations& locations = HeroAssetLocations::standard());

    // The file's bytes decoded as a version-2 mesh; none for any other version and whatever
    // the meshlet mesh reader refuses. The audit's file size is the length of `file`.
    static std::optional<DecodedHeroMesh> decodeTWMSv2(std::span<const std::uint8_t> file,
                                                       std::string_view filename);
};
