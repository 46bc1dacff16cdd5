#include "RealismQAPixels.h"

#include "platform/draw/Canvas.h"

#include <algorithm>
#include <cstddef>
#include <span>

namespace RealismQAPixels {

std::vector<std::uint8_t> premultipliedRGBA(const platform::image::RGBA8Image& image)
{
    std::vector<std::uint8_t> bytes(std::size_t{image.width} * image.height * 4, 0);
    if (!image.isValid()) {
        return bytes;
    }
    for (std::size_t offset = 0; offset < bytes.size(); offset += 4) {
        const unsigned alpha = image.pixels[offset + 3];
        for (std::size_t channel = 0; channel < 3; ++channel) {
            bytes[offset + channel] =
                static_cast<std::uint8_t>((image.pixels[offset + channel] * alpha + 127) / 255);
        }
        bytes[offset + 3] = static_cast<std::uint8_t>(alpha);
    }
    return bytes;
}

platform::image::RGBA8Image imageOf(const platform::draw::Canvas& canvas)
{
    platform::image::RGBA8Image image{canvas.width(), canvas.height(), {}};
    const std::span<const std::uint8_t> pixels = canvas.pixels();
    image.pixels.resize(pixels.size());
    for (std::size_t offset = 0; offset + 3 < pixels.size(); offset += 4) {
        const unsigned alpha = pixels[offset + 3];
        const auto straight = [alpha](unsigned value) {
            return static_cast<std::uint8_t>(
                alpha == 0 ? 0 : std::min(255U, (value * 255 + alpha / 2) / alpha));
        };
        image.pixels[offset] = straight(pixels[offset + 2]);
        image.pixels[offset + 1] = straight(pixels[offset + 1]);
        image.pixels[offset + 2] = straight(pixels[offset]);
        image.pixels[offset + 3] = static_cast<std::uint8_t>(alpha);
    }
    return image;
}

} // namespace RealismQAPixels
