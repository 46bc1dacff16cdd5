#pragma once

// The conversion of an offscreen frame's read-back into the image it is handed out as.

#include <cstddef>
#include <cstdint>
#include <span>

namespace PixelConversion {

// Blue, green, red and an ignored byte per pixel become red, green, blue and 255, for as many
// whole pixels as both spans hold. Works a word at a time, in blocks the compiler vectorises.
void convertBGRXToOpaqueRGBA(std::span<const std::byte> bgrx, std::span<std::uint8_t> rgba);

} // namespace PixelConversion
