#include "archive/TeskTWPakBinaryArchiveStreamerV1085.h"

#include "ArchiveLoadTiming.h"
#include "PackedEntries.h"
#include "platform/core/RegularFileReader.h"
#include "StreamReceiptFigures.h"
#include "archive/TWPakArchiveLayout.h"
#include "archive/TeskTWPakManifestV1085.h"
#include "platform/compression/Lzfse.h"
#include "platform/core/AtomicFileWriter.h"
#include "platform/core/LittleEndian.h"
#include "platform/json/Json.h"
#include "platform/crypto/Sha256.h"

#include <limits>
#include <system_error>

namespace {

constexpr std::int64_t writerVersion = 1165;
constexpr std::size_t encoderHeadroomBytes = 4096;

void createArchiveFolder(const std::filesystem::path& archiveURL)
{
    const std::filesystem::path folder = archiveURL.parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder);
    }
}

// An archive beyond the 32-bit manifest length or the reader's size cap could never be read
// back, so it is refused as too large instead of being written.
void checkArchiveLength(const std::filesystem::path& archiveURL, std::string_view manifestText,
                        std::uint64_t archiveLength)
{
    if (manifestText.size() > std::numeric_limits<std::uint32_t>::max() ||
        archiveLength > twpak::maximumArchiveBytes) {
        throw std::filesystem::filesystem_error("packed asset archive too large", archiveURL,
                                                std::make_error_code(std::errc::file_too_large));
    }
}

// The magic and the manifest's length.
std::vector<std::uint8_t> archiveHeader(std::string_view manifestText)
{
    std::vector<std::uint8_t> header(twpak::magic.begin(), twpak::magic.end());
    platform::littleEndian::appendUInt32(header, static_cast<std::uint32_t>(manifestText.size()));
    return header;
}

} // namespace

TeskTWPakBinaryArchiveStreamerV1085::PackedEntries
TeskTWPakBinaryArchiveStreamerV1085::packEntries(const std::vector<NamedArchiveFile>& files,
                                                 std::int64_t version)
{
    PackedEntries packed{{"TWAK", version, "LZFSE", {}}, {}, 0};
    // One buffer for every file: each would otherwise be read into memory fresh from the
    // system, which costs more than the read itself.
    std::vector<std::uint8_t> bytes;
    for (const NamedArchiveFile& file : files) {
        if (!platform::readRegularFileInto(file.file, twpak::maximumEntryBytes, bytes) ||
            bytes.empty()) {
            continue;
        }
        const auto length = static_cast<std::int64_t>(bytes.size());
        if (length > twpak::maximumTotalBytes - packed.totalRawBytes) {
            continue;
        }
        std::optional<std::vector<std::uint8_t>> blob = compressLZFSE(bytes);
        if (!blob) {
            continue;
        }
        packed.manifest.entries.push_back(
            {file.name, length, static_cast<std::int64_t>(blob->size()),
             static_cast<std::int64_t>(packed.payloadBytes), sha256Hex(bytes)});
        packed.payloadBytes += blob->size();
        packed.blobs.push_back(std::move(*blob));
        packed.totalRawBytes += length;
    }
    return packed;
}

std::uint64_t
TeskTWPakBinaryArchiveStreamerV1085::writeArchive(const std::filesystem::path& archiveURL,
                                                  const PackedEntries& packed)
{
    createArchiveFolder(archiveURL);
    const std::string manifestText = platform::json::encodeCompact(packed.manifest.toJSON());
    const std::uint64_t archiveLength =
        twpak::headerBytes + manifestText.size() + packed.payloadBytes;
    checkArchiveLength(archiveURL, manifestText, archiveLength);
    const std::vector<std::uint8_t> header = archiveHeader(manifestText);
    std::vector<std::span<const std::byte>> pieces{
        std::as_bytes(std::span(header)),
        std::as_bytes(std::span(manifestText.data(), manifestText.size()))};
    for (const std::vector<std::uint8_t>& blob : packed.blobs) {
        pieces.push_back(std::as_bytes(std::span(blob)));
    }
    platform::writeFileAtomically(archiveURL, pieces);
    return archiveLength;
}

TeskTWPakStreamReceiptV1085 TeskTWPakBinaryArchiveStreamerV1085::packFilesToTWPak(
    const std::vector<std::filesystem::path>& fileURLs, const std::filesystem::path& archiveURL,
    platform::gpu::Device* device)
{
    std::vector<NamedArchiveFile> files;
    files.reserve(fileURLs.size());
    for (const std::filesystem::path& fileURL : fileURLs) {
        files.push_back({fileURL.filename().string(), fileURL});
    }
    PackedEntries packed = packEntries(files, writerVersion);
    const std::uint64_t archiveLength = writeArchive(archiveURL, packed);
    packed.blobs = {};
    const TeskTWPakManifestV1085& manifest = packed.manifest;

    // Reads back through the reader's own checks, once for all entries, so what is verified
    // is what a later reader will get.
    const bool allVerified = !manifest.entries.empty() && verifyReadBack(archiveURL, manifest);

    const twpak::ArchiveLoadTiming timing =
        twpak::timeArchiveLoad(archiveURL, archiveLength, device);
    return twpak::makeStreamReceipt(
        {archiveURL.string(), static_cast<std::int64_t>(manifest.entries.size()),
         packed.totalRawBytes, static_cast<std::int64_t>(archiveLength), allVerified, timing});
}

std::optional<std::vector<std::uint8_t>>
TeskTWPakBinaryArchiveStreamerV1085::extractEntryData(std::string_view named,
                                                      const std::filesystem::path& from)
{
    try {
        const std::optional<std::vector<std::uint8_t>> archive = twpak::readArchiveFile(from);
        if (!archive) {
            return std::nullopt;
        }
        const std::optional<twpak::ArchiveLayout> layout = twpak::decodeArchiveLayout(*archive);
        if (!layout) {
            return std::nullopt;
        }
        const TeskTWPakEntryV1085* entry = twpak::findEntry(layout->manifest, named);
        if (!entry) {
            return std::nullopt;
        }
        return verifiedEntryData(*archive, *layout, *entry);
    } catch (...) {
        // The reader's callers rely on an answer, never an exception (out of memory included).
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>>
TeskTWPakBinaryArchiveStreamerV1085::verifiedEntryData(std::span<const std::uint8_t> archiveBytes,
                                                       const twpak::ArchiveLayout& layout,
                                                       const TeskTWPakEntryV1085& entry)
{
    const std::optional<std::span<const std::uint8_t>> blob =
        twpak::entryBlob(archiveBytes, layout, entry);
    if (!blob) {
        return std::nullopt;
    }
    return verifiedContent(*blob, entry);
}

std::optional<std::vector<std::uint8_t>>
TeskTWPakBinaryArchiveStreamerV1085::verifiedContent(std::span<const std::uint8_t> blob,
                                                     const TeskTWPakEntryV1085& entry)
{
    try {
        std::optional<std::vector<std::uint8_t>> bytes =
            decompressLZFSE(blob, entry.uncompressedBytes);
        if (!bytes || sha256Hex(*bytes) != entry.sha256Hex) {
            return std::nullopt;
        }
        return bytes;
    } catch (...) {
        // The reader's callers rely on an answer, never an exception (out of memory included).
        return std::nullopt;
    }
}

bool TeskTWPakBinaryArchiveStreamerV1085::verifyReadBack(const std::filesystem::path& archiveURL,
                                                         const TeskTWPakManifestV1085& written)
{
    const platform::FileDescriptor file = platform::openForReading(archiveURL);
    const std::optional<std::uint64_t> archiveSize = platform::regularFileSize(file);
    if (!archiveSize) {
        return false;
    }
    const std::optional<twpak::ArchiveLayout> layout = twpak::readArchiveLayout(file, *archiveSize);
    if (!layout) {
        return false;
    }
    // Each blob is read from the file on its own, into one buffer: a copy of the whole archive
    // would cost as much fresh memory as the archive is long.
    std::vector<std::uint8_t> blob;
    // Looked up by name as a reader would, so that two files of one name fail here.
    for (const TeskTWPakEntryV1085& entry : written.entries) {
        const TeskTWPakEntryV1085* found = twpak::findEntry(layout->manifest, entry.name);
        if (!found || found->uncompressedBytes != entry.uncompressedBytes ||
            found->sha256Hex != entry.sha256Hex) {
            return false;
        }
        if (!twpak::readEntryBlob(file, *archiveSize, *layout, *found, blob) ||
            !verifiedContent(blob, *found)) {
            return false;
        }
    }
    return true;
}

std::optional<std::vector<std::uint8_t>>
TeskTWPakBinaryArchiveStreamerV1085::compressLZFSE(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) {
        return std::vector<std::uint8_t>();
    }
    std::vector<std::uint8_t> stream(bytes.size() + encoderHeadroomBytes);
    const std::size_t length = platform::compression::lzfseEncodeBuffer(stream, bytes);
    if (length == 0) {
        return std::nullopt;
    }
    stream.resize(length);
    return stream;
}

std::optional<std::vector<std::uint8_t>>
TeskTWPakBinaryArchiveStreamerV1085::decompressLZFSE(std::span<const std::uint8_t> stream,
                                                     std::int64_t expectedSize)
{
    // The size comes from a manifest: it is capped before anything is allocated for it.
    if (expectedSize < 0 || expectedSize > twpak::maximumEntryBytes) {
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(expectedSize);
    std::vector<std::uint8_t> bytes(size);
    // A stream that would decode to more fills the buffer and counts as decoded here; the
    // digest comparison then decides.
    if (platform::compression::lzfseDecodeBuffer(bytes, stream) != size) {
        return std::nullopt;
    }
    return bytes;
}

std::string TeskTWPakBinaryArchiveStreamerV1085::sha256Hex(std::span<const std::uint8_t> bytes)
{
    return platform::crypto::sha256Hex(bytes);
}
