#include "platform/image/PNGCodec.h"

#include "platform/core/AtomicFileWriter.h"

#include <algorithm>
#include <csetjmp>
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

// libpng's full interface reports errors by a long jump back to where its caller set one;
// these handlers jump without printing, as nothing here logs.
[[noreturn]] void jumpOnError(png_structp png, png_const_charp /*message*/)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp /*png*/, png_const_charp /*message*/) {}

void appendWrittenBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool appended = true;
    try {
        bytes->insert(bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        appended = false;
    }
    // Outside the handler, so that no exception object is left behind by the jump.
    if (!appended) {
        png_error(png, "out of memory");
    }
}

void flushNothing(png_structp /*png*/) {}

struct MemoryReader {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

void readFromMemory(png_structp png, png_bytep data, png_size_t length)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (length > reader->bytes.size() - reader->offset) {
        png_error(png, "the PNG ends early");
    }
    std::copy_n(reader->bytes.begin() + static_cast<std::ptrdiff_t>(reader->offset), length, data);
    reader->offset += length;
}

// Both structures of libpng's full interface, released on every path.
class PNGStructures {
public:
    enum class Direction { reading, writing };

    explicit PNGStructures(Direction direction)
        : m_direction(direction)
    {
        m_png = direction == Direction::writing
                    ? png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError,
                                              ignoreWarning)
                    : png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError,
                                             ignoreWarning);
        if (m_png != nullptr) {
            m_info = png_create_info_struct(m_png);
        }
    }
    ~PNGStructures()
    {
        if (m_direction == Direction::writing) {
            png_destroy_write_struct(&m_png, &m_info);
        } else {
            png_destroy_read_struct(&m_png, &m_info, nullptr);
        }
    }
    PNGStructures(const PNGStructures&) = delete;
    PNGStructures& operator=(const PNGStructures&) = delete;

    bool isValid() const { return m_png != nullptr && m_info != nullptr; }
    png_structp png() const { return m_png; }
    png_infop info() const { return m_info; }

private:
    Direction m_direction;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// The jump target of libpng's errors: no object with a destructor may live in this frame, as
// the jump skips it. The rows are RGBA; for RGB libpng drops every fourth byte.
bool writeRows(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height,
               PNGEncoding encoding, png_bytepp rows, std::vector<std::uint8_t>* bytes)
{
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_write_fn(png, bytes, appendWrittenBytes, flushNothing);
    png_set_compression_level(png, encoding.compressionLevel);
    const int colorType =
        encoding.channels == PNGChannels::rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (encoding.channels == PNGChannels::rgb) {
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

// The jump target while the header is read; as writeRows, no object with a destructor here.
bool readHeader(png_structp png, png_infop info, MemoryReader* reader, PNGHeader* header)
{
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_read_fn(png, reader, readFromMemory);
    png_read_info(png, info);
    header->width = png_get_image_width(png, info);
    header->height = png_get_image_height(png, info);
    header->bitDepth = png_get_bit_depth(png, info);
    switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY:
        header->colorType = PNGColorType::grey;
        break;
    case PNG_COLOR_TYPE_RGB:
        header->colorType = PNGColorType::rgb;
        break;
    case PNG_COLOR_TYPE_PALETTE:
        header->colorType = PNGColorType::palette;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        header->colorType = PNGColorType::greyAlpha;
        break;
    default:
        header->colorType = PNGColorType::rgba;
        break;
    }
    header->transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0
                               ? PNGTransparencyChunk::present
                               : PNGTransparencyChunk::absent;
    return true;
}

std::optional<std::vector<std::uint8_t>> readPNGFileBytes(const std::filesystem::path& file)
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
    return bytes;
}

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
    const std::optional<std::vector<std::uint8_t>> bytes = readPNGFileBytes(file);
    if (!bytes) {
        return std::nullopt;
    }
    return decodePNG(*bytes);
}

std::vector<std::uint8_t> encodePNG(const RGBA8Image& image, PNGEncoding encoding)
{
    if (!image.isValid() || image.width > maximumPNGDimension ||
        image.height > maximumPNGDimension) {
        throw std::invalid_argument("the image to encode as PNG is not valid");
    }
    if (encoding.compressionLevel < fastestPNGCompression ||
        encoding.compressionLevel > smallestPNGCompression) {
        throw std::invalid_argument("a PNG compression level lies from 0 to 9");
    }
    const PNGStructures structures(PNGStructures::Direction::writing);
    if (!structures.isValid()) {
        throw std::invalid_argument("the image could not be encoded as PNG");
    }
    // libpng only reads the rows, though its interface does not say so.
    auto* pixels = const_cast<std::uint8_t*>(image.pixels.data());
    std::vector<png_bytep> rows(image.height);
    for (std::uint32_t row = 0; row < image.height; ++row) {
        rows[row] = pixels + std::size_t{row} * image.width * 4;
    }
    std::vector<std::uint8_t> bytes;
    if (!writeRows(structures.png(), structures.info(), image.width, image.height, encoding,
                   rows.data(), &bytes)) {
        throw std::invalid_argument("the image could not be encoded as PNG");
    }
    return bytes;
}

void writePNG(const std::filesystem::path& file, const RGBA8Image& image, PNGEncoding encoding)
{
    const std::vector<std::uint8_t> bytes = encodePNG(image, encoding);
    platform::writeFileAtomically(file, std::as_bytes(std::span(bytes)));
}

bool PNGHeader::declaresAlpha() const
{
    return colorType == PNGColorType::greyAlpha || colorType == PNGColorType::rgba ||
           transparency == PNGTransparencyChunk::present;
}

std::optional<PNGHeader> readPNGHeader(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < signatureBytes || png_sig_cmp(bytes.data(), 0, signatureBytes) != 0) {
        return std::nullopt;
    }
    const PNGStructures structures(PNGStructures::Direction::reading);
    if (!structures.isValid()) {
        return std::nullopt;
    }
    MemoryReader reader{bytes, 0};
    PNGHeader header;
    if (!readHeader(structures.png(), structures.info(), &reader, &header)) {
        return std::nullopt;
    }
    return header;
}

std::optional<PNGHeader> readPNGHeaderOfFile(const std::filesystem::path& file)
{
    const std::optional<std::vector<std::uint8_t>> bytes = readPNGFileBytes(file);
    if (!bytes) {
        return std::nullopt;
    }
    return readPNGHeader(*bytes);
}

} // namespace platform::image
