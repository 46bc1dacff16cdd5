#pragma once

// Reading a map file of the vault folder, which anyone can fill: only a regular file is read
// (a FIFO, a device or a folder is refused without blocking), never through a symbolic link
// (which could show another file of the user's, or one map under two names), and only up to a
// size bound.

#include "platform/core/RegularFileReader.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace usermaps {

inline std::optional<std::string> readRegularFile(const std::filesystem::path& path,
                                                  std::uint64_t maximumBytes)
{
    return platform::readRegularFileText(path, maximumBytes, platform::FinalLink::refuse);
}

} // namespace usermaps
