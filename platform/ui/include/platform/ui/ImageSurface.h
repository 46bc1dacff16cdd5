#pragma once

// Rendering a view to an image: ARGB32 pixels (premultiplied alpha, bytes blue, green, red,
// alpha in memory on a little-endian machine) that start fully transparent.

#include "platform/image/RGBA8Image.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <optional>
#include <span>

// Cairo's surface, opaque here so that includers do not reach Cairo; only platform/ui draws it.
struct _cairo_surface;

namespace platform::ui {

class ImageSurface {
public:
    // Either side at most this many pixels, and at most this many pixels in all.
    static constexpr std::uint32_t maximumDimension = 16384;
    static constexpr std::uint64_t maximumPixelCount = std::uint64_t{1} << 26;

    // None for a zero size, a size over the limits, or when Cairo cannot make the surface.
    static std::optional<ImageSurface> make(std::uint32_t width, std::uint32_t height);

    ~ImageSurface();
    ImageSurface(ImageSurface&& other) noexcept;
    ImageSurface& operator=(ImageSurface&& other) noexcept;
    ImageSurface(const ImageSurface&) = delete;
    ImageSurface& operator=(const ImageSurface&) = delete;

    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    std::uint32_t bytesPerRow() const;
    // height × bytesPerRow bytes, with everything drawn so far.
    std::span<const std::uint8_t> pixels() const;

    // The pixels with straight alpha, r, g, b, a, rows without padding.
    image::RGBA8Image toRGBA8Image() const;

private:
    friend class ViewLayout;

    ImageSurface(_cairo_surface* surface, std::uint32_t width, std::uint32_t height);

    _cairo_surface* m_surface = nullptr;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
};

// The view laid out in `size` points and drawn at `scale` pixels per point over a transparent
// background. The image is size × scale pixels, rounded up to whole pixels. None when the size
// or scale is not positive and finite or the image would exceed the surface limits.
std::optional<ImageSurface> renderToImage(const View& view, Size size, double scale);

} // namespace platform::ui
