/*
 * Turns a captured frame of packed 8-bit BGR rows, which may carry padding, into an opaque
 * straight RGBA picture of the same size, after checking that the byte span reaches the last pixel
 * of the last row; any other format, a zero size or too few bytes gives none.
 */
#include "platform/vision/Camera.h"

namespace platform::vision {

namespace {

constexpr std::size_t capturedBytesPerPixel = 3;

} // namespace

std::optional<image::RGBA8Image> rgbaFrame(const CapturedFrame& frame)
{
    if (frame.format != CapturedPixelFormat::bgr8 || frame.width == 0 || frame.height == 0) {
        return std::nullopt;
    }
    // For a 640 × 480 frame without padding, rowBytes and bytesPerRow are 1920, and the check
    // below needs at least 479 × 1920 + 1920 bytes.
    const std::size_t rowBytes = std::size_t{frame.width} * capturedBytesPerPixel;
    // The last row needs only its pixels, not its padding; compared by division, so that no
    // size overflows on the way.
    if (frame.bytesPerRow < rowBytes || frame.bytes.size() < rowBytes ||
        frame.height - 1 > (frame.bytes.size() - rowBytes) / frame.bytesPerRow) {
        return std::nullopt;
    }
    image::RGBA8Image rgba{frame.width, frame.height,
                           std::vector<std::uint8_t>(std::size_t{frame.width} * frame.height * 4)};
    std::uint8_t* out = rgba.pixels.data();
    for (std::uint32_t row = 0; row < frame.height; ++row) {
        const std::uint8_t* in = frame.bytes.data() + row * frame.bytesPerRow;
        for (std::uint32_t column = 0; column < frame.width; ++column) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            // Captured frames carry no alpha, so every pixel is fully opaque.
            out[3] = 255;
            in += capturedBytesPerPixel;
            out += 4;
        }
    }
    return rgba;
}

} // namespace platform::vision
