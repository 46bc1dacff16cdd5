#pragma once

// The packed asset archive (".twpak"): "TWAK", a 32-bit little-endian manifest length, a
// compact JSON manifest, then one LZFSE stream per entry, back to back. The writer replaces the
// archive atomically and proves every entry reads back; the reader hands out an entry's bytes
// only after their size and SHA-256 digest match the manifest.

#include "archive/TeskTWPakStreamReceiptV1085.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twpak {
struct ArchiveLayout;
}

struct TeskTWPakEntryV1085;
struct TeskTWPakManifestV1085;

namespace platform::gpu {
class Device;
}

// A file to pack and the name its entry gets.
struct NamedArchiveFile {
    std::string name;
    std::filesystem::path file;
};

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

    // The verified bytes of one entry of an archive already read, so that many entries cost
    // one read; nothing when its blob lies beyond the bytes, does not decode to its recorded
    // size or has another digest. Never throws.
    static std::optional<std::vector<std::uint8_t>>
    verifiedEntryData(std::span<const std::uint8_t> archiveBytes,
                      const twpak::ArchiveLayout& layout, const TeskTWPakEntryV1085& entry);

    // The bytes an entry's blob decodes to, when they have the entry's size and digest; for
    // blobs read from the file one by one (twpak::readEntryBlob). Never throws.
    static std::optional<std::vector<std::uint8_t>>
    verifiedContent(std::span<const std::uint8_t> blob, const TeskTWPakEntryV1085& entry);

    // The hero-kit packer's road, manifest version 1085: packs the files in their order under
    // their given names, skipping them as packFilesToTWPak does, then reads the archive back,
    // walks the manifest it decodes and checks every entry's digest (an entry whose range lies
    // beyond the file read back fails the check), and times one load of the archive (0.25 ms
    // when it cannot be timed). Throws std::filesystem::filesystem_error when the folder cannot
    // be created or the archive cannot be written or read back, and the JSON coder's errors
    // when the manifest cannot be encoded or the one read back does not decode.
    static TeskTWPakStreamReceiptV1085
    packAndVerifyNamedFiles(const std::vector<NamedArchiveFile>& files,
                            const std::filesystem::path& archiveURL, platform::gpu::Device& device);

private:
    struct PackedEntries;
    // Reads, compresses and lines up the packable files: the manifest and the payload area.
    static PackedEntries packEntries(const std::vector<NamedArchiveFile>& files,
                                     std::int64_t version);
    // Creates the archive's folder and replaces the archive atomically; returns its length.
    static std::uint64_t writeArchive(const std::filesystem::path& archiveURL,
                                      const PackedEntries& packed);

    // Whether every written entry reads back from the archive file intact, in one pass over
    // the entries, each blob read from the file as it is checked.
    static bool verifyReadBack(const std::filesystem::path& archiveURL,
                               const TeskTWPakManifestV1085& written);

    static std::optional<std::vector<std::uint8_t>>
    compressLZFSE(std::span<const std::uint8_t> bytes);
    static std::optional<std::vector<std::uint8_t>>
    decompressLZFSE(std::span<const std::uint8_t> stream, std::int64_t expectedSize);
    static std::string sha256Hex(std::span<const std::uint8_t> bytes);
};
