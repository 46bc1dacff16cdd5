#include "platform/image/PNGCodec.h"

#include "platform/core/AtomicFileWriter.h"

#include <fstream>
#include <png.h>
#include <stdexcept>
#include <system_error>

namespace platform::image {

namespace {

// A larger file cannot hold a PNG within the pixel limits at any sensible compression.
constexpr std::uint64_t maximumPNGFileBytes = std::uint64_t{512} << 20;

// libpng's simplified interface reports errors in the image record instead of printing or
// jumping out; the record only has to be released on every path.
class SimplifiedImage {
public:
    SimplifiedImage()
    {
        image_.version = PNG_IMAGE_VERSION;
        image_.opaque = nullptr;
    }
    ~SimplifiedImage() { png_image_free(&image_); }
    SimplifiedImage(const SimplifiedImage&) = delete;
    SimplifiedImage& operator=(const SimplifiedImage&) = delete;

    png_image& get() { return image_; }

private:
    png_image image_{};
};

} // namespace

std::optional<RGBA8Image> decodePNG(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty()) {
        return std::nullopt;
    }
    SimplifiedImage reader;
    png_image& image = reader.get();
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        return std::nullopt;
    }
    if (image.width == 0 || image.height == 0 || image.width > maximumPNGDimension ||
        image.height > maximumPNGDimension ||
        std::uint64_t{image.width} * image.height > maximumPNGPixelCount) {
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
