/*
 * Fakes the offscreen renderer for tests. Each call records the requested size and returns an
 * empty frame for sizes marked as failing; otherwise it returns an opaque image whose first
 * channel ramps by column, with optional pseudo-random grain.
 */
#include "ListingTestSupport.h"

namespace listing_test {

OffscreenRender FakeFrames::render()
{
    // The callback captures this, so the FakeFrames object must outlive it.
    return [this](std::int64_t width, std::int64_t height) {
        m_requests.emplace_back(width, height);
        VollaryMetal4Renderer::OffscreenFrame frame;
        if (m_failing.contains({width, height})) {
            // The frame is returned with no image, which stands for a failed render.
            return frame;
        }
        platform::image::RGBA8Image image;
        image.width = static_cast<std::uint32_t>(width);
        image.height = static_cast<std::uint32_t>(height);
        // width * height * 4 is computed in 64 bits before the cast.
        image.pixels.resize(static_cast<std::size_t>(width * height * 4));
        // The seed advances on every call, so successive frames get different grain.
        std::uint32_t state = m_seed++ * 2654435761u;
        for (std::size_t pixel = 0; pixel < image.pixels.size(); pixel += 4) {
            std::uint8_t grain = 0;
            if (m_texture == Texture::noise) {
                state = state * 1664525u + 1013904223u;
                // The grain is the top 6 bits of a linear congruential state, so it runs from 0 to
                // 63; it stays 0 for flat texture.
                grain = static_cast<std::uint8_t>(state >> 26);
            }
            const std::size_t column = (pixel / 4) % image.width;
            // The value is at most 60 + 63 + 63 = 186, so the byte never wraps. Flat frames repeat
            // the ramp every 64 columns.
            image.pixels[pixel] = static_cast<std::uint8_t>(60 + grain + column % 64);
            image.pixels[pixel + 1] = static_cast<std::uint8_t>(90 + grain);
            image.pixels[pixel + 2] = static_cast<std::uint8_t>(120 + grain / 2);
            image.pixels[pixel + 3] = 255;
        }
        frame.image = std::move(image);
        // Every successful frame reports the same fixed GPU time.
        frame.gpuMs = 1;
        return frame;
    };
}

} // namespace listing_test
