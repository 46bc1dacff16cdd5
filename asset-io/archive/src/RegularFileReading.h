#pragma once

// Reading a whole file that must be a regular file of bounded size. A FIFO, a device or a
// folder is refused without blocking, and a file that is (or grows) larger than the bound is
// refused before it can exhaust memory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace twpak {

std::optional<std::vector<std::uint8_t>> readRegularFile(const std::filesystem::path& path,
                                                         std::uint64_t maximumBytes);

} // namespace twpak
