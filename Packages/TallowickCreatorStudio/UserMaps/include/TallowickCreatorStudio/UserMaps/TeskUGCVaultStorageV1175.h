#pragma once

// The local vault of user raid maps: one pretty-printed JSON file per map, named by the map's
// id, in "TallowickTesk/UGCBlueprints" under Application Support. It keeps nothing in memory:
// every load reads the folder again and every save writes one file atomically. It also holds
// the three flagship maps that exist only in code, and a write-and-reload self-check.

#include "TallowickCreatorStudio/UserMaps/TeskUGCRaidMapRecordV1175.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

class TeskUGCVaultStorageV1175 {
public:
    TeskUGCVaultStorageV1175() = delete;

    struct RoundTripCheck {
        bool ok = false;
        std::int64_t byteSize = 0;
        std::int64_t propCount = 0;
    };

    // The type name of a map record, locally and in the cloud.
    static constexpr std::string_view recordType = "TeskUGCStageBlueprint";

    // Computed on every call; creates nothing.
    static std::filesystem::path localVaultDirectory();

    // Built afresh on every call, stamped with the current time.
    static std::vector<TeskUGCRaidMapRecordV1175> flagshipRaidPacks();

    // Writes the map as "<id>.json" into `directory` (the vault folder when absent), creating
    // the folder, and returns the file's path; an existing file of that name is replaced.
    // Throws std::filesystem::filesystem_error (invalid_argument) before touching anything when
    // the id is not a single file name (empty, ".", "..", holding "/" or a zero byte), the file
    // system's error when the folder cannot be made or the file written, and the JSON coder's
    // EncodingError for a NaN or infinite number.
    static std::filesystem::path
    saveLocally(const TeskUGCRaidMapRecordV1175& map,
                const std::optional<std::filesystem::path>& directory = std::nullopt);

    // The maps of the regular ".json" files of `directory` (the vault folder when absent),
    // newest first; symbolic links and files that cannot be read, exceed maximumMapFileBytes or
    // do not decode are left out, and a folder that cannot be listed gives no maps. Never
    // throws.
    static std::vector<TeskUGCRaidMapRecordV1175>
    loadLocalVault(const std::optional<std::filesystem::path>& directory = std::nullopt);

    // Saves the first flagship map into tempDirectory, reads the file and the folder back and
    // compares; any failure gives (false, 0, 0). The file is left in place. Never throws.
    static RoundTripCheck
    verifyPublishAndReloadRoundTrip(const std::filesystem::path& tempDirectory);

    // A map is about a kilobyte of JSON; larger files in the folder are not maps of ours.
    static constexpr std::uint64_t maximumMapFileBytes = 16 * 1024 * 1024;
};
