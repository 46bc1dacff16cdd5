#pragma once

// The number atlas: the numbers 1 to 100 in a 10 × 10 grid of 102.4-pixel cells on a
// 1024 × 1024 bitmap, each framed in gold; 6 and 8 are red, 100 is gold, the rest dark brown.
// Number n sits in column (n - 1) mod 10 and row (n - 1) div 10, row 0 along the top.

#include <cstdint>
#include <span>
#include <vector>

namespace NumberAtlas {

inline constexpr std::uint32_t side = 1024;
inline constexpr std::uint32_t bytesPerRow = side * 4;
inline constexpr double cellSize = 102.4;

// Premultiplied blue, green, red, alpha pixels, rows from the top, transparent black where
// nothing is drawn. When no bitmap can be drawn the pixels stay zero.
std::vector<std::uint8_t> draw();
// The same pixels drawn into side × side pixels of bytesPerRow bytes, such as a buffer the
// texture is filled from; false, with the pixels as they were, when they are fewer or no
// bitmap can be drawn over them.
bool draw(std::span<std::uint8_t> pixels);

} // namespace NumberAtlas
