#pragma once

// File names of the clips folder: the game title made safe as part of a name, and names that
// no other export or recording of this or another process holds already.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ClipFileNames {

// The title with every space, "/" and NUL replaced by "_", cut (at a character boundary) so
// that the whole name, with room for a uniqueness suffix, fits a file name's 255 bytes.
std::string safeTitle(std::string_view gameTitle, std::size_t bytesAfterTitle);

// "<safe title><infix><seconds>.mp4", e.g. "Brimmoch_Tarvel_Highlight_1767139200.mp4".
std::string clipName(std::string_view gameTitle, std::string_view infix, std::int64_t seconds);

// Creates an empty file named `name` in `folder`, or "<stem>-2.mp4", "<stem>-3.mp4", … when
// that exists, and returns its path: the name then belongs to the caller, who replaces the
// file with the finished movie. Throws std::filesystem::filesystem_error when no file can be
// made.
std::filesystem::path reserveUniqueFile(const std::filesystem::path& folder,
                                        const std::string& name);

} // namespace ClipFileNames
