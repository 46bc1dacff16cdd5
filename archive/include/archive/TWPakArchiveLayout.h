#pragma once

// Reading the layout of a packed asset archive without decoding any entry: its limits, the
// header and manifest, the lookup of an entry by name and the range of an entry's blob. Every
// value here comes from a file, so every size and offset is checked before it is used.

#include "archive/TeskTWPakEntryV1085.h"
#include "archive/TeskTWPakManifestV1085.h"
#include "platform/core/FileDescriptor.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace twpak {

inline constexpr std::array<std::uint8_t, 4> magic = {'T', 'W', 'A', 'K'};
// The magic and the manifest length.
inline constexpr std::uint64_t headerBytes = 8;
inline constexpr std::uint64_t minimumArchiveBytes = 12;
inline constexpr std::string_view meshExtension = ".twmesh";

// Caps on what a manifest may make a reader allocate. The writer keeps within them, so it never
// writes an archive that its reader refuses.
inline constexpr std::int64_t maximumEntryBytes = std::int64_t{256} << 20;
inline constexpr std::int64_t maximumTotalBytes = std::int64_t{1} << 30;
inline constexpr std::uint64_t maximumArchiveBytes = std::uint64_t{2} << 30;

struct ArchiveLayout {
    TeskTWPakManifestV1085 manifest;
    // 8 + the manifest length: where the payload area begins.
    std::uint64_t payloadStart = 0;
};

// The whole file, when it is a regular file of at most maximumArchiveBytes that can be read.
std::optional<std::vector<std::uint8_t>> readArchiveFile(const std::filesystem::path& archiveURL);

// Header and manifest; nothing when the bytes are shorter than 12, lack the magic, end before
// the manifest does, hold a manifest that does not decode, or record sizes beyond the caps.
std::optional<ArchiveLayout> decodeArchiveLayout(std::span<const std::uint8_t> archiveBytes);
// The same read from the start of an open archive file of archiveSize bytes, without reading
// its payload; nothing also when the file is larger than maximumArchiveBytes or ends early.
std::optional<ArchiveLayout> readArchiveLayout(const platform::FileDescriptor& file,
                                               std::uint64_t archiveSize);

// The first entry named `named` or, unless `named` already ends with ".twmesh", `named`
// followed by ".twmesh". Names are case-sensitive; canonically equivalent Unicode spellings
// match.
const TeskTWPakEntryV1085* findEntry(const TeskTWPakManifestV1085& manifest,
                                     std::string_view named);

// Where an entry's blob lies in an archive file, counted from the file's first byte.
struct BlobRange {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
};

// The entry's blob in an archive of archiveSize bytes; nothing when its offset or length is
// negative or it ends beyond the archive.
std::optional<BlobRange> entryBlobRange(std::uint64_t archiveSize, const ArchiveLayout& layout,
                                        const TeskTWPakEntryV1085& entry);

// Reads the entry's blob from an open archive file of archiveSize bytes into `blob`, whose
// storage is kept from one entry to the next; false when entryBlobRange gives no range or the
// file ends first.
bool readEntryBlob(const platform::FileDescriptor& file, std::uint64_t archiveSize,
                   const ArchiveLayout& layout, const TeskTWPakEntryV1085& entry,
                   std::vector<std::uint8_t>& blob);

// The entry's blob; nothing when its offset or length is negative or it ends beyond the bytes.
std::optional<std::span<const std::uint8_t>> entryBlob(std::span<const std::uint8_t> archiveBytes,
                                                       const ArchiveLayout& layout,
                                                       const TeskTWPakEntryV1085& entry);

} // namespace twpak
