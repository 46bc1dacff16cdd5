/*
 * Gathers hero mesh files by name through the catalog's lookup and hands them to the archive
 * streamer in one of two ways. The six catalog meshes become named entries of an archive that is
 * read back and checked. The three shooter-title meshes go to the general writer as bare paths. It
 * also finds the default shooter-title archive by trying a fixed list of folders in order.
 */
#include "asset-io/herokit/HeroKitArchivePacker.h"

#include "archive/TeskTWPakBinaryArchiveStreamerV1085.h"

#include <string>
#include <system_error>
#include <vector>

namespace {

// A filesystem error, such as a missing folder or denied access, counts as no file instead of
// throwing.
bool isRegularFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

TeskTWPakStreamReceiptV1085
HeroKitArchivePacker::packVerifyAndStreamHeroKits(platform::gpu::Device& device,
                                                  const std::filesystem::path& archiveURL,
                                                  const HeroAssetLocations& locations)
{
    // Entries are named by catalog name, not by located path, so an entry's name is the same
    // whichever folder held the file. Files not found are skipped, and the rest keep catalog
    // order.
    std::vector<NamedArchiveFile> files;
    for (const std::string_view name : TeskBlenderHeroKitCatalogV1040::canonicalFilenames) {
        if (const auto located = TeskBlenderHeroKitCatalogV1040::locateHeroAsset(name, locations)) {
            files.push_back({std::string(name), *located});
        }
    }
    return TeskTWPakBinaryArchiveStreamerV1085::packAndVerifyNamedFiles(files, archiveURL, device);
}

TeskTWPakStreamReceiptV1085
HeroKitArchivePacker::packSootmireV90HeroesArchive(platform::gpu::Device& device,
                                                   const std::filesystem::path& archiveURL,
                                                   const HeroAssetLocations& locations)
{
    std::vector<std::filesystem::path> files;
    for (const std::string_view name : sootmireV90HeroFilenames) {
        if (const auto located = TeskBlenderHeroKitCatalogV1040::locateHeroAsset(name, locations)) {
            files.push_back(*located);
        }
    }
    // Bare paths carry no entry names. This writer takes the device by address.
    return TeskTWPakBinaryArchiveStreamerV1085::packFilesToTWPak(files, archiveURL, &device);
}

std::optional<std::filesystem::path> HeroKitArchivePacker::resolveDefaultSootmireTWPakURL(
    const std::optional<std::filesystem::path>& directoryOverride,
    const HeroAssetLocations& locations)
{
    // Candidates are built in search order, and an empty folder adds none. Unlike the hero mesh
    // lookup, the developer folder comes last here. With no override and both locations empty, the
    // result is none.
    std::vector<std::filesystem::path> candidates;
    if (directoryOverride) {
        candidates.push_back(*directoryOverride / defaultSootmireArchiveFilename);
    }
    if (!locations.resourceFolder.empty()) {
        candidates.push_back(locations.resourceFolder / "GoldenVaultPack" /
                             defaultSootmireArchiveFilename);
        candidates.push_back(locations.resourceFolder / "Assets3D" /
                             defaultSootmireArchiveFilename);
        candidates.push_back(locations.resourceFolder / defaultSootmireArchiveFilename);
    }
    if (!locations.developerFolder.empty()) {
        candidates.push_back(locations.developerFolder / defaultSootmireArchiveFilename);
    }
    for (const std::filesystem::path& candidate : candidates) {
        if (isRegularFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}
