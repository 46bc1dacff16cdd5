#pragma once

// The user's and the application's folders on Linux: the XDG user and base directories
// standing in for Documents, Movies and Application Support, and the application's resources.

#include <filesystem>

namespace platform {

struct Folders {
    // The XDG documents folder (user-dirs.dirs, then $XDG_DOCUMENTS_DIR), else ~/Documents.
    static std::filesystem::path documents();
    // The XDG videos folder (user-dirs.dirs, then $XDG_VIDEOS_DIR), else ~/Videos.
    static std::filesystem::path movies();
    // $XDG_DATA_HOME, else ~/.local/share.
    static std::filesystem::path applicationSupport();
    static std::filesystem::path temporary();
    // "Resources" beside the executable.
    static std::filesystem::path resources();
};

} // namespace platform
