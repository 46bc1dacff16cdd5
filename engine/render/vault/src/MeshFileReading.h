#pragma once

// Reading a loose mesh file: only a regular file, and only up to a size that any real mesh
// stays far below, so that a stray FIFO cannot stall the start or a huge file exhaust memory.

#include "platform/core/RegularFileReader.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace vault {

// The archive refuses larger entries too, so a bigger mesh could never come from it either.
inline constexpr std::uint64_t maximumMeshFileBytes = std::uint64_t{256} << 20;

// The mesh as it was when opened; one that shrinks while being read is no longer whole.
inline std::optional<std::vector<std::uint8_t>> readMeshFile(const std::filesystem::path& path)
{
    return platform::readRegularFileOfOpeningSize(path, maximumMeshFileBytes);
}

} // namespace vault
