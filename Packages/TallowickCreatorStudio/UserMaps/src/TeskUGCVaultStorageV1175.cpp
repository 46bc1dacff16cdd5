/*
 * The vault's file work. It chooses the folder, checks that the id is a single file name, and
 * writes sorted-key pretty JSON atomically. It lists the folder, reads each entry through the
 * bounded regular-file reader, and sorts the maps newest first. Saving reports failure by
 * throwing; loading reports nothing and only leaves out what fails. The store's vaultStillHolds
 * reads the same "<id>.json" path, so any change to the naming must be made in both places.
 */
#include "TallowickCreatorStudio/UserMaps/TeskUGCVaultStorageV1175.h"

#include "MapFileReading.h"

#include "platform/core/AtomicFileWriter.h"
#include "platform/core/Folders.h"
#include "platform/json/Json.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The id names the map's file, so it must stay a single name inside the vault folder. A zero
// byte would end the name early on its way to the system.
bool isSingleFileName(std::string_view id)
{
    // "siege" passes, while "..", "a/b" and an empty id fail. A backslash passes, so an id holding
    // backslashes is still one name where "/" is the only separator.
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
           id.find('\0') == std::string_view::npos;
}

fs::path folderOrVault(const std::optional<fs::path>& directory)
{
    return directory ? *directory : TeskUGCVaultStorageV1175::localVaultDirectory();
}

// The folder's entries, one level deep, hidden ones included; nothing when the listing fails
// at any point.
std::optional<std::vector<fs::path>> listFolder(const fs::path& folder)
{
    std::error_code error;
    // The error_code overloads turn every listing failure into nothing instead of an exception.
    fs::directory_iterator entry(folder, error);
    if (error) {
        return std::nullopt;
    }
    std::vector<fs::path> entries;
    // A failed increment can leave the iterator at its end, which ends the loop before the body
    // sees the error. That is why the error is checked again after the loop.
    for (const fs::directory_iterator end; entry != end; entry.increment(error)) {
        if (error) {
            return std::nullopt;
        }
        entries.push_back(entry->path());
    }
    if (error) {
        return std::nullopt;
    }
    return entries;
}

std::optional<TeskUGCRaidMapRecordV1175> readMap(const fs::path& file)
{
    const std::optional<std::string> text =
        usermaps::readRegularFile(file, TeskUGCVaultStorageV1175::maximumMapFileBytes);
    if (!text) {
        return std::nullopt;
    }
    try {
        return TeskUGCRaidMapRecordV1175::fromJSON(platform::json::decode(*text));
    } catch (const platform::json::DecodingError&) {
        return std::nullopt;
    }
}

} // namespace

fs::path TeskUGCVaultStorageV1175::localVaultDirectory()
{
    // With no Application Support folder, the vault falls back to the temporary folder.
    fs::path base = platform::Folders::applicationSupport();
    if (base.empty()) {
        base = platform::Folders::temporary();
    }
    return base / "TallowickTesk" / "UGCBlueprints";
}

fs::path TeskUGCVaultStorageV1175::saveLocally(const TeskUGCRaidMapRecordV1175& map,
                                               const std::optional<fs::path>& directory)
{
    const fs::path folder = folderOrVault(directory);
    // The check comes before any folder is made, so a bad id leaves nothing behind. The folder
    // passed to the error is stripped again by the store's describeSaveError.
    if (!isSingleFileName(map.id)) {
        throw fs::filesystem_error("The raid map id is not a single file name", folder,
                                   std::make_error_code(std::errc::invalid_argument));
    }
    // Encoded before anything is created, so that a map that cannot be written leaves nothing.
    const std::string text =
        platform::json::encodePretty(map.toJSON(), platform::json::KeyOrder::sorted);
    fs::create_directories(folder);
    const fs::path file = folder / (map.id + ".json");
    // Atomic, so the loader and vaultStillHolds never read a half-written file; an older file of
    // that name is replaced.
    platform::writeFileAtomically(file, text);
    return file;
}

std::vector<TeskUGCRaidMapRecordV1175>
TeskUGCVaultStorageV1175::loadLocalVault(const std::optional<fs::path>& directory)
{
    std::vector<TeskUGCRaidMapRecordV1175> maps;
    try {
        const std::optional<std::vector<fs::path>> entries = listFolder(folderOrVault(directory));
        if (!entries) {
            return maps;
        }
        for (const fs::path& entry : *entries) {
            // The test is case-sensitive, so ".JSON" is skipped; a file named just ".json" has no
            // extension and is skipped too.
            if (entry.extension() != ".json") {
                continue;
            }
            // The id inside a file is not checked against the file's name, so two files can yield
            // maps with the same id, and both are kept.
            if (std::optional<TeskUGCRaidMapRecordV1175> map = readMap(entry)) {
                maps.push_back(std::move(*map));
            }
        }
    } catch (const std::exception&) {
        // Only memory can run out here; the vault reports nothing.
        return {};
    }
    // Compares createdISO as text, newest first. Equal stamps keep the listing order, which the
    // file system decides.
    std::stable_sort(maps.begin(), maps.end(), [](const auto& left, const auto& right) {
        return left.createdISO > right.createdISO;
    });
    return maps;
}

TeskUGCVaultStorageV1175::RoundTripCheck
TeskUGCVaultStorageV1175::verifyPublishAndReloadRoundTrip(const fs::path& tempDirectory)
{
    try {
        // The first flagship has 4 props and a fresh stamp.
        const TeskUGCRaidMapRecordV1175 saved = flagshipRaidPacks().front();
        const fs::path file = saveLocally(saved, tempDirectory);
        const std::int64_t byteSize = static_cast<std::int64_t>(platform::readFile(file).size());

        const std::vector<TeskUGCRaidMapRecordV1175> loaded = loadLocalVault(tempDirectory);
        const auto reloaded = std::find_if(loaded.begin(), loaded.end(),
                                           [&](const auto& map) { return map.id == saved.id; });
        if (reloaded == loaded.end()) {
            return {};
        }
        // ok needs the reloaded map to equal the saved one field by field, floats included, and
        // the file to be under 4096 bytes. For this map propCount is 4.
        return {.ok = *reloaded == saved && byteSize < 4096,
                .byteSize = byteSize,
                .propCount = static_cast<std::int64_t>(reloaded->placements.size())};
    } catch (const std::exception&) {
        return {};
    }
}
