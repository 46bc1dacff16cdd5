// Feeds arbitrary user settings to their three readers: the locale variables that choose the
// interface language, the XDG user-dirs.dirs file with HOME and the folder variables beside it,
// and the cloud database's settings file with its variable. The input is a sequence of texts:
// the four locale variables, HOME, the two folder variables, user-dirs.dirs, the cloud
// variable, cloud.conf and a byte saying whether that file is private to its owner. Each file
// is written into a scratch configuration folder that XDG_CONFIG_HOME names for the whole run.
//
// Whatever the texts, the language is one of ours and the preferred languages are non-empty
// pieces of the variables; every folder is an absolute path the system can open as named (no
// zero byte cuts it short), and a folder nobody set is the fallback under HOME; a connection
// string comes from the variable when it is set, else from a private settings file only, and
// is then one trimmed, non-empty line of it.

#include "FuzzInput.h"

#include "engine/world/VollaryLanguage.h"

#include "platform/cloud/CloudSettings.h"
#include "platform/core/Folders.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Settings are a few lines; longer texts only repeat the same loops.
constexpr std::size_t longestText = 1024;

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

void writeFile(const fs::path& path, std::string_view contents)
{
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    require(static_cast<bool>(stream));
}

// Made once a process, in memory where the system offers it, and removed when the process ends.
class ScratchConfiguration {
public:
    ScratchConfiguration()
    {
        const fs::path base =
            fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        m_root = base / ("usersettings-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "tallowick");
        writeFile(cloudSettings(), "");
        ::setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
    }

    ~ScratchConfiguration()
    {
        std::error_code error;
        fs::remove_all(m_root, error);
    }

    ScratchConfiguration(const ScratchConfiguration&) = delete;
    ScratchConfiguration& operator=(const ScratchConfiguration&) = delete;

    fs::path userDirectories() const { return m_root / "user-dirs.dirs"; }
    fs::path cloudSettings() const { return m_root / "tallowick" / "cloud.conf"; }

private:
    fs::path m_root;
};

const ScratchConfiguration& scratch()
{
    static const ScratchConfiguration configuration;
    return configuration;
}

// A variable as the environment holds it: its text up to the first zero byte, none when empty.
std::optional<std::string> variable(std::string_view text)
{
    std::string value(text.substr(0, text.find('\0')));
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

void setVariable(const char* name, const std::optional<std::string>& value)
{
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

void checkLanguage(FuzzInput& input)
{
    static constexpr std::array<std::string_view, 4> names{"LANGUAGE", "LC_ALL", "LC_MESSAGES",
                                                           "LANG"};
    std::array<std::optional<std::string>, 4> values;
    for (auto& value : values) {
        value = variable(input.text(longestText));
    }
    const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
        const auto found = std::find(names.begin(), names.end(), name);
        require(found != names.end());
        return values[static_cast<std::size_t>(found - names.begin())];
    };
    const std::vector<std::string> preferred = VollaryLanguage::preferredLanguages(lookup);
    for (const std::string& entry : preferred) {
        require(!entry.empty() && entry != "C" && entry != "POSIX");
        require(std::any_of(values.begin(), values.end(), [&](const auto& value) {
            return value && value->find(entry) != std::string::npos;
        }));
    }
    const VollaryLanguage language = VollaryLanguage::detectPreferred(preferred);
    require(VollaryLanguage::fromRawValue(language.rawValue()) == language);
}

bool isUsableFolder(const fs::path& folder)
{
    return folder.is_absolute() && folder.native().find('\0') == std::string::npos;
}

// HOME as the readers take it: an absolute value, else the account's folder, which the
// fuzzer cannot know.
std::optional<fs::path> knownHome(const std::optional<std::string>& home)
{
    if (home && fs::path(*home).is_absolute()) {
        return fs::path(*home);
    }
    return std::nullopt;
}

void checkFolders(FuzzInput& input)
{
    const std::optional<std::string> home = variable(input.text(longestText));
    const std::optional<std::string> documents = variable(input.text(longestText));
    const std::optional<std::string> videos = variable(input.text(longestText));
    const std::string_view file = input.text(longestText);
    setVariable("HOME", home);
    setVariable("XDG_DOCUMENTS_DIR", documents);
    setVariable("XDG_VIDEOS_DIR", videos);
    writeFile(scratch().userDirectories(), file);

    struct Folder {
        fs::path found;
        std::string_view key;
        const std::optional<std::string>& variable;
        std::string_view fallbackName;
    };
    const std::array<Folder, 2> folders{{
        {platform::Folders::documents(), "XDG_DOCUMENTS_DIR", documents, "Documents"},
        {platform::Folders::movies(), "XDG_VIDEOS_DIR", videos, "Videos"},
    }};
    for (const Folder& folder : folders) {
        require(isUsableFolder(folder.found));
        if (file.find(folder.key) != std::string_view::npos) {
            continue;
        }
        if (folder.variable && fs::path(*folder.variable).is_absolute()) {
            require(folder.found == fs::path(*folder.variable));
        } else if (const std::optional<fs::path> known = knownHome(home)) {
            require(folder.found == *known / folder.fallbackName);
        }
    }
    require(isUsableFolder(platform::Folders::applicationSupport()));
}

// Whether `value` is one line of `text`, blanks around it aside.
bool isLineOf(std::string_view text, std::string_view value)
{
    return !value.empty() && value.find('\n') == std::string_view::npos &&
           value.find_first_of(" \t\r") != 0 && value.find_last_of(" \t\r") != value.size() - 1 &&
           text.find(value) != text.npos;
}

void checkCloud(FuzzInput& input)
{
    const std::optional<std::string> fromVariable = variable(input.text(longestText));
    const std::string_view file = input.text(longestText);
    const bool isPrivate = input.byte() % 2 == 0;
    setVariable(std::string(platform::CloudSettings::environmentVariable).c_str(), fromVariable);
    writeFile(scratch().cloudSettings(), file);
    fs::permissions(scratch().cloudSettings(),
                    isPrivate ? fs::perms::owner_read | fs::perms::owner_write
                              : fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);

    require(platform::CloudSettings::settingsFile() == scratch().cloudSettings());
    const std::optional<std::string> connection = platform::CloudSettings::connectionString();
    if (fromVariable) {
        require(connection == fromVariable);
    } else if (!isPrivate) {
        require(!connection);
    } else if (connection) {
        require(isLineOf(file, *connection));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    scratch();
    FuzzInput input(std::span(data, size));
    checkLanguage(input);
    checkFolders(input);
    checkCloud(input);
    return 0;
}
