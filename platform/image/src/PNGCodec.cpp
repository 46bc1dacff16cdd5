#include "platform/image/PNGCodec.h"

#include "platform/core/AtomicFileWriter.h"

#include <algorithm>
#include <fstream>
#include <png.h>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace platform::image {

namespace {

// A larger file cannot hold a PNG within the pixel limits at any sensible compression.
constexpr std::uint64_t maximumPNGFileBytes = std::uint64_t{512} << 20;

constexpr std::uint64_t signatureBytes = 8;
// Length, type and, after the data, the CRC.
constexpr std::uint64_t chunkFrameBytes = 12;
// Deflate never shrinks data more than 1032 times; the slack covers the zlib frame.
constexpr std::uint64_t largestInflationRatio = 1032;
constexpr std::uint64_t inflationSlackBytes = 1024;

std::uint32_t readBigEndian32(std::span<const std::uint8_t> bytes, std::uint64_t offset)
{
    return std::uint32_t{bytes[offset]} << 24 | std::uint32_t{bytes[offset + 1]} << 16 |
           std::uint32_t{bytes[offset + 2]} << 8 | std::uint32_t{bytes[offset + 3]};
}

bool hasType(std::span<const std::uint8_t> bytes, std::uint64_t chunk, std::string_view type)
{
    return std::equal(type.begin(), type.end(), bytes.begin() + chunk + 4);
}

// libpng allocates and clears a chunk's announced length before it finds that the file ends
// sooner, so that a few bytes could make it allocate gigabytes. Every chunk up to IEND must
// therefore lie wholly inside the bytes; the result is the length of their image data (IDAT)
// in all. Bytes that end right after a chunk without IEND are left to libpng, which refuses
// them.
std::optional<std::uint64_t> imageDataBytesOfWholeChunks(std::span<const std::uint8_t> bytes)
{
    std::uint64_t imageDataBytes = 0;
    std::uint64_t chunk = signatureBytes;
    while (chunk < bytes.size()) {
        if (bytes.size() - chunk < chunkFrameBytes) {
            return std::nullopt;
        }
        const std::uint64_t dataBytes = readBigEndian32(bytes, chunk);
        if (dataBytes > bytes.size() - chunk - chunkFrameBytes) {
            return std::nullopt;
        }
        if (hasType(bytes, chunk, "IDAT")) {
            imageDataBytes += dataBytes;
        }
        if (hasType(bytes, chunk, "IEND")) {
            break;
        }
        chunk += chunkFrameBytes + dataBytes;
    }
    return imageDataBytes;
}

// Whether the image data could inflate to the rows of an image of this size: each row holds a
// filter byte and at least one bit per pixel. The pixel buffer is sized from the header alone,
// which must not make a file of a hundred bytes cost a quarter of a gigabyte.
bool imageDataCanFill(std::uint64_t width, std::uint64_t height, std::uint64_t imageDataBytes)
{
    const std::uint64_t smallestRowBytes = 1 + (width + 7) / 8;
    return height * smallestRowBytes <=
           largestInflationRatio * imageDataBytes + inflationSlackBytes;
}

// libpng's simplified interface reports errors in the image record instead of printing or
// jumping out; the record only has to be released on every path.
class SimplifiedImage {
public:
    SimplifiedImage()
    {
        m_image.version = PNG_IMAGE_VERSION;
        m_image.opaque = nullptr;
    }
    ~SimplifiedImage() { png_image_free(&m_image); }
    SimplifiedImage(const SimplifiedImage&) = delete;
    SimplifiedImage& operator=(const SimplifiedImage&) = delete;

    png_image& get() { return m_image; }

private:
    png_image m_image{};
};

} // namespace

std::optional<RGBA8Image> decodePNG(std::span<const std::uint8_t> bytes)
{
    const std::optional<std::uint64_t> imageDataBytes = imageDataBytesOfWholeChunks(bytes);
    if (bytes.empty() || !imageDataBytes) {
        return std::nullopt;
    }
    SimplifiedImage reader;
    png_image& image = reader.get();
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        return std::nullopt;
    }
    if (image.width == 0 || image.height == 0 || image.width > maximumPNGDimension ||
        image.height > maximumPNGDimension ||
        std::uint64_t{image.width} * image.height > maximumPNGPixelCount ||
        !imageDataCanFill(image.width, image.height, *imageDataBytes)) {
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    RGBA8Image result;
    result.width = image.width;
    result.height = image.height;
    result.pixels.resize(std::uint64_t{image.width} * image.height * 4);
    if (png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr) == 0) {
        return std::nullopt;
    }
    return result;
}

std::optional<RGBA8Image> readPNG(const std::filesystem::path& file)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size == 0 || size > maximumPNGFileBytes) {
        return std::nullopt;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (stream.gcount() != static_cast<std::streamsize>(size)) {
        return std::nullopt;
    }
    return decodePNG(bytes);
}

std::vector<std::uint8_t> encodePNG(const RGBA8Image& image)
{
    if (!image.isValid() || image.width > maximumPNGDimension ||
        image.height > maximumPNGDimension) {
        throw std::invalid_argument("the image to encode as PNG is not valid");
    }
    SimplifiedImage writer;
    png_image& header = writer.get();
    header.width = image.width;
    header.height = image.height;
    header.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (png_image_write_get_memory_size(header, size, 0, image.pixels.data(), 0, nullptr) == 0) {
        throw std::invalid_argument("the image could not be encoded as PNG");
    }
    std::vector<std::uint8_t> bytes(size);
    if (png_image_write_to_memory(&header, bytes.data(), &size, 0, image.pixels.data(), 0,
                                  nullptr) == 0) {
        throw std::invalid_argument("the image could not be encoded as PNG");
    }
    bytes.resize(size);
    return bytes;
}

void writePNG(const std::filesystem::path& file, const RGBA8Image& image)
{
    const std::vector<std::uint8_t> bytes = encodePNG(image);
    platform::writeFileAtomically(file, std::as_bytes(std::span(bytes)));
}

} // namespace platform::image
