/*
 * Opens a path read-only for the descriptor wrapper, and reports a size only for an open regular
 * file whose size is not negative.
 */
#include "FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace twpak {

FileDescriptor openForReading(const char* path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO or device, and O_NOCTTY stops a terminal
    // from becoming the controlling one.
    return FileDescriptor(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

std::optional<std::uint64_t> regularFileSize(const FileDescriptor& file)
{
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

} // namespace twpak
