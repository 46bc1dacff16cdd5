// The start-up cache's reader on any file in the user's cache folder, the one way both the
// material arrays and the pipeline cache handed to the driver come back: an entry written by
// the cache itself, then cut, lengthened or altered anywhere (header, key, length, digest or
// contents), or any bytes at all, read for its own key or another, under any size limit.
//
// What read gives back must be exactly what the cache would have written for that key (so a
// damaged entry is never handed on, only made afresh), never more than the limit; an entry as
// written, within the limit, always reads back whole.
//
// The input: a byte of options, the limit (two bytes), the contents (a text), then the damage:
// a byte of kind, an offset (two bytes) and a text.

#include "FuzzInput.h"
#include "SmallQuarantine.h"

#include "engine/render/materials/StartupCache.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view entry = "pipeline-cache";

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "startupcache: %s\n", what);
        std::abort();
    }
}

// One cache folder a process, which XDG_CACHE_HOME names, removed when the process ends.
class ScratchCache {
public:
    ScratchCache()
    {
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        m_root = base / ("startupcache-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        ::setenv("XDG_CACHE_HOME", m_root.c_str(), 1);
    }
    ~ScratchCache()
    {
        std::error_code error;
        fs::remove_all(m_root, error);
    }
    ScratchCache(const ScratchCache&) = delete;
    ScratchCache& operator=(const ScratchCache&) = delete;

    fs::path entryPath() const { return m_root / "vollary" / entry; }

    std::vector<char> entryBytes() const
    {
        std::ifstream stream(entryPath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    }

    void replaceEntry(const std::vector<char>& bytes) const
    {
        std::ofstream stream(entryPath(), std::ios::binary | std::ios::trunc);
        stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

private:
    fs::path m_root;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ScratchCache cache;
    FuzzInput input(std::span<const std::uint8_t>(data, size));
    const std::uint8_t options = input.byte();
    const std::uint64_t limit = input.integer<std::uint16_t>();
    const std::string_view text = input.text(8192);
    const std::span<const std::byte> contents = StartupCache::bytesOf(text);
    const StartupCache::Key key = StartupCache::keyOf(
        {StartupCache::bytesOf("pipeline table 1"), StartupCache::bytesOf(text.substr(0, 3))});
    StartupCache::Key readKey = key;
    if ((options & 1) != 0) {
        readKey[options % readKey.size()] ^= 0x40;
    }

    check(StartupCache::write(entry, key, contents), "the cache folder takes no entry");
    const std::vector<char> written = cache.entryBytes();
    std::vector<char> damaged = written;
    const std::uint8_t kind = input.byte();
    const std::size_t offset = input.integer<std::uint16_t>() % (damaged.size() + 1);
    const std::string_view other = input.text(256);
    switch (kind % 5) {
    case 0:
        break;
    case 1:
        damaged.resize(offset);
        break;
    case 2:
        if (offset < damaged.size()) {
            damaged[offset] = static_cast<char>(damaged[offset] ^ (input.byte() | 1));
        }
        break;
    case 3:
        damaged.insert(damaged.begin() + static_cast<std::ptrdiff_t>(offset), other.begin(),
                       other.end());
        break;
    default:
        damaged.assign(other.begin(), other.end());
        break;
    }
    cache.replaceEntry(damaged);

    const std::optional<std::vector<std::byte>> stored = StartupCache::read(entry, readKey, limit);
    const bool asWritten = damaged == written && readKey == key;
    if (asWritten && contents.size() <= limit) {
        check(stored.has_value() &&
                  std::equal(stored->begin(), stored->end(), contents.begin(), contents.end()),
              "an entry as written does not read back whole");
    }
    if (!stored) {
        return 0;
    }
    check(stored->size() <= limit, "an entry beyond the limit was read");
    // What came back, written again under the key it was read for, must be the file as it lies.
    check(StartupCache::write(entry, readKey, *stored), "the cache folder takes no entry");
    check(cache.entryBytes() == damaged, "a damaged entry was handed on");
    return 0;
}
