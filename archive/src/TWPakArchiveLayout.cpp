/*
 * Reads and checks the layout of an archive: a header holding the magic and, at byte 4, a
 * little-endian 32-bit manifest length, then the JSON manifest text, then the entries' compressed
 * blobs. decodeLayout does every check. decodeArchiveLayout feeds it a whole archive held in
 * memory, while readArchiveLayout reads only the header and manifest from a file descriptor and
 * hands those bytes to it, so both paths accept and refuse the same archives. entryBlobRange turns
 * an entry's offset and length into a range bounded by the archive size. readEntryBlob and
 * entryBlob use that range to fetch a blob from a file or from bytes.
 */
#include "archive/TWPakArchiveLayout.h"

#include "platform/json/Json.h"

#include "CanonicalEquivalence.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/RegularFileReader.h"

#include <algorithm>
#include <string>

namespace twpak {

namespace {

// Each recorded size is at most maximumEntryBytes, so the running sum cannot overflow before
// it is compared with the total cap.
bool recordsSizesWithinCaps(const TeskTWPakManifestV1085& manifest)
{
    std::int64_t total = 0;
    for (const TeskTWPakEntryV1085& entry : manifest.entries) {
        // A negative size would lower the running total and let later entries slip under the total
        // cap, so it is refused along with sizes beyond the per-entry cap.
        if (entry.uncompressedBytes < 0 || entry.uncompressedBytes > maximumEntryBytes) {
            return false;
        }
        total += entry.uncompressedBytes;
        // The total is checked after each addition, so the first entry that pushes it past the cap
        // refuses the whole manifest, even when every entry passes on its own.
        if (total > maximumTotalBytes) {
            return false;
        }
    }
    return true;
}

// The layout of an archive of archiveSize bytes from its first bytes, `head`, which hold at
// least its header and manifest when the archive is whole.
std::optional<ArchiveLayout> decodeLayout(std::span<const std::uint8_t> head,
                                          std::uint64_t archiveSize)
{
    // Anything shorter than the minimum, or without a full header in `head`, is refused before the
    // magic or the length field is read.
    if (archiveSize < minimumArchiveBytes || head.size() < headerBytes) {
        return std::nullopt;
    }
    if (!std::equal(magic.begin(), magic.end(), head.begin())) {
        return std::nullopt;
    }
    // The 32-bit length is widened to 64 bits, so adding headerBytes to it cannot wrap.
    const std::uint64_t manifestLength = platform::littleEndian::readUInt32(head, 4);
    const std::uint64_t payloadStart = headerBytes + manifestLength;
    // The manifest must end inside both the archive and `head`, so a length field pointing past
    // the end of a truncated file is refused here.
    if (archiveSize < payloadStart || head.size() < payloadStart) {
        return std::nullopt;
    }

    // The view points into `head` without copying and carries its own length, so the text needs no
    // terminator.
    const std::string_view manifestText(reinterpret_cast<const char*>(head.data()) + headerBytes,
                                        static_cast<std::size_t>(manifestLength));
    ArchiveLayout layout;
    // Malformed JSON and errors from reading keys out of the decoded value both end as no layout,
    // so callers see a single kind of failure.
    try {
        layout.manifest = TeskTWPakManifestV1085::fromJSON(platform::json::decode(manifestText));
    } catch (const platform::json::DecodingError&) {
        return std::nullopt;
    } catch (const platform::json::Value::exception&) {
        return std::nullopt;
    }
    // A layout is returned only when every recorded size and their sum are within the caps.
    if (!recordsSizesWithinCaps(layout.manifest)) {
        return std::nullopt;
    }
    layout.payloadStart = payloadStart;
    return layout;
}

} // namespace

// The whole file is read into memory, with maximumArchiveBytes passed as the reader's cap.
std::optional<std::vector<std::uint8_t>> readArchiveFile(const std::filesystem::path& archiveURL)
{
    return platform::readRegularFile(archiveURL, maximumArchiveBytes);
}

std::optional<ArchiveLayout> decodeArchiveLayout(std::span<const std::uint8_t> archiveBytes)
{
    // For bytes in memory, the head and the archive are the same span, so the archive size is the
    // buffer's length.
    return decodeLayout(archiveBytes, archiveBytes.size());
}

std::optional<ArchiveLayout> readArchiveLayout(const platform::FileDescriptor& file,
                                               std::uint64_t archiveSize)
{
    // The size is checked before any read, so a file said to be too large costs nothing.
    if (archiveSize < minimumArchiveBytes || archiveSize > maximumArchiveBytes) {
        return std::nullopt;
    }
    // Only the header is read at first, to learn the manifest length.
    std::vector<std::uint8_t> head(headerBytes);
    if (!platform::readExactlyAt(file, 0, head)) {
        return std::nullopt;
    }
    const std::uint64_t payloadStart = headerBytes + platform::littleEndian::readUInt32(head, 4);
    // A payload start past the stated size is refused before the buffer grows. Because archiveSize
    // is at most maximumArchiveBytes, the resize below is bounded too.
    if (payloadStart > archiveSize) {
        return std::nullopt;
    }
    head.resize(static_cast<std::size_t>(payloadStart));
    // The header bytes already in the buffer are kept, and the manifest is read in right after
    // them.
    if (!platform::readExactlyAt(file, headerBytes, std::span(head).subspan(headerBytes))) {
        return std::nullopt;
    }
    // This is the same decoder used for bytes in memory, with `head` ending at the payload start.
    // It repeats the magic and length checks.
    return decodeLayout(head, archiveSize);
}

const TeskTWPakEntryV1085* findEntry(const TeskTWPakManifestV1085& manifest, std::string_view named)
{
    // The name is tried as given and also with meshExtension appended, so a name without the
    // extension can match an entry that has it. A name that already ends with the extension is
    // simply tried twice.
    const std::string alternateName = named.ends_with(meshExtension)
                                          ? std::string(named)
                                          : std::string(named) + std::string(meshExtension);
    // The first match in manifest order wins, so of two equivalent names the later one is never
    // found.
    for (const TeskTWPakEntryV1085& entry : manifest.entries) {
        if (namesAreCanonicallyEquivalent(entry.name, named) ||
            namesAreCanonicallyEquivalent(entry.name, alternateName)) {
            return &entry;
        }
    }
    return nullptr;
}

std::optional<BlobRange> entryBlobRange(std::uint64_t archiveSize, const ArchiveLayout& layout,
                                        const TeskTWPakEntryV1085& entry)
{
    // Negative manifest values are refused before the casts to unsigned, where they would become
    // huge.
    if (entry.payloadOffset < 0 || entry.compressedBytes < 0) {
        return std::nullopt;
    }
    const auto offset = static_cast<std::uint64_t>(entry.payloadOffset);
    const auto length = static_cast<std::uint64_t>(entry.compressedBytes);
    // Each step is compared with what is left of the file, so no sum can wrap around.
    if (layout.payloadStart > archiveSize || offset > archiveSize - layout.payloadStart) {
        return std::nullopt;
    }
    const std::uint64_t start = layout.payloadStart + offset;
    if (length > archiveSize - start) {
        return std::nullopt;
    }
    return BlobRange{start, length};
}

bool readEntryBlob(const platform::FileDescriptor& file, std::uint64_t archiveSize,
                   const ArchiveLayout& layout, const TeskTWPakEntryV1085& entry,
                   std::vector<std::uint8_t>& blob)
{
    const std::optional<BlobRange> range = entryBlobRange(archiveSize, layout, entry);
    if (!range) {
        return false;
    }
    // The caller's buffer is reused, resized to exactly the blob's length.
    blob.resize(static_cast<std::size_t>(range->length));
    return platform::readExactlyAt(file, range->start, blob);
}

std::optional<std::span<const std::uint8_t>> entryBlob(std::span<const std::uint8_t> archiveBytes,
                                                       const ArchiveLayout& layout,
                                                       const TeskTWPakEntryV1085& entry)
{
    const std::optional<BlobRange> range = entryBlobRange(archiveBytes.size(), layout, entry);
    if (!range) {
        return std::nullopt;
    }
    // The casts fit in size_t because the range lies inside archiveBytes, whose size is itself a
    // size_t.
    return archiveBytes.subspan(static_cast<std::size_t>(range->start),
                                static_cast<std::size_t>(range->length));
}

} // namespace twpak
