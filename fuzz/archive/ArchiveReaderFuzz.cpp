// Feeds arbitrary bytes to the packed asset archive reader as an archive file. Whatever the
// bytes, the reader must answer without crashing, reading outside its buffers or allocating
// beyond its caps, and what it accepts must be what the manifest records: an entry's blob is
// exactly its recorded range of the payload area, and the bytes handed out for a name are as
// long as the entry found for that name records and have its SHA-256 digest. An archive whose
// layout does not decode yields nothing at all. The readers `twpak extract` uses, which read
// the layout and each blob from the open file rather than from the whole file in memory, must
// agree with those: the same layout or none, the same blob or none, and once verified the same
// bytes the reader hands out for the entry's name. The seeds in corpus/ are archives that the
// twpak tool packed from meshes of the authoring tool and a plain file.

#include "archive/TWPakArchiveLayout.h"
#include "archive/TeskTWPakBinaryArchiveStreamerV1085.h"
#include "platform/core/RegularFileReader.h"
#include "platform/crypto/Sha256.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t maximumEntriesLookedUp = 8;

// An anonymous in-memory file, reached by path like any archive, so no run leaves files behind.
struct MemoryArchive {
    int descriptor = -1;
    std::string path;
};

const MemoryArchive& memoryArchive()
{
    static const MemoryArchive archive = [] {
        const int descriptor = ::memfd_create("twpak-fuzz", MFD_CLOEXEC);
        if (descriptor < 0) {
            std::abort();
        }
        return MemoryArchive{descriptor, "/proc/self/fd/" + std::to_string(descriptor)};
    }();
    return archive;
}

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "archive: %s\n", what);
        std::abort();
    }
}

// The blob is the entry's own range, counted from the payload area, and lies inside the file.
void checkBlob(std::span<const std::uint8_t> bytes, const twpak::ArchiveLayout& layout,
               const TeskTWPakEntryV1085& entry)
{
    const std::optional<std::span<const std::uint8_t>> blob =
        twpak::entryBlob(bytes, layout, entry);
    if (!blob) {
        return;
    }
    const auto start = static_cast<std::uint64_t>(blob->data() - bytes.data());
    check(blob->data() >= bytes.data() && start + blob->size() <= bytes.size(),
          "a blob lies outside the archive");
    check(entry.payloadOffset >= 0 && entry.compressedBytes >= 0 &&
              start == layout.payloadStart + static_cast<std::uint64_t>(entry.payloadOffset) &&
              blob->size() == static_cast<std::uint64_t>(entry.compressedBytes),
          "a blob is not the range its entry records");
}

// Bytes handed out for a name are those the manifest records for the entry of that name.
void checkExtracted(const std::optional<twpak::ArchiveLayout>& layout, std::string_view name,
                    const std::optional<std::vector<std::uint8_t>>& extracted)
{
    if (!extracted) {
        return;
    }
    check(layout.has_value(), "an archive whose layout does not decode gave an entry");
    const TeskTWPakEntryV1085* entry = twpak::findEntry(layout->manifest, name);
    check(entry != nullptr, "a name without an entry gave bytes");
    check(static_cast<std::int64_t>(extracted->size()) == entry->uncompressedBytes,
          "an entry's bytes are not of the size its manifest records");
    check(platform::crypto::sha256Hex(*extracted) == entry->sha256Hex,
          "an entry's bytes do not have the digest its manifest records");
}

// The open file's readers, as the extract command drives them, agree with the readers of the
// whole file: the same layout, and for each entry it writes (the first of each name) the same
// blob, verified to the bytes the reader hands out for that name.
void checkFileReaders(std::span<const std::uint8_t> bytes,
                      const std::optional<twpak::ArchiveLayout>& layout)
{
    const platform::FileDescriptor file = platform::openForReading(memoryArchive().path);
    const std::optional<std::uint64_t> size = platform::regularFileSize(file);
    check(size == bytes.size(), "the archive file is not of the size stored");
    const std::optional<twpak::ArchiveLayout> read = twpak::readArchiveLayout(file, *size);
    check(read.has_value() == layout.has_value(),
          "the layout read from the file and the one decoded from its bytes disagree");
    if (!read) {
        return;
    }
    check(read->manifest == layout->manifest && read->payloadStart == layout->payloadStart,
          "the layout read from the file differs from the one decoded from its bytes");
    std::vector<std::uint8_t> blob;
    std::size_t looked = 0;
    for (const TeskTWPakEntryV1085& entry : read->manifest.entries) {
        if (looked++ == maximumEntriesLookedUp) {
            break;
        }
        const bool isRead = twpak::readEntryBlob(file, *size, *read, entry, blob);
        const std::optional<std::span<const std::uint8_t>> inMemory =
            twpak::entryBlob(bytes, *layout, entry);
        check(isRead == inMemory.has_value(),
              "a blob read from the file and one cut from its bytes disagree");
        if (!isRead) {
            continue;
        }
        check(std::equal(blob.begin(), blob.end(), inMemory->begin(), inMemory->end()),
              "a blob read from the file differs from its bytes");
        if (twpak::findEntry(read->manifest, entry.name) != &entry) {
            continue;
        }
        check(TeskTWPakBinaryArchiveStreamerV1085::verifiedContent(blob, entry) ==
                  TeskTWPakBinaryArchiveStreamerV1085::extractEntryData(entry.name,
                                                                        memoryArchive().path),
              "an entry verified for extracting differs from what the reader hands out");
    }
}

void storeArchive(std::span<const std::uint8_t> bytes)
{
    const int descriptor = memoryArchive().descriptor;
    if (::ftruncate(descriptor, 0) != 0) {
        std::abort();
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::pwrite(descriptor, bytes.data() + written, bytes.size() - written,
                                       static_cast<off_t>(written));
        if (count <= 0) {
            std::abort();
        }
        written += static_cast<std::size_t>(count);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    storeArchive(bytes);

    // Names the fuzzer cannot guess: the ones the manifest itself holds.
    std::vector<std::string> names = {"board", "board.twmesh", ""};
    const std::optional<twpak::ArchiveLayout> layout = twpak::decodeArchiveLayout(bytes);
    if (layout) {
        for (const TeskTWPakEntryV1085& entry : layout->manifest.entries) {
            if (names.size() >= maximumEntriesLookedUp) {
                break;
            }
            checkBlob(bytes, *layout, entry);
            names.push_back(entry.name);
        }
    }
    checkFileReaders(bytes, layout);
    for (const std::string& name : names) {
        checkExtracted(
            layout, name,
            TeskTWPakBinaryArchiveStreamerV1085::extractEntryData(name, memoryArchive().path));
    }
    return 0;
}
