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
        if (entry.uncompressedBytes < 0 || entry.uncompressedBytes > maximumEntryBytes) {
            return false;
        }
        total += entry.uncompressedBytes;
        if (total > maximumTotalBytes) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::vector<std::uint8_t>> readArchiveFile(const std::filesystem::path& archiveURL)
{
    return platform::readRegularFile(archiveURL, maximumArchiveBytes);
}

std::optional<ArchiveLayout> decodeArchiveLayout(std::span<const std::uint8_t> archiveBytes)
{
    if (archiveBytes.size() < minimumArchiveBytes) {
        return std::nullopt;
    }
    if (!std::equal(magic.begin(), magic.end(), archiveBytes.begin())) {
        return std::nullopt;
    }
    const std::uint64_t manifestLength = platform::littleEndian::readUInt32(archiveBytes, 4);
    const std::uint64_t payloadStart = headerBytes + manifestLength;
    if (archiveBytes.size() < payloadStart) {
        return std::nullopt;
    }

    const std::string_view manifestText(reinterpret_cast<const char*>(archiveBytes.data()) +
                                            headerBytes,
                                        static_cast<std::size_t>(manifestLength));
    ArchiveLayout layout;
    try {
        layout.manifest = TeskTWPakManifestV1085::fromJSON(platform::json::decode(manifestText));
    } catch (const platform::json::DecodingError&) {
        return std::nullopt;
    } catch (const platform::json::Value::exception&) {
        return std::nullopt;
    }
    if (!recordsSizesWithinCaps(layout.manifest)) {
        return std::nullopt;
    }
    layout.payloadStart = payloadStart;
    return layout;
}

const TeskTWPakEntryV1085* findEntry(const TeskTWPakManifestV1085& manifest, std::string_view named)
{
    const std::string alternateName = named.ends_with(meshExtension)
                                          ? std::string(named)
                                          : std::string(named) + std::string(meshExtension);
    for (const TeskTWPakEntryV1085& entry : manifest.entries) {
        if (namesAreCanonicallyEquivalent(entry.name, named) ||
            namesAreCanonicallyEquivalent(entry.name, alternateName)) {
            return &entry;
        }
    }
    return nullptr;
}

std::optional<std::span<const std::uint8_t>> entryBlob(std::span<const std::uint8_t> archiveBytes,
                                                       const ArchiveLayout& layout,
                                                       const TeskTWPakEntryV1085& entry)
{
    if (entry.payloadOffset < 0 || entry.compressedBytes < 0) {
        return std::nullopt;
    }
    const std::uint64_t size = archiveBytes.size();
    const auto offset = static_cast<std::uint64_t>(entry.payloadOffset);
    const auto length = static_cast<std::uint64_t>(entry.compressedBytes);
    // Each step is compared with what is left of the file, so no sum can wrap around.
    if (layout.payloadStart > size || offset > size - layout.payloadStart) {
        return std::nullopt;
    }
    const std::uint64_t start = layout.payloadStart + offset;
    if (length > size - start) {
        return std::nullopt;
    }
    return archiveBytes.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
}

} // namespace twpak
