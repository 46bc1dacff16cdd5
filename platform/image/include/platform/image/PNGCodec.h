#pragma once

// PNG files to and from 8-bit RGBA with straight alpha, through libpng. Any PNG colour type
// and bit depth is read; grey, palette and 16-bit images become 8-bit RGBA. Files are written
// as 8-bit RGBA, or as 8-bit RGB without an alpha channel for pictures that are opaque, at a
// chosen deflate level.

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

// The channels a PNG file stores. RGB drops the image's alpha bytes as they stand: an image
// that is not opaque is flattened by its caller first.
enum class PNGChannels { rgba, rgb };

// zlib's levels: 0 stores the rows uncompressed, 9 compresses hardest, 6 is zlib's own balance.
inline constexpr int fastestPNGCompression = 0;
inline constexpr int defaultPNGCompression = 6;
inline constexpr int smallestPNGCompression = 9;

struct PNGEncoding {
    PNGChannels channels = PNGChannels::rgba;
    int compressionLevel = defaultPNGCompression;
};

// Throws std::invalid_argument for an image that is not valid or a compression level outside
// 0 to 9.
std::vector<std::uint8_t> encodePNG(const RGBA8Image& image, PNGEncoding encoding = {});
// Writes the file atomically; throws std::filesystem::filesystem_error, or
// std::invalid_argument as encodePNG does.
void writePNG(const std::filesystem::path& file, const RGBA8Image& image,
              PNGEncoding encoding = {});

// The colour types of the PNG header.
enum class PNGColorType { grey, rgb, palette, greyAlpha, rgba };
enum class PNGTransparencyChunk { absent, present };

// What a PNG file declares before its image data, as libpng reads it.
struct PNGHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    PNGColorType colorType = PNGColorType::rgba;
    PNGTransparencyChunk transparency = PNGTransparencyChunk::absent;

    // A colour type with an alpha channel, or a transparency chunk.
    bool declaresAlpha() const;

    friend bool operator==(const PNGHeader&, const PNGHeader&) = default;
};

// None when the bytes do not start a valid PNG up to its image data.
std::optional<PNGHeader> readPNGHeader(std::span<const std::uint8_t> bytes);
// None when the file cannot be read or its header does not read.
std::optional<PNGHeader> readPNGHeaderOfFile(const std::filesystem::path& file);

} // namespace platform::image
