// Feeds arbitrary bytes to the PNG reader of the image layer. Whatever the bytes, it either
// refuses them or gives a valid image within its caps (sides of at most maximumPNGDimension,
// at most maximumPNGPixelCount pixels, four bytes each); a small image must come back unchanged
// through the encoder and the reader again.
//
// libpng refuses a chunk whose CRC does not match, so almost every mutation would end at the
// first checksum. When the bytes have chunks with wrong CRCs, they are decoded a second time
// with every CRC recomputed, so that mutations reach the chunk contents.

#include "platform/image/PNGCodec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

namespace {

namespace image = platform::image;

// Round trips are kept to images that encode in well under a millisecond.
constexpr std::uint64_t largestRoundTripPixelCount = 64 * 64;

constexpr std::size_t signatureBytes = 8;
// Length, type, and the CRC after the data.
constexpr std::size_t chunkFrameBytes = 12;

constexpr std::array<std::uint32_t, 256> crcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t byte = 0; byte < table.size(); ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
        }
        table[byte] = crc;
    }
    return table;
}();

std::uint32_t crcOf(std::span<const std::uint8_t> bytes)
{
    std::uint32_t crc = 0xffffffffu;
    for (const std::uint8_t byte : bytes) {
        crc = crcTable[(crc ^ byte) & 0xff] ^ (crc >> 8);
    }
    return crc ^ 0xffffffffu;
}

std::uint32_t readBigEndian(std::span<const std::uint8_t> bytes)
{
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

// The bytes with the CRC of every whole chunk recomputed, or none when every CRC was right.
std::optional<std::vector<std::uint8_t>> withCorrectCrcs(std::span<const std::uint8_t> bytes)
{
    std::vector<std::uint8_t> fixed(bytes.begin(), bytes.end());
    bool changed = false;
    std::size_t chunk = signatureBytes;
    while (fixed.size() >= chunk + chunkFrameBytes) {
        const std::uint64_t dataBytes = readBigEndian(std::span(fixed).subspan(chunk, 4));
        if (dataBytes > fixed.size() - chunk - chunkFrameBytes) {
            break;
        }
        const std::size_t crcAt = chunk + 8 + static_cast<std::size_t>(dataBytes);
        const std::uint32_t crc = crcOf(std::span(fixed).subspan(chunk + 4, crcAt - chunk - 4));
        if (readBigEndian(std::span(fixed).subspan(crcAt, 4)) != crc) {
            for (int index = 0; index < 4; ++index) {
                fixed[crcAt + index] = static_cast<std::uint8_t>(crc >> (24 - 8 * index));
            }
            changed = true;
        }
        chunk = crcAt + 4;
    }
    if (!changed) {
        return std::nullopt;
    }
    return fixed;
}

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

void checkDecoded(std::span<const std::uint8_t> bytes)
{
    const std::optional<image::RGBA8Image> decoded = image::decodePNG(bytes);
    if (!decoded) {
        return;
    }
    const std::uint64_t pixelCount = std::uint64_t{decoded->width} * decoded->height;
    require(decoded->isValid() && decoded->width <= image::maximumPNGDimension &&
            decoded->height <= image::maximumPNGDimension &&
            pixelCount <= image::maximumPNGPixelCount && decoded->pixels.size() == pixelCount * 4);
    if (pixelCount <= largestRoundTripPixelCount) {
        require(image::decodePNG(image::encodePNG(*decoded)) == decoded);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    checkDecoded(bytes);
    if (const std::optional<std::vector<std::uint8_t>> fixed = withCorrectCrcs(bytes)) {
        checkDecoded(*fixed);
    }
    return 0;
}
