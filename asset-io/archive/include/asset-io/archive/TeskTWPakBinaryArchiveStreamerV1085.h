#pragma once

// The packed asset archive (".twpak"): "TWAK", a 32-bit little-endian manifest length, a
// compact JSON manifest, then one LZFSE stream per entry, back to back. The writer replaces the
// archive atomically and proves every entry reads back; the reader hands out an entry's bytes
// only after their size and SHA-256 digest match the manifest.

#include "asset-io/archive/TeskTWPakStreamReceiptV1085.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gpu {
class Device;
}

class TeskTWPakBinaryArchiveStreamerV1085 {
public:
    TeskTWPakBinaryArchiveStreamerV1085() = delete;

    // Packs the readable, non-empty regular files among fileURLs, in their order, into a new
    // archive at archiveURL, creating its folder. Files that cannot be read, are empty, are no
    // regular files, exceed the size caps or cannot be compressed are skipped without an error.
    // Throws std::filesystem::filesystem_error when the folder cannot be created or the archive
    // cannot be written (an existing archive then stays as it was), and the JSON coder's
    // EncodingError when the manifest cannot be encoded. The device, when given, only serves
    // the timed load of the finished archive.
    static TeskTWPakStreamReceiptV1085
    packFilesToTWPak(const std::vector<std::filesystem::path>& fileURLs,
                     const std::filesystem::path& archiveURL, platform::gpu::Device* device);

    // The verified bytes of the first entry named `named`, or `named` followed by ".twmesh";
    // nothing on any failure. Never throws.
    static std::optional<std::vector<std::uint8_t>>
    extractEntryData(std::string_view named, const std::filesystem::path& from);

private:
    static std::optional<std::vector<std::uint8_t>>
    compressLZFSE(std::span<const std::uint8_t> bytes);
    static std::optional<std::vector<std::uint8_t>>
    decompressLZFSE(std::span<const std::uint8_t> stream, std::int64_t expectedSize);
    static std::string sha256Hex(std::span<const std::uint8_t> bytes);
};
