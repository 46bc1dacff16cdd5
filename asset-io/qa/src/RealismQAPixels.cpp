/*
 * Makes a fresh byte buffer of the picture with each colour channel scaled by its own alpha; an
 * invalid picture yields zeros of the stated size.
 */
#include "RealismQAPixels.h"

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
            // Adding 127 before dividing by 255 rounds to nearest: red 200 at alpha 128 gives
            // (25600 + 127) / 255 = 100.
            bytes[offset + channel] =
                static_cast<std::uint8_t>((image.pixels[offset + channel] * alpha + 127) / 255);
        }
        bytes[offset + 3] = static_cast<std::uint8_t>(alpha);
    }
    return bytes;
}

} // namespace RealismQAPixels
