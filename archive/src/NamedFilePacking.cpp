/*
 * Packs named files under manifest version 1085, writes the archive, then reads the whole file
 * back and checks every entry before timing a load and building the receipt. Unlike the archive
 * reader, which returns nothing, this path throws on a truncated read-back or a manifest that will
 * not decode. decodeManifestReadBack recovers the manifest, and the loop checks each blob's
 * decompressed size and digest against it.
 */
#include "archive/TeskTWPakBinaryArchiveStreamerV1085.h"

#include "ArchiveLoadTiming.h"
#include "PackedEntries.h"
#include "StreamReceiptFigures.h"
#include "archive/TWPakArchiveLayout.h"
#include "platform/core/LittleEndian.h"
#include "platform/json/Json.h"

#include <system_error>

namespace {

// The manifest read back, decoded without the reader's checks: a manifest that does not decode
// is an error here, not a missing entry.
TeskTWPakManifestV1085 decodeManifestReadBack(std::span<const std::uint8_t> archive,
                                              const std::filesystem::path& archiveURL)
{
    // The manifest length sits in bytes 4 to 7, after the magic. It is read only when the header
    // is present, so a short file gets 0 and reaches the throw below.
    const std::uint64_t manifestLength =
        archive.size() < twpak::headerBytes ? 0 : platform::littleEndian::readUInt32(archive, 4);
    // The subtraction follows the size check, so it cannot wrap. A 100-byte file recording a
    // 95-byte manifest has 92 bytes left and throws.
    if (archive.size() < twpak::headerBytes ||
        archive.size() - twpak::headerBytes < manifestLength) {
        throw std::filesystem::filesystem_error("packed asset archive read back is truncated",
                                                archiveURL,
                                                std::make_error_code(std::errc::io_error));
    }
    const std::string_view manifestText(reinterpret_cast<const char*>(archive.data()) +
                                            twpak::headerBytes,
                                        static_cast<std::size_t>(manifestLength));
    return TeskTWPakManifestV1085::fromJSON(platform::json::decode(manifestText));
}

} // namespace

TeskTWPakStreamReceiptV1085 TeskTWPakBinaryArchiveStreamerV1085::packAndVerifyNamedFiles(
    const std::vector<NamedArchiveFile>& files, const std::filesystem::path& archiveURL,
    platform::gpu::Device& device)
{
    constexpr std::int64_t heroKitVersion = 1085;
    PackedEntries packed = packEntries(files, heroKitVersion);
    const std::uint64_t archiveLength = writeArchive(archiveURL, packed);
    // The blobs are freed once written, before the whole archive is read back into memory.
    packed.blobs = {};

    const std::optional<std::vector<std::uint8_t>> archive = twpak::readArchiveFile(archiveURL);
    if (!archive) {
        throw std::filesystem::filesystem_error("packed asset archive cannot be read back",
                                                archiveURL,
                                                std::make_error_code(std::errc::io_error));
    }
    twpak::ArchiveLayout layout;
    layout.manifest = decodeManifestReadBack(*archive, archiveURL);
    // decodeManifestReadBack has already proved that at least 8 bytes exist, so this read is in
    // range.
    layout.payloadStart = twpak::headerBytes + platform::littleEndian::readUInt32(*archive, 4);

    // An empty manifest never counts as verified, and a different entry count fails without
    // checking any blob.
    bool allVerified = !packed.manifest.entries.empty() &&
                       layout.manifest.entries.size() == packed.manifest.entries.size();
    for (const TeskTWPakEntryV1085& entry : layout.manifest.entries) {
        // The loop stops at the first failed entry; later entries are not checked.
        if (!allVerified) {
            break;
        }
        const std::optional<std::span<const std::uint8_t>> blob =
            twpak::entryBlob(*archive, layout, entry);
        const std::optional<std::vector<std::uint8_t>> bytes =
            blob ? decompressLZFSE(*blob, entry.uncompressedBytes) : std::nullopt;
        allVerified = bytes && sha256Hex(*bytes) == entry.sha256Hex;
    }

    const twpak::ArchiveLoadTiming timing =
        twpak::timeArchiveLoad(archiveURL, archiveLength, &device, twpak::heroKitFallbackLatencyMs);
    return twpak::makeStreamReceipt(
        {archiveURL.string(), static_cast<std::int64_t>(packed.manifest.entries.size()),
         packed.totalRawBytes, static_cast<std::int64_t>(archiveLength), allVerified, timing});
}
