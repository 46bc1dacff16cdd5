#pragma once

// A folder of its own under the test's temporary folder, removed afterwards, and the user's
// folders pointed into it so that default report folders land there too.

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>

class RealismScratchFolder {
public:
    RealismScratchFolder()
    {
        std::random_device random;
        m_path = std::filesystem::path(testing::TempDir()) /
                 ("realism-qa-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(m_path / "home");
        ::setenv("HOME", (m_path / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_path / "home" / ".config").c_str(), 1);
        ::unsetenv("XDG_DOCUMENTS_DIR");
    }
    ~RealismScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    RealismScratchFolder(const RealismScratchFolder&) = delete;
    RealismScratchFolder& operator=(const RealismScratchFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path defaultReportFolder() const
    {
        return m_path / "home" / "Documents" / "TallowickRealismQA";
    }

private:
    std::filesystem::path m_path;
};
