#pragma once

// A folder of its own under the system's temporary folder, removed afterwards, and the user's
// folders pointed into it (and put back after) so that default report folders land there too.

#include "ScopedEnvironment.h"
#include "TemporaryFolder.h"

#include <filesystem>

class RealismScratchFolder {
public:
    RealismScratchFolder() { std::filesystem::create_directories(path() / "home"); }

    const std::filesystem::path& path() const { return m_folder.path(); }
    std::filesystem::path defaultReportFolder() const
    {
        return path() / "home" / "Documents" / "TallowickRealismQA";
    }

private:
    TemporaryFolder m_folder;
    ScopedEnvironment m_home{"HOME", (m_folder.path() / "home").c_str()};
    ScopedEnvironment m_configHome{"XDG_CONFIG_HOME",
                                   (m_folder.path() / "home" / ".config").c_str()};
    ScopedEnvironment m_documents{"XDG_DOCUMENTS_DIR", nullptr};
};
