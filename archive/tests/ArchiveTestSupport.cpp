/*
 * Helpers for the archive tests. They write files into a scratch folder, produce seeded text-like
 * data, and read and write whole files. They also take an archive apart and put it back together:
 * the four bytes "TWAK", a 32-bit little-endian manifest length, the manifest text, then the
 * payload. withEditedManifest combines splitArchive, an edit and assembleArchive, so a test can
 * corrupt just the manifest while the payload bytes stay untouched.
 */
#include "ArchiveTestSupport.h"

#include <atomic>
#include <fstream>
#include <unistd.h>

namespace archive_test {

std::filesystem::path ScratchFolder::writeFile(std::string_view name, const Bytes& bytes) const
{
    const std::filesystem::path path = pathOf(name);
    // Parent folders are created first so nested names such as "loose/board.twmesh" can be written
    // in one call.
    std::filesystem::create_directories(path.parent_path());
    writeAll(path, bytes);
    return path;
}

Bytes bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

Bytes compressibleBytes(std::size_t length, std::uint32_t seed)
{
    constexpr std::string_view words[] = {"vertex ",  "meshlet ", "normal ", "board ", "tile ",
                                          "checker ", "0.125 ",   "-1.5 ",   "\n"};
    Bytes bytes;
    bytes.reserve(length);
    // The seed is scrambled once, so that nearby seeds such as 1 and 2 start from far-apart states
    // and give different word sequences.
    std::uint32_t state = seed * 2654435761u + 1;
    while (bytes.size() < length) {
        state = state * 1664525u + 1013904223u;
        // The top byte of the state (0 to 255), taken modulo the nine words, picks the next word.
        // The low bits of this linear congruential step vary less, which is why they are not used.
        const std::string_view word = words[(state >> 24) % std::size(words)];
        // The last word is cut short to hit the exact length; for example, length 3 with "vertex "
        // first yields "ver".
        for (const char character : word) {
            if (bytes.size() == length) {
                break;
            }
            bytes.push_back(static_cast<std::uint8_t>(character));
        }
    }
    return bytes;
}

Bytes readAll(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void writeAll(const std::filesystem::path& path, const Bytes& bytes)
{
    // Truncation makes the file hold exactly these bytes even when it already existed and was
    // longer.
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
}

ArchiveParts splitArchive(const Bytes& archive)
{
    // Bytes 4 to 7 form the manifest length, lowest byte first; bytes 2A 01 00 00 give 298. Byte 7
    // is cast to unsigned because as a promoted int, a value of 0x80 or more shifted by 24 would
    // not fit in a signed int.
    const std::uint32_t manifestLength = archive.at(4) | archive.at(5) << 8 | archive.at(6) << 16 |
                                         static_cast<std::uint32_t>(archive.at(7)) << 24;
    const auto manifestBegin = archive.begin() + 8;
    const auto payloadBegin = manifestBegin + manifestLength;
    ArchiveParts parts;
    // The manifest spans manifestLength bytes right after the 8-byte header; everything after it
    // is payload.
    parts.manifest = platform::json::decode(std::string(manifestBegin, payloadBegin));
    parts.payload.assign(payloadBegin, archive.end());
    return parts;
}

Bytes assembleArchive(std::string_view manifestText, const Bytes& payload)
{
    Bytes archive = bytesOf("TWAK");
    const auto length = static_cast<std::uint32_t>(manifestText.size());
    // Writes the length lowest byte first; a 298-byte manifest gives 2A 01 00 00, matching what
    // splitArchive reads.
    for (int shift = 0; shift < 32; shift += 8) {
        archive.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    archive.insert(archive.end(), manifestText.begin(), manifestText.end());
    archive.insert(archive.end(), payload.begin(), payload.end());
    return archive;
}

Bytes assembleArchive(const ArchiveParts& parts)
{
    // The manifest is re-encoded compactly and its length recomputed, so an edit that changes its
    // size still yields a consistent header.
    return assembleArchive(platform::json::encodeCompact(parts.manifest), parts.payload);
}

Bytes withEditedManifest(const Bytes& archive,
                         const std::function<void(platform::json::Value&)>& edit)
{
    ArchiveParts parts = splitArchive(archive);
    edit(parts.manifest);
    return assembleArchive(parts);
}

} // namespace archive_test
