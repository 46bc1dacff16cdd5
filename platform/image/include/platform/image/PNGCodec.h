#pragma once

// PNG files to and from 8-bit RGBA with straight alpha, through libpng. Any PNG colour type
// and bit depth is read; grey, palette and 16-bit images become 8-bit RGBA.

#include "platform/image/RGBA8Image.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace platform::image {

// Decoding refuses images larger than this on either side, or with more pixels in all.
inline constexpr std::uint32_t maximumPNGDimension = 16384;
inline constexpr std::uint64_t maximumPNGPixelCount = std::uint64_t{1} << 26;

// None when the bytes are not a complete, valid PNG within the limits.
std::optional<RGBA8Image> decodePNG(std::span<const std::uint8_t> bytes);
// None when the file cannot be read or does not decode.
std::optional<RGBA8Image> readPNG(const std::filesystem::path& file);

// Throws std::invalid_argument for an image that is not valid.
std::vector<std::uint8_t> encodePNG(const RGBA8Image& image);
// Writes the file atomically; throws std::filesystem::filesystem_error, or
// std::invalid_argument for an image that is not valid.
void writePNG(const std::filesystem::path& file, const RGBA8Image& image);

} // namespace platform::image
