/*
 * Opens a path for reading, accepts it only when it is a regular file no larger than a given
 * bound, and reads it whole. readToEnd sizes its buffer from fstat and grows it when the file
 * grows, while readExactly and readExactlyAt fill a span through read or pread.
 * readRegularFileOfOpeningSize reads exactly the size the file had when it was opened.
 */
#include "platform/core/RegularFileReader.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads `file` to its end into `bytes`, refusing more than `maximumBytes`.
template <typename Buffer>
bool readToEnd(const std::filesystem::path& path, std::uint64_t maximumBytes, FinalLink finalLink,
               Buffer& bytes)
{
    // A failed open gives a descriptor that regularFileSize rejects, so there is no separate
    // check.
    const FileDescriptor file = openForReading(path, finalLink);
    const std::optional<std::uint64_t> expectedSize = regularFileSize(file);
    if (!expectedSize || *expectedSize > maximumBytes) {
        return false;
    }

    // One byte beyond the expected size shows the end of the file without a second buffer; a
    // file that grows meanwhile is read on, up to one byte beyond the bound.
    const std::uint64_t readLimit =
        std::min<std::uint64_t>(maximumBytes, std::numeric_limits<std::size_t>::max() - 1) + 1;
    // For a 10-byte file the buffer holds 11; the reads fill 10 and then return 0, so the loop
    // ends with one byte to spare.
    bytes.resize(static_cast<std::size_t>(*expectedSize) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // A full buffer larger than the bound means the file already holds more bytes than
            // allowed.
            if (bytes.size() > maximumBytes) {
                return false;
            }
            // Grows by doubling, to at least 64 KiB and at most readLimit: an 11-byte buffer with
            // a bound of 100 becomes 101 bytes.
            const std::uint64_t grown =
                std::max<std::uint64_t>(std::uint64_t{bytes.size()} * 2, 64 * 1024);
            bytes.resize(static_cast<std::size_t>(std::min(grown, readLimit)));
        }
        const ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A read of zero bytes is the end of the file.
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    // A file that grew past the bound was read into the spare byte and is refused here.
    if (filled > maximumBytes) {
        return false;
    }
    // Drops the spare byte, or more when the file shrank after fstat.
    bytes.resize(filled);
    return true;
}

template <typename Buffer>
std::optional<Buffer> readToEnd(const std::filesystem::path& path, std::uint64_t maximumBytes,
                                FinalLink finalLink)
{
    Buffer bytes;
    if (!readToEnd(path, maximumBytes, finalLink, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

// Fills bytes by calls of readSome(bytes filled so far), each returning what read() returns;
// false when one reports the end or an error other than an interruption.
template <typename ReadSome> bool fillCompletely(std::span<std::uint8_t> bytes, ReadSome readSome)
{
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = readSome(filled);
        // errno is looked at only when the call failed.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // The end of the file before the span is full counts as failure, so a short file is never
        // returned partly filled.
        if (count <= 0) {
            return false;
        }
        filled += static_cast<std::size_t>(count);
    }
    return true;
}

} // namespace

FileDescriptor openForReading(const std::filesystem::path& path, FinalLink finalLink)
{
    // O_NOFOLLOW makes the open fail when the last component of the path is a symbolic link.
    const int noFollow = finalLink == FinalLink::refuse ? O_NOFOLLOW : 0;
    // O_NONBLOCK keeps the open from waiting on a FIFO, which regularFileSize then rejects.
    return FileDescriptor(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | noFollow));
}

std::optional<std::uint64_t> regularFileSize(const FileDescriptor& file)
{
    struct stat status {};
    // A negative size is rejected before the cast to unsigned.
    if (!file.isOpen() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

bool readExactly(const FileDescriptor& file, std::span<std::uint8_t> bytes)
{
    return fillCompletely(bytes, [&](std::size_t filled) {
        return ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    });
}

bool readExactlyAt(const FileDescriptor& file, std::uint64_t offset, std::span<std::uint8_t> bytes)
{
    return fillCompletely(bytes, [&](std::size_t filled) -> ssize_t {
        // An offset that off_t cannot hold is reported as the end of the file, so the fill fails.
        if (offset + filled > std::uint64_t{std::numeric_limits<off_t>::max()}) {
            return 0;
        }
        return ::pread(file.get(), bytes.data() + filled, bytes.size() - filled,
                       static_cast<off_t>(offset + filled));
    });
}

std::optional<std::vector<std::uint8_t>> readRegularFile(const std::filesystem::path& path,
                                                         std::uint64_t maximumBytes)
{
    return readToEnd<std::vector<std::uint8_t>>(path, maximumBytes, FinalLink::follow);
}

bool readRegularFileInto(const std::filesystem::path& path, std::uint64_t maximumBytes,
                         std::vector<std::uint8_t>& bytes)
{
    return readToEnd(path, maximumBytes, FinalLink::follow, bytes);
}

std::optional<std::string> readRegularFileText(const std::filesystem::path& path,
                                               std::uint64_t maximumBytes, FinalLink finalLink)
{
    return readToEnd<std::string>(path, maximumBytes, finalLink);
}

std::optional<std::vector<std::uint8_t>>
readRegularFileOfOpeningSize(const std::filesystem::path& path, std::uint64_t maximumBytes)
{
    // Growth after opening is ignored, and a file that shrank fails in readExactly.
    const FileDescriptor file = openForReading(path);
    const std::optional<std::uint64_t> size = regularFileSize(file);
    if (!size || *size > maximumBytes) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
    if (!readExactly(file, bytes)) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace platform
