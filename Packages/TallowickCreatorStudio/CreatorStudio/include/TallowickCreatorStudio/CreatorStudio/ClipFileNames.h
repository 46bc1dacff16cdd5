#pragma once

// File names of the clips folder: the game title made safe as part of a name.

#include <cstdint>
#include <string>
#include <string_view>

namespace ClipFileNames {

// The title with every space, "/" and NUL replaced by "_", cut (at a character boundary) so
// that the whole name, with room for a uniqueness suffix, fits a file name's 255 bytes.
std::string safeTitle(std::string_view gameTitle, std::size_t bytesAfterTitle);

// "<safe title><infix><seconds>.mp4", e.g. "Brimmoch_Tarvel_Highlight_1767139200.mp4".
std::string clipName(std::string_view gameTitle, std::string_view infix, std::int64_t seconds);

// A movie saved under a name a file holds already takes "<stem>-2.mp4", "<stem>-3.mp4", …
// up to this number.
inline constexpr int largestNumber = 9999;

} // namespace ClipFileNames
