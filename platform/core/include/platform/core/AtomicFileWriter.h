#pragma once

// Files that are stored are written atomically: readers see the old file or the whole new
// one, never a part, and a failed write leaves neither the target changed nor a temporary.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

// Writes into a unique temporary file in the target's folder, flushes it to the disk and
// renames it over the target, which keeps the mode (and where allowed the owner) of the file
// it replaces. A failure removes the temporary and throws std::filesystem::filesystem_error.
//
// The temporary is ".<name>.tmp-" (the name cut to 200 bytes) and 16 random hexadecimal
// digits, locked while its writer lives. A writer killed on the way leaves it behind; the
// next write of the same name in that folder removes those left so, and never one a live
// writer is still filling.
void writeFileAtomically(const std::filesystem::path& target, std::span<const std::byte> bytes);
void writeFileAtomically(const std::filesystem::path& target, std::string_view text);

// The whole file; throws std::filesystem::filesystem_error.
std::vector<std::uint8_t> readFile(const std::filesystem::path& path);

} // namespace platform
