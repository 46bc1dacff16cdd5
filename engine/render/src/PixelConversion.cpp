/*
 * Turns blue-green-red-ignored pixels into opaque RGBA. Each 4-byte pixel is read as a
 * little-endian word, red and blue are swapped, and alpha is forced to 255. Whole blocks of 16
 * pixels go first, then the remaining pixels one at a time.
 */
#include "PixelConversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace PixelConversion {

namespace {

// In a little-endian word blue is the lowest byte and the ignored byte the highest.
constexpr std::uint32_t opaqueRGBAWord(std::uint32_t bgrx)
{
    // For example, bytes 10 20 30 99 read as 0x99302010 and become 0xFF102030, stored as 30 20 10
    // FF.
    return ((bgrx & 0xFFu) << 16) | (bgrx & 0xFF00u) | ((bgrx >> 16) & 0xFFu) | 0xFF000000u;
}

} // namespace

void convertBGRXToOpaqueRGBA(std::span<const std::byte> bgrx, std::span<std::uint8_t> rgba)
{
    // Which byte of the word holds which channel depends on byte order.
    static_assert(std::endian::native == std::endian::little);
    constexpr std::size_t blockPixels = 16;
    // Trailing bytes that don't make a whole pixel are ignored, and rgba beyond the converted
    // pixels is left untouched.
    const std::size_t pixels = std::min(bgrx.size(), rgba.size()) / 4;
    std::size_t pixel = 0;
    std::array<std::uint32_t, blockPixels> words{};
    for (; pixel + blockPixels <= pixels; pixel += blockPixels) {
        // memcpy loads the words whatever the spans' alignment.
        std::memcpy(words.data(), bgrx.data() + pixel * 4, sizeof words);
        for (std::uint32_t& word : words) {
            word = opaqueRGBAWord(word);
        }
        std::memcpy(rgba.data() + pixel * 4, words.data(), sizeof words);
    }
    // Handles the last 0 to 15 pixels.
    for (; pixel < pixels; ++pixel) {
        std::uint32_t word = 0;
        std::memcpy(&word, bgrx.data() + pixel * 4, sizeof word);
        word = opaqueRGBAWord(word);
        std::memcpy(rgba.data() + pixel * 4, &word, sizeof word);
    }
}

} // namespace PixelConversion
