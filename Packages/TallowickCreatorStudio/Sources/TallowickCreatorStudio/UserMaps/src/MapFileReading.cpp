/*
 * Reads a whole file into memory only when it is a regular file no larger than maximumBytes, and
 * returns nothing on any open, stat or read failure. A small owner of the descriptor closes it on
 * every return path.
 */
#include "MapFileReading.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace usermaps {

namespace {

// Owns one descriptor and closes it on destruction when it is non-negative; copying is deleted so
// that no two owners close it twice.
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

private:
    int m_descriptor;
};

} // namespace

std::optional<std::string> readRegularFile(const std::filesystem::path& path,
                                           std::uint64_t maximumBytes)
{
    // Non-blocking, so that a FIFO without a writer cannot hold the open.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<std::uint64_t>(status.st_size) > maximumBytes)
        return std::nullopt;

    // Read on past the reported size, in case the file grew, but never beyond the bound.
    std::string bytes(static_cast<std::size_t>(status.st_size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        // The buffer starts one byte past the reported size, so a file of unchanged size ends with
        // a zero-byte read and no resize. Example: size 10 and bound 15 give 11 bytes; if the file
        // grew, the buffer becomes min(22, 16), and filling all 16 exceeds 15 and fails.
        if (filled == bytes.size()) {
            if (bytes.size() > maximumBytes)
                return std::nullopt;
            bytes.resize(std::min<std::uint64_t>(bytes.size() * 2, maximumBytes + 1));
        }
        const ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

} // namespace usermaps
