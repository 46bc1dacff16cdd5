#pragma once

// A POSIX file descriptor closed when it goes out of scope.

#include <cstdint>
#include <optional>
#include <unistd.h>

namespace twpak {

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor)
        : m_descriptor(descriptor)
    {
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }

    int get() const { return m_descriptor; }
    bool isOpen() const { return m_descriptor >= 0; }

private:
    int m_descriptor;
};

// Opens for reading without ever waiting: a FIFO without a writer would otherwise block open().
FileDescriptor openForReading(const char* path);

// The size of the file, when the descriptor names a regular file.
std::optional<std::uint64_t> regularFileSize(const FileDescriptor& file);

} // namespace twpak
