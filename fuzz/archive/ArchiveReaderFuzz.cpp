// Feeds arbitrary bytes to the packed asset archive reader as an archive file. Whatever the
// bytes, the reader must answer without crashing, reading outside its buffers or allocating
// beyond its caps. The seeds in corpus/ are archives that the twpak tool packed from meshes of
// the authoring tool and a plain file.

#include "archive/TWPakArchiveLayout.h"
#include "archive/TeskTWPakBinaryArchiveStreamerV1085.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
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
    if (const std::optional<twpak::ArchiveLayout> layout = twpak::decodeArchiveLayout(bytes)) {
        for (const TeskTWPakEntryV1085& entry : layout->manifest.entries) {
            if (names.size() >= maximumEntriesLookedUp) {
                break;
            }
            twpak::entryBlob(bytes, *layout, entry);
            names.push_back(entry.name);
        }
    }
    for (const std::string& name : names) {
        TeskTWPakBinaryArchiveStreamerV1085::extractEntryData(name, memoryArchive().path);
    }
    return 0;
}
