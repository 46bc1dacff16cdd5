#include "platform/core/Folders.h"

#include "platform/core/RegularFileReader.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

// user-dirs.dirs holds a dozen lines; anything larger is not the desktop's.
constexpr std::uint64_t maximumUserDirsBytes = 64 * 1024;

// XDG variables holding a relative path are invalid and ignored.
std::optional<fs::path> absolutePathFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value) {
        return std::nullopt;
    }
    fs::path path(value);
    if (!path.is_absolute()) {
        return std::nullopt;
    }
    return path;
}

fs::path homeFolder()
{
    if (auto home = absolutePathFromEnvironment("HOME")) {
        return *home;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return fs::path(found->pw_dir);
    }
    return Folders::temporary();
}

fs::path configurationFolder()
{
    if (auto configuration = absolutePathFromEnvironment("XDG_CONFIG_HOME")) {
        return *configuration;
    }
    return homeFolder() / ".config";
}

// The value of `key` in user-dirs.dirs, which holds shell assignments of the form
// XDG_DOCUMENTS_DIR="$HOME/Documents" or ="/absolute/path"; as in the shell, the last one
// counts. A folder set to $HOME itself is disabled there.
std::optional<fs::path> userDirectory(std::string_view key)
{
    std::optional<fs::path> folder;
    // A FIFO or device put in its place must not stall whoever asks for a folder.
    const std::optional<std::string> text =
        readRegularFileText(configurationFolder() / "user-dirs.dirs", maximumUserDirsBytes);
    if (!text) {
        return folder;
    }
    std::istringstream file(*text);
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        std::string_view assignment = std::string_view(line).substr(start);
        if (!assignment.starts_with(key) || assignment.substr(key.size(), 2) != "=\"") {
            continue;
        }
        assignment.remove_prefix(key.size() + 2);

        std::string value;
        bool closed = false;
        for (std::size_t index = 0; index < assignment.size(); ++index) {
            if (assignment[index] == '\\' && index + 1 < assignment.size()) {
                value += assignment[++index];
            } else if (assignment[index] == '"') {
                closed = true;
                break;
            } else {
                value += assignment[index];
            }
        }
        // The system would end the path at a zero byte, so the folder named would not be the
        // folder opened.
        if (!closed || value.find('\0') != std::string::npos) {
            continue;
        }

        if (value == "$HOME" || value.starts_with("$HOME/")) {
            const fs::path relative = fs::path(value.substr(5)).relative_path();
            if (relative.empty()) {
                folder.reset();
            } else {
                folder = homeFolder() / relative;
            }
        } else if (value.starts_with('/')) {
            folder = fs::path(value);
        }
    }
    return folder;
}

fs::path userFolder(std::string_view key, const char* fallbackName)
{
    if (auto fromFile = userDirectory(key)) {
        return *fromFile;
    }
    if (auto fromEnvironment = absolutePathFromEnvironment(std::string(key).c_str())) {
        return *fromEnvironment;
    }
    return homeFolder() / fallbackName;
}

} // namespace

fs::path Folders::documents()
{
    return userFolder("XDG_DOCUMENTS_DIR", "Documents");
}

fs::path Folders::movies()
{
    return userFolder("XDG_VIDEOS_DIR", "Videos");
}

fs::path Folders::applicationSupport()
{
    if (auto data = absolutePathFromEnvironment("XDG_DATA_HOME")) {
        return *data;
    }
    return homeFolder() / ".local" / "share";
}

fs::path Folders::temporary()
{
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : folder;
}

fs::path Folders::resources()
{
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        return fs::current_path(error) / "Resources";
    }
    return executable.parent_path() / "Resources";
}

} // namespace platform
