// Feeds arbitrary bytes to the packed asset archive reader as an archive file. Whatever the
// bytes, the reader must answer without crashing, reading outside its buffers or allocating
// beyond its caps. An empty corpus folder first receives a few archives packed by the writer.

#include "asset-io/archive/TWPakArchiveLayout.h"
#include "asset-io/archive/TeskTWPakBinaryArchiveStreamerV1085.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
        if (descriptor < 0)
            std::abort();
        return MemoryArchive{descriptor, "/proc/self/fd/" + std::to_string(descriptor)};
    }();
    return archive;
}

void storeArchive(std::span<const std::uint8_t> bytes)
{
    const int descriptor = memoryArchive().descriptor;
    if (::ftruncate(descriptor, 0) != 0)
        std::abort();
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::pwrite(descriptor, bytes.data() + written, bytes.size() - written,
                                       static_cast<off_t>(written));
        if (count <= 0)
            std::abort();
        written += static_cast<std::size_t>(count);
    }
}

void writeFile(const std::filesystem::path& path, std::string_view contents)
{
    std::ofstream(path, std::ios::binary) << contents;
}

// Seeds of every LZFSE block kind the writer produces: a compressible text, a tiny file and one
// stored without the mesh extension.
void packSeeds(const std::filesystem::path& corpus)
{
    const std::filesystem::path sources = std::filesystem::temp_directory_path() /
                                          ("twpak-fuzz-seeds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(sources);
    std::string board;
    for (int row = 0; row < 60; ++row)
        board += "vertex " + std::to_string(row % 7) + " 0.125 -1.5 meshlet " +
                 std::to_string(row) + "\n";
    writeFile(sources / "board.twmesh", board);
    writeFile(sources / "dice.twmesh", "dice");
    writeFile(sources / "Tile", "tile tile tile tile tile tile tile tile");
    TeskTWPakBinaryArchiveStreamerV1085::packFilesToTWPak(
        {sources / "board.twmesh", sources / "dice.twmesh", sources / "Tile"},
        corpus / "seed-three-entries.twpak", nullptr);
    TeskTWPakBinaryArchiveStreamerV1085::packFilesToTWPak({sources / "dice.twmesh"},
                                                          corpus / "seed-one-entry.twpak", nullptr);
    std::filesystem::remove_all(sources);
}

} // namespace

// The first argument that is no option is the corpus folder libFuzzer adds its inputs to.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    for (int index = 1; index < *argc; ++index) {
        const std::string_view argument = (*argv)[index];
        if (argument.starts_with('-'))
            continue;
        std::error_code error;
        if (std::filesystem::is_directory(argument, error) &&
            std::filesystem::is_empty(argument, error)) {
            try {
                packSeeds(argument);
            } catch (const std::exception&) {
                // Without seeds the run merely starts from scratch.
            }
        }
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    storeArchive(bytes);

    // Names the fuzzer cannot guess: the ones the manifest itself holds.
    std::vector<std::string> names = {"board", "board.twmesh", ""};
    if (const std::optional<twpak::ArchiveLayout> layout = twpak::decodeArchiveLayout(bytes)) {
        for (const TeskTWPakEntryV1085& entry : layout->manifest.entries) {
            if (names.size() >= maximumEntriesLookedUp)
                break;
            twpak::entryBlob(bytes, *layout, entry);
            names.push_back(entry.name);
        }
    }
    for (const std::string& name : names)
        TeskTWPakBinaryArchiveStreamerV1085::extractEntryData(name, memoryArchive().path);
    return 0;
}
