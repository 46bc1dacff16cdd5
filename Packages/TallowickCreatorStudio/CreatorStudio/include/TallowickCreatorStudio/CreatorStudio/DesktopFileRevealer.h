#pragma once

// Reveals a file in the desktop's file manager: through the file-manager D-Bus interface
// (org.freedesktop.FileManager1 ShowItems) when a file manager offers it, else by opening the
// file's folder with xdg-open, else not at all. The programs run on a thread of their own.

#include "TallowickCreatorStudio/CreatorStudio/CreatorStudioServices.h"

#include "platform/core/WorkerQueue.h"

#include <filesystem>
#include <string>

class DesktopFileRevealer final : public CreatorFileRevealer {
public:
    DesktopFileRevealer() = default;
    // Waits for the program running, if any; reveals not yet started are dropped.
    ~DesktopFileRevealer() override;

    void reveal(const std::filesystem::path& file) override;

    // "file://" and the absolute path with every byte outside A–Z, a–z, 0–9, "-._~/"
    // percent-encoded.
    static std::string fileURI(const std::filesystem::path& file);

private:
    // The file manager's programs, one at a time off the caller's thread.
    platform::WorkerQueue m_runs{"file reveal", platform::PendingJobsOnStop::dropped};
};
