/*
 * Implements the start-up cache's files. An entry is one file named after the entry: a 16-byte
 * magic, the 32-byte key, the content length as 8 little-endian bytes, the 32-byte SHA-256 of the
 * contents, then the contents. A read takes the content length from the file's size, checks the
 * header's magic, key and length, reads the contents into the caller's memory and compares their
 * digest. A write builds the whole file in memory and replaces the old one through
 * writeFileAtomically.
 */
#include "engine/render/materials/StartupCache.h"

#include "platform/core/AtomicFileWriter.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/RegularFileReader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace StartupCache {

namespace {

// Magic, key, contents length, contents digest, then the contents.
constexpr std::array<char, 16> magic{'V', 'o', 'l', 'l', 'a', 'r', 'y', ' ',
                                     'c', 'a', 'c', 'h', 'e', ' ', '1', '\n'};
// The key starts at 16, the length at 48, the digest at 56, and the header is 88 bytes long.
constexpr std::size_t keyOffset = magic.size();
constexpr std::size_t lengthOffset = keyOffset + sizeof(Key);
constexpr std::size_t digestOffset = lengthOffset + sizeof(std::uint64_t);
constexpr std::size_t headerSize = digestOffset + sizeof(Key);

Key digestOf(std::span<const std::uint8_t> bytes)
{
    return platform::crypto::sha256(bytes);
}

// Reinterprets the bytes for the digest and for appending to byte vectors, without copying.
std::span<const std::uint8_t> asUnsigned(std::span<const std::byte> bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

void appendLength(std::vector<std::uint8_t>& bytes, std::uint64_t length)
{
    // Low 32 bits first, then the high ones: a length of 0x1_0000_0002 is stored as 02 00 00 00 01
    // 00 00 00.
    platform::littleEndian::appendUInt32(bytes, static_cast<std::uint32_t>(length));
    platform::littleEndian::appendUInt32(bytes, static_cast<std::uint32_t>(length >> 32));
}

std::uint64_t readLength(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    // The inverse of appendLength, reading the two 32-bit halves at offset and offset + 4.
    return std::uint64_t{platform::littleEndian::readUInt32(bytes, offset)} |
           std::uint64_t{platform::littleEndian::readUInt32(bytes, offset + 4)} << 32;
}

// The stored contents of an entry's file straight into contents, which the file's size already
// showed to be their length: false when the file is not an entry of key with contents of that
// length, or they do not match their digest.
bool readStoredContents(const platform::FileDescriptor& file, const Key& key,
                        std::span<std::byte> contents)
{
    std::array<std::uint8_t, headerSize> header{};
    // Views the caller's buffer as bytes so that the contents are read straight into it.
    const std::span<std::uint8_t> stored{reinterpret_cast<std::uint8_t*>(contents.data()),
                                         contents.size()};
    // The header is checked before anything else is read, so a file of another entry format or key
    // is rejected without reading its contents.
    if (!platform::readExactly(file, header) ||
        !std::equal(magic.begin(), magic.end(), header.begin()) ||
        !std::equal(key.begin(), key.end(), header.begin() + keyOffset) ||
        readLength(header, lengthOffset) != contents.size() ||
        !platform::readExactly(file, stored)) {
        return false;
    }
    const Key digest = digestOf(stored);
    // The contents stay in the caller's buffer even when their digest does not match.
    return std::equal(digest.begin(), digest.end(), header.begin() + digestOffset);
}

std::optional<std::filesystem::path> entryPath(std::string_view entryName)
{
    const auto cacheFolder = folder();
    if (!cacheFolder) {
        return std::nullopt;
    }
    return *cacheFolder / entryName;
}

// The entry's file, open for reading; not open when there is no cache folder or no such file.
platform::FileDescriptor openEntry(std::string_view entryName)
{
    const auto path = entryPath(entryName);
    return path ? platform::openForReading(*path) : platform::FileDescriptor(-1);
}

// The length of the contents the file holds as its size shows; none when it cannot hold an
// entry.
std::optional<std::uint64_t> contentLength(const platform::FileDescriptor& file)
{
    const std::optional<std::uint64_t> size = platform::regularFileSize(file);
    // A file shorter than the 88-byte header cannot be an entry; an 88-byte file holds empty
    // contents.
    if (!size || *size < headerSize) {
        return std::nullopt;
    }
    return *size - headerSize;
}

} // namespace

std::optional<std::filesystem::path> folder()
{
    // A relative XDG_CACHE_HOME is ignored, as every XDG-aware program ignores it.
    if (const char* cacheHome = std::getenv("XDG_CACHE_HOME");
        cacheHome != nullptr && std::filesystem::path(cacheHome).is_absolute()) {
        return std::filesystem::path(cacheHome) / "vollary";
    }
    if (const char* home = std::getenv("HOME");
        home != nullptr && std::filesystem::path(home).is_absolute()) {
        return std::filesystem::path(home) / ".cache" / "vollary";
    }
    return std::nullopt;
}

std::span<const std::byte> bytesOf(std::string_view text)
{
    // A view of the text, valid only as long as the text it was taken from.
    return std::as_bytes(std::span(text.data(), text.size()));
}

Key keyOf(std::initializer_list<std::span<const std::byte>> parts)
{
    // Each part is prefixed with its 8-byte length, so the parts "ab", "c" join to 02 00 00 00 00
    // 00 00 00 a b 01 00 00 00 00 00 00 00 c, which differs from the join of "a", "bc".
    std::vector<std::uint8_t> joined;
    for (const std::span<const std::byte> part : parts) {
        appendLength(joined, part.size());
        const auto bytes = asUnsigned(part);
        joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    return digestOf(joined);
}

std::optional<std::vector<std::byte>> read(std::string_view entryName, const Key& key,
                                           std::uint64_t maximumBytes)
{
    const platform::FileDescriptor file = openEntry(entryName);
    const std::optional<std::uint64_t> length = contentLength(file);
    // The size limit is checked before allocating, so an oversized file costs no memory.
    if (!length || *length > maximumBytes) {
        return std::nullopt;
    }
    std::vector<std::byte> contents(static_cast<std::size_t>(*length));
    if (!readStoredContents(file, key, contents)) {
        return std::nullopt;
    }
    return contents;
}

bool readInto(std::string_view entryName, const Key& key, std::span<std::byte> contents)
{
    const platform::FileDescriptor file = openEntry(entryName);
    // A file whose size shows another length is rejected before anything is read from it.
    return contentLength(file) == contents.size() && readStoredContents(file, key, contents);
}

bool write(std::string_view entryName, const Key& key, std::span<const std::byte> contents)
{
    const auto path = entryPath(entryName);
    if (!path) {
        return false;
    }
    std::vector<std::uint8_t> file(magic.begin(), magic.end());
    // Reserved so that the whole header and contents fit without reallocating as they are
    // appended.
    file.reserve(headerSize + contents.size());
    file.insert(file.end(), key.begin(), key.end());
    appendLength(file, contents.size());
    const Key digest = digestOf(asUnsigned(contents));
    file.insert(file.end(), digest.begin(), digest.end());
    const auto bytes = asUnsigned(contents);
    file.insert(file.end(), bytes.begin(), bytes.end());
    try {
        std::error_code ignored;
        // Errors from creating the folder are ignored here; only a filesystem_error thrown while
        // writing makes the result false.
        std::filesystem::create_directories(path->parent_path(), ignored);
        platform::writeFileAtomically(*path, std::as_bytes(std::span(file)));
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
    return true;
}

} // namespace StartupCache
