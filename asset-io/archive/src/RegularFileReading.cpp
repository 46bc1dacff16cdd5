#include "RegularFileReading.h"

#include "FileDescriptor.h"

#include <algorithm>
#include <cerrno>

namespace twpak {

std::optional<std::vector<std::uint8_t>> readRegularFile(const std::filesystem::path& path,
                                                         std::uint64_t maximumBytes)
{
    const FileDescriptor file = openForReading(path.c_str());
    const std::optional<std::uint64_t> expectedSize = regularFileSize(file);
    if (!expectedSize || *expectedSize > maximumBytes)
        return std::nullopt;

    // One byte beyond the expected size shows the end of the file without a second buffer; a
    // file that grows meanwhile is read on, up to one byte beyond the bound.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*expectedSize) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > maximumBytes)
                return std::nullopt;
            const std::uint64_t grown = std::max<std::uint64_t>(bytes.size() * 2, 64 * 1024);
            bytes.resize(static_cast<std::size_t>(std::min(grown, maximumBytes + 1)));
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
    if (filled > maximumBytes)
        return std::nullopt;
    bytes.resize(filled);
    return bytes;
}

} // namespace twpak
