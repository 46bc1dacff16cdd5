#pragma once

// Where the cloud database is configured: an environment variable, else a line
// "database = <libpq connection string>" in a settings file under the XDG config folder.
// Nothing configured means nobody is signed in.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct CloudSettings {
    static constexpr std::string_view environmentVariable = "TALLOWICK_CLOUD_DATABASE";
    static constexpr std::string_view databaseKey = "database";

    // $XDG_CONFIG_HOME/tallowick/cloud.conf when that variable is an absolute path, else
    // ~/.config/tallowick/cloud.conf.
    static std::filesystem::path settingsFile();

    // The environment variable when it is set and not empty, else the first "database" line
    // of the settings file. A connection string may hold a password, so a settings file that
    // anyone but its owner may read or write is ignored, as libpq does with its password file.
    static std::optional<std::string> connectionString();
};

} // namespace platform
