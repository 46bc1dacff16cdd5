#pragma once

// A shared module of this program's own, loaded with dlopen the first time something asks for
// it, so that the large system libraries it carries (OpenCV, Tesseract, FFmpeg) are mapped only
// into a process that uses the feature, never at exec. A module exports one C function that
// returns its table of entry points; the front of its layer forwards every call through it.

#include <filesystem>
#include <mutex>

namespace platform {

class LoadableModule {
public:
    // The module file and the name of its entry function; nothing is loaded yet.
    LoadableModule(std::filesystem::path file, const char* entryFunction);
    LoadableModule(const LoadableModule&) = delete;
    LoadableModule& operator=(const LoadableModule&) = delete;

    // The table the entry function returns, loading the module on the first call; none when the
    // module or a library it needs cannot be loaded, or it lacks the entry function. The module
    // stays loaded for the life of the process, and the first answer is kept. Any thread.
    template <typename Table> const Table* table()
    {
        return static_cast<const Table*>(loadedTable());
    }

private:
    const void* loadedTable();

    const std::filesystem::path m_file;
    const char* const m_entryFunction;
    std::once_flag m_loading;
    const void* m_table = nullptr;
};

} // namespace platform
