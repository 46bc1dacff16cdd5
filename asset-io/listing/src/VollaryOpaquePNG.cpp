/*
 * Writes RGBA images as opaque 8-bit RGB PNGs, and reads a PNG's chunks to tell whether it
 * declares alpha. saveOpaquePNG composes each pixel over a fixed background in flattenedScanlines
 * and wraps the rows in storedZlibStream. It then frames the signature and the IHDR, IDAT and IEND
 * chunks with appendChunk and writes everything once, atomically. pngDeclaresAlpha reads the file
 * with a size cap and walks the chunk headers up to the first IDAT or IEND.
 */
#include "asset-io/listing/VollarySubmissionPack.h"

#include "platform/core/AtomicFileWriter.h"
#include "platform/core/RegularFileReader.h"
#include "platform/image/PNGCodec.h"

#include <array>
#include <cmath>
#include <cstring>

// The opaque screenshots are written as PNGs of colour type 2 (RGB, no alpha channel), which
// the platform's PNG writer, always RGBA, cannot make. The image data is deflate's stored form:
// valid for every reader and needing no compressor beyond the tree's own.

namespace VollarySubmissionMediaForge {

namespace {

constexpr std::array<std::uint8_t, 8> pngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t rgbColorType = 2;
// This is the largest length that a stored block's 16-bit LEN field can hold.
constexpr std::size_t largestStoredBlock = 65535;
// This is the cap passed to the file reader in pngDeclaresAlpha: 2^30 bytes.
constexpr std::uint64_t largestPNGFileBytes = std::uint64_t{1} << 30;
// Red 0.04, green 0.06, blue 0.08.
constexpr std::array<double, 3> backgroundColor = {0.04, 0.06, 0.08};

// The table is built once on first use as a function-local static and shared by every crc32 call;
// it is the standard reflected CRC-32 table that PNG uses.
const std::array<std::uint32_t, 256>& crcTable()
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t index = 0; index < 256; ++index) {
            std::uint32_t value = index;
            for (int bit = 0; bit < 8; ++bit) {
                value = (value & 1) != 0 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            }
            entries[index] = value;
        }
        return entries;
    }();
    return table;
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t byte : bytes) {
        crc = crcTable()[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }
    // Presetting and finally inverting with all ones is what PNG's chunk CRC requires.
    return crc ^ 0xFFFFFFFFu;
}

void appendBigEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The CRC covers the type and the data but not the length, which is why typeStart is taken only
// after the length has been appended.
void appendChunk(std::vector<std::uint8_t>& png, std::string_view type,
                 std::span<const std::uint8_t> data)
{
    appendBigEndian32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeStart = png.size();
    png.insert(png.end(), type.begin(), type.end());
    png.insert(png.end(), data.begin(), data.end());
    appendBigEndian32(png, crc32(std::span(png).subspan(typeStart)));
}

// Each row as filter 0 and its red, green and blue bytes over the background.
std::vector<std::uint8_t> flattenedScanlines(const platform::image::RGBA8Image& image)
{
    std::vector<std::uint8_t> rows;
    // Each row takes one filter byte plus three bytes per pixel.
    rows.reserve(static_cast<std::size_t>(image.height) * (std::size_t{image.width} * 3 + 1));
    for (std::uint32_t row = 0; row < image.height; ++row) {
        rows.push_back(0);
        // Rows are read as tightly packed, width * 4 bytes apart.
        const std::uint8_t* pixel = image.pixels.data() + std::size_t{row} * image.width * 4;
        for (std::uint32_t column = 0; column < image.width; ++column, pixel += 4) {
            const double alpha = pixel[3] / 255.0;
            for (int channel = 0; channel < 3; ++channel) {
                // Channels are treated as straight, not premultiplied, alpha. Example from the
                // tests: red 200 at alpha 128 gives 200 * 0.502 + 10.2 * 0.498 ≈ 105.5, stored as
                // 105.
                const double value =
                    pixel[channel] * alpha + backgroundColor[channel] * 255.0 * (1 - alpha);
                rows.push_back(static_cast<std::uint8_t>(std::lround(value)));
            }
        }
    }
    return rows;
}

// A zlib stream of stored deflate blocks.
std::vector<std::uint8_t> storedZlibStream(std::span<const std::uint8_t> data)
{
    // This is a zlib header for deflate with a 32K window; 0x7801 is divisible by 31, as the
    // header check requires.
    std::vector<std::uint8_t> stream = {0x78, 0x01};
    stream.reserve(data.size() + data.size() / largestStoredBlock * 5 + 16);
    std::size_t offset = 0;
    // The do-while means empty input still yields one final, empty block.
    do {
        const std::size_t length = std::min(largestStoredBlock, data.size() - offset);
        const bool last = offset + length == data.size();
        // The stored block header byte holds BFINAL in bit 0 and block type 00, padded out to a
        // whole byte.
        stream.push_back(last ? 1 : 0);
        const auto storedLength = static_cast<std::uint16_t>(length);
        const auto complement = static_cast<std::uint16_t>(~storedLength);
        // LEN and its ones' complement NLEN, each little-endian.
        stream.insert(stream.end(), {static_cast<std::uint8_t>(storedLength),
                                     static_cast<std::uint8_t>(storedLength >> 8),
                                     static_cast<std::uint8_t>(complement),
                                     static_cast<std::uint8_t>(complement >> 8)});
        stream.insert(stream.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                      data.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < data.size());

    // Adler-32 of the uncompressed data, appended big-endian after the last block. Reducing modulo
    // 65521 at every byte keeps both sums within 32 bits.
    std::uint32_t low = 1;
    std::uint32_t high = 0;
    for (const std::uint8_t byte : data) {
        low = (low + byte) % 65521;
        high = (high + low) % 65521;
    }
    appendBigEndian32(stream, (high << 16) | low);
    return stream;
}

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
           (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

} // namespace

bool saveOpaquePNG(const platform::image::RGBA8Image& image, const std::filesystem::path& to)
{
    // Invalid images, and dimensions beyond the codec's limit, return false before anything is
    // written.
    if (!image.isValid() || image.width > platform::image::maximumPNGDimension ||
        image.height > platform::image::maximumPNGDimension) {
        return false;
    }
    std::vector<std::uint8_t> png(pngSignature.begin(), pngSignature.end());
    std::vector<std::uint8_t> header;
    appendBigEndian32(header, image.width);
    appendBigEndian32(header, image.height);
    // Bit depth 8 and colour type 2, then compression, filter and interlace method 0.
    header.insert(header.end(), {8, rgbColorType, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", storedZlibStream(flattenedScanlines(image)));
    appendChunk(png, "IEND", {});
    try {
        // Only filesystem_error is turned into false; any other exception passes on to the caller.
        platform::writeFileAtomically(to, std::as_bytes(std::span(png)));
    } catch (const std::filesystem::filesystem_error&) {
        return false;
    }
    return true;
}

std::optional<bool> pngDeclaresAlpha(const std::filesystem::path& file)
{
    const std::optional<std::vector<std::uint8_t>> bytes =
        platform::readRegularFile(file, largestPNGFileBytes);
    // The minimum size is the signature plus one 25-byte IHDR chunk: length, type, 13 data bytes
    // and CRC.
    if (!bytes || bytes->size() < pngSignature.size() + 25 ||
        !std::equal(pngSignature.begin(), pngSignature.end(), bytes->begin())) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> png(*bytes);
    std::optional<std::uint8_t> colorType;
    std::size_t offset = pngSignature.size();
    // Each chunk needs 12 bytes of length, type and CRC around its data.
    while (png.size() - offset >= 12) {
        const std::uint32_t length = bigEndian32(png, offset);
        const std::string_view type(reinterpret_cast<const char*>(png.data()) + offset + 4, 4);
        // A declared length that runs past the end of the file makes the whole answer unknown.
        if (length > png.size() - offset - 12) {
            return std::nullopt;
        }
        if (type == "IHDR" && length >= 13) {
            // The colour type is data byte 9 of IHDR, after width, height and bit depth; the data
            // starts 8 bytes after the chunk start.
            colorType = png[offset + 8 + 9];
        }
        // A tRNS chunk declares transparency whatever the colour type.
        if (type == "tRNS") {
            return true;
        }
        // Scanning stops at the image data, so only the chunks before it are inspected.
        if (type == "IDAT" || type == "IEND") {
            break;
        }
        offset += 12 + length;
    }
    // If no IHDR came before IDAT or IEND, the result is nullopt rather than a guess.
    if (!colorType) {
        return std::nullopt;
    }
    // Grey with alpha and RGBA carry an alpha channel.
    return *colorType == 4 || *colorType == 6;
}

} // namespace VollarySubmissionMediaForge
