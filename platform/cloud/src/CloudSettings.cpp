/*
 * Finds the cloud connection string. The environment variable is tried first, then the settings
 * file. That file is read up to 64 KiB and used only when group and others have no permission bits
 * on it. Its first "database" line decides the result.
 */
#include "platform/cloud/CloudSettings.h"

#include "platform/core/RegularFileReader.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// A settings file is a few lines; anything larger is not ours.
constexpr std::uint64_t maximumSettingsBytes = 64 * 1024;

std::optional<std::string> environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    // An empty variable counts the same as an unset one.
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

fs::path homeFolder()
{
    // HOME wins over the password entry. When both fail, the empty path makes the settings file
    // the relative path .config/tallowick/cloud.conf.
    if (std::optional<std::string> home = environmentValue("HOME")) {
        return *home;
    }
    if (const passwd* account = ::getpwuid(::getuid())) {
        return account->pw_dir;
    }
    return {};
}

std::string_view trimmed(std::string_view text)
{
    // Carriage return is a blank, so files with CRLF line endings read the same as others.
    constexpr std::string_view blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool isPrivateToOwner(const fs::path& file)
{
    struct stat status {};
    // Any read, write or execute bit for group or others fails the check, and so does a failed
    // stat.
    return ::stat(file.c_str(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::optional<std::string> databaseLine(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t equals = line.find('=');
        // Comments start with '#' only after leading blanks are trimmed, and lines without '=' are
        // skipped.
        if (line.starts_with('#') || equals == std::string_view::npos) {
            continue;
        }
        // The split is at the first '=', so "database = host=db port=5432" yields "host=db
        // port=5432". The key must match exactly, including case.
        if (trimmed(line.substr(0, equals)) == CloudSettings::databaseKey) {
            const std::string_view value = trimmed(line.substr(equals + 1));
            // The first database line decides the result even when it is empty: "database ="
            // followed by a later "database = host=db" gives nothing.
            if (value.empty()) {
                return std::nullopt;
            }
            return std::string(value);
        }
    }
    return std::nullopt;
}

} // namespace

fs::path CloudSettings::settingsFile()
{
    fs::path base;
    if (std::optional<std::string> configHome = environmentValue("XDG_CONFIG_HOME");
        configHome && fs::path(*configHome).is_absolute()) {
        base = *configHome;
    } else {
        base = homeFolder() / ".config";
    }
    return base / "tallowick" / "cloud.conf";
}

std::optional<std::string> CloudSettings::connectionString()
{
    if (std::optional<std::string> value =
            environmentValue(std::string(environmentVariable).c_str())) {
        return value;
    }
    const fs::path file = settingsFile();
    const std::optional<std::string> text = readRegularFileText(file, maximumSettingsBytes);
    // Nothing is returned when the file gives no text or is open to others.
    if (!text || !isPrivateToOwner(file)) {
        return std::nullopt;
    }
    return databaseLine(*text);
}

} // namespace platform
