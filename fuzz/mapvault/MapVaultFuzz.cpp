// Feeds arbitrary map files to the local vault of raid maps. The input holds up to eight files,
// split at zero bytes (which no JSON text holds), written as "<n>.json" into a scratch vault
// folder that also holds one map of ours and things a loader must pass over: the same map
// under another extension, a folder and a FIFO with ".json" names. Loading the folder must
// neither block nor throw, and must give exactly the maps that read on their own, ours among
// them, newest first: one bad file may not cost the others. Saving each map of the input again must
// put its file inside the folder under its id, or refuse an id that is not a single file name,
// and that folder must then load as the maps last saved under each id.

#include "SmallQuarantine.h"

#include "TallowickCreatorStudio/UserMaps/TeskUGCVaultStorageV1175.h"

#include "platform/json/Json.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace json = platform::json;
using Record = TeskUGCRaidMapRecordV1175;
using Vault = TeskUGCVaultStorageV1175;

constexpr std::size_t maximumFiles = 8;

Record residentMap()
{
    Record map = Vault::flagshipRaidPacks().front();
    // Every run decodes it; one placement shows as much as all of them.
    map.placements.resize(std::min<std::size_t>(map.placements.size(), 1));
    map.id = "resident_map";
    map.createdISO = "2026-01-01T00:00:00Z";
    return map;
}

void writeFile(const fs::path& path, std::string_view contents)
{
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!stream) {
        std::abort();
    }
}

// Made once a process, in memory where the system offers it, and removed when the process ends.
class ScratchFolders {
public:
    ScratchFolders()
    {
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        m_root = base / ("mapvault-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(resaved());
        Vault::saveLocally(m_resident, vault());
        Record elsewhere = m_resident;
        elsewhere.id = "not_a_map_file";
        writeFile(vault() / "notes.txt", json::encodePretty(elsewhere.toJSON()));
        elsewhere.id = "one_level_down";
        Vault::saveLocally(elsewhere, vault() / "nested.json");
        // A reader that opened this FIFO for reading would wait forever for a writer.
        if (::mkfifo((vault() / "pipe.json").c_str(), 0600) != 0) {
            std::abort();
        }
    }

    ~ScratchFolders()
    {
        std::error_code error;
        fs::remove_all(m_root, error);
    }

    ScratchFolders(const ScratchFolders&) = delete;
    ScratchFolders& operator=(const ScratchFolders&) = delete;

    fs::path vault() const { return m_root / "vault"; }
    fs::path resaved() const { return m_root / "resaved"; }
    const Record& resident() const { return m_resident; }

private:
    fs::path m_root;
    Record m_resident = residentMap();
};

const ScratchFolders& scratch()
{
    static const ScratchFolders folders;
    return folders;
}

std::vector<std::string_view> splitFiles(std::string_view input)
{
    std::vector<std::string_view> files;
    while (files.size() + 1 < maximumFiles) {
        const std::size_t end = input.find('\0');
        if (end == std::string_view::npos) {
            break;
        }
        files.push_back(input.substr(0, end));
        input.remove_prefix(end + 1);
    }
    files.push_back(input);
    return files;
}

std::optional<Record> readOnItsOwn(std::string_view text)
{
    try {
        return Record::fromJSON(json::decode(text));
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

// Each expected map matched by a loaded one of its own; the order is checked apart.
bool sameMaps(std::vector<Record> expected, const std::vector<Record>& loaded)
{
    if (expected.size() != loaded.size()) {
        return false;
    }
    for (const Record& map : loaded) {
        const auto match = std::find(expected.begin(), expected.end(), map);
        if (match == expected.end()) {
            return false;
        }
        expected.erase(match);
    }
    return true;
}

bool newestFirst(const std::vector<Record>& maps)
{
    return std::is_sorted(maps.begin(), maps.end(), [](const Record& left, const Record& right) {
        return left.createdISO > right.createdISO;
    });
}

void checkLoaded(const std::vector<std::string_view>& files, const std::vector<Record>& loaded)
{
    std::vector<Record> expected = {scratch().resident()};
    for (const std::string_view file : files) {
        if (std::optional<Record> map = readOnItsOwn(file)) {
            expected.push_back(std::move(*map));
        }
    }
    if (!sameMaps(std::move(expected), loaded) || !newestFirst(loaded)) {
        std::abort();
    }
}

bool isSingleFileName(const std::string& id)
{
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
           id.find('\0') == std::string::npos;
}

// The maps last saved under each id.
std::map<std::string, Record> saveAgain(const std::vector<Record>& maps, const fs::path& folder)
{
    std::map<std::string, Record> saved;
    for (const Record& map : maps) {
        try {
            const fs::path file = Vault::saveLocally(map, folder);
            if (!isSingleFileName(map.id) || file != folder / (map.id + ".json") ||
                !fs::is_regular_file(file)) {
                std::abort();
            }
            saved.insert_or_assign(map.id, map);
        } catch (const fs::filesystem_error& error) {
            // A name too long for the file system is its error; only a bad name is ours.
            if ((error.code() == std::errc::invalid_argument) == isSingleFileName(map.id)) {
                std::abort();
            }
        }
    }
    return saved;
}

// Listed before anything is removed, so that the listing never runs over removed entries.
void clearFolder(const fs::path& folder)
{
    const std::vector<fs::directory_entry> entries{fs::directory_iterator(folder), {}};
    for (const fs::directory_entry& entry : entries) {
        fs::remove_all(entry.path());
    }
}

// The resident map is the same in every run, so only the maps of the input are saved again;
// a run whose files hold no map writes nothing.
void checkSavedAgain(const std::vector<Record>& loaded)
{
    std::vector<Record> fromInput;
    bool skippedResident = false;
    for (const Record& map : loaded) {
        if (!skippedResident && map == scratch().resident()) {
            skippedResident = true;
            continue;
        }
        fromInput.push_back(map);
    }
    if (fromInput.empty()) {
        return;
    }
    const fs::path folder = scratch().resaved();
    const std::map<std::string, Record> saved = saveAgain(fromInput, folder);
    const std::vector<Record> reloaded = Vault::loadLocalVault(folder);
    if (reloaded.size() != saved.size() || !newestFirst(reloaded)) {
        std::abort();
    }
    for (const Record& map : reloaded) {
        const auto last = saved.find(map.id);
        if (last == saved.end() || !(last->second == map)) {
            std::abort();
        }
    }
    clearFolder(folder);
}

// The files of the last run that this run does not write over.
void removeFiles(const fs::path& folder, std::size_t from, std::size_t to)
{
    for (std::size_t index = from; index < to; ++index) {
        fs::remove(folder / (std::to_string(index) + ".json"));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Files are written over in place from run to run rather than made and removed again.
    static std::size_t filesOfLastRun = 0;
    const fs::path vault = scratch().vault();
    const std::vector<std::string_view> files =
        splitFiles(std::string_view(reinterpret_cast<const char*>(data), size));
    for (std::size_t index = 0; index < files.size(); ++index) {
        writeFile(vault / (std::to_string(index) + ".json"), files[index]);
    }
    removeFiles(vault, files.size(), filesOfLastRun);
    filesOfLastRun = files.size();

    const std::vector<Record> loaded = Vault::loadLocalVault(vault);
    checkLoaded(files, loaded);
    checkSavedAgain(loaded);
    return 0;
}
